/*
 * Writes a per-platform shortcut to the player and copies it onto the desktop. On Windows a shell
 * link is replaced on every call. Elsewhere a .desktop launcher is rewritten only when its text
 * changed and is then made executable. desktopFolder() resolves the copy's destination, and
 * copyToDesktop() refuses when that folder or the source file is missing.
 */
#include "DesktopShortcut.h"

#include "SchemeRegistration.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

QString DesktopShortcut::linkFileName()
{
#ifdef Q_OS_WIN
    return QStringLiteral("Aurelo听书.lnk");
#else
    return QStringLiteral("Aurelo听书.desktop");
#endif
}

bool DesktopShortcut::create(const QString &target, const QString &linkPath, const QString &description)
{
#ifdef Q_OS_WIN
    Q_UNUSED(description)
    QFile::remove(linkPath);
    return QFile::link(target, linkPath);
#else
    const QString launcher = QStringLiteral("[Desktop Entry]\n"
                                            "Type=Application\n"
                                            "Name=%1\n"
                                            "Comment=%1\n"
                                            "Exec=%2\n"
                                            "Path=%3\n"
                                            "Icon=%4\n"
                                            "Terminal=false\n")
                                 .arg(description, SchemeRegistration::quotedExecArgument(target),
                                      QFileInfo(target).absolutePath(), SchemeRegistration::installIcon());
    // Unchanged since the last start: left as it is.
    if (SchemeRegistration::writeIfChanged(linkPath, launcher.toUtf8()) == SchemeRegistration::Failed)
        return false;
    // Desktops only start launchers that are marked executable.
    QFile::setPermissions(linkPath, QFile::permissions(linkPath) | QFile::ExeOwner | QFile::ExeGroup |
                                        QFile::ExeOther);
    return true;
#endif
}

QString DesktopShortcut::desktopFolder()
{
    QString folder = qEnvironmentVariable("XDG_DESKTOP_DIR");
    // Only a leading $HOME is expanded, so "$HOME/Desktop" becomes the home path followed by
    // "/Desktop"; any other variable stays as written.
    if (folder.startsWith(QLatin1String("$HOME")))
        folder.replace(0, 5, QDir::homePath());
    // An unset or empty variable falls back to Qt's desktop location.
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    return QDir::fromNativeSeparators(folder);
}

bool DesktopShortcut::copyToDesktop(const QString &linkPath)
{
    const QString desktop = desktopFolder();
    if (desktop.isEmpty() || !QFileInfo(desktop).isDir() || !QFileInfo::exists(linkPath))
        return false;
    // The copy keeps linkPath's file name; separators are normalised first so that a Windows path
    // splits correctly.
    const QString copy = desktop + QLatin1Char('/') + QFileInfo(QDir::fromNativeSeparators(linkPath)).fileName();
    // QFile::copy never overwrites: a shortcut the user changed on the desktop stays as it is.
    return QFile::copy(linkPath, copy);
}
