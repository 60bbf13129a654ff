/*
 * Keeps the scheme registration and, off Windows, the desktop handler files in place while writing
 * as little as possible. writeIfChanged() is the single write path for files: it compares bytes
 * first and replaces whole files atomically. installHandler() builds the desktop entry from
 * quotedExecArgument() and installIcon(). It then makes that entry the default handler, either
 * through xdg-mime or by editing the mimeapps.list text with withDefaultHandler(), and stops early
 * when both are already current.
 */
#include "SchemeRegistration.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

SchemeRegistration::Write SchemeRegistration::writeIfChanged(const QString &path, const QByteArray &contents)
{
    QFile current(path);
    // A missing or unreadable file counts as changed and goes on to be written.
    if (current.open(QIODevice::ReadOnly) && current.readAll() == contents)
        return Unchanged;
    current.close();
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QSaveFile writes to a temporary file and replaces the target only on commit(), so a failed
    // write leaves the old file whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return Failed;
    file.write(contents);
    return file.commit() ? Written : Failed;
}

std::unique_ptr<QSettings> SchemeRegistration::openKey()
{
#ifdef Q_OS_WIN
    // Windows keeps the keys in the registry under the scheme's own class key; elsewhere the same
    // key names go into an ini file.
    return std::make_unique<QSettings>(QStringLiteral("HKEY_CLASSES_ROOT\\aurelo"), QSettings::NativeFormat);
#else
    return std::make_unique<QSettings>(settingsFilePath(), QSettings::IniFormat);
#endif
}

QString SchemeRegistration::registeredExecutable()
{
    return openKey()->value(QStringLiteral("DefaultIcon/.")).toString();
}

QString SchemeRegistration::settingsFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/aurelo/url-scheme.ini");
}

QString SchemeRegistration::desktopEntryId()
{
    return QStringLiteral("aurelo-player.desktop");
}

QString SchemeRegistration::schemeMimeType()
{
    return QStringLiteral("x-scheme-handler/aurelo");
}

QString SchemeRegistration::desktopEntryPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation) + QLatin1Char('/') +
           desktopEntryId();
}

QString SchemeRegistration::mimeAppsListPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/mimeapps.list");
}

QString SchemeRegistration::quotedExecArgument(const QString &argument)
{
    // Inside double quotes the Exec key reserves " ` $ and \ (escaped by a backslash), and
    // the file format itself escapes every backslash once more; "%" is doubled.
    QString quoted;
    for (const QChar c : argument) {
        // In the file text, a " ` or $ is written as two backslashes followed by the character,
        // and one backslash is written as four.
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$'))
            quoted += QStringLiteral("\\\\") + c;
        else if (c == QLatin1Char('\\'))
            quoted += QStringLiteral("\\\\\\\\");
        else if (c == QLatin1Char('%'))
            quoted += QStringLiteral("%%");
        else
            quoted += c;
    }
    // The whole argument is wrapped in double quotes, so spaces in the path stay inside one
    // argument.
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString SchemeRegistration::withDefaultHandler(const QString &mimeAppsList, const QString &mimeType,
                                               const QString &desktopId)
{
    const QString group = QStringLiteral("[Default Applications]");
    const QString entry = mimeType + QLatin1Char('=') + desktopId;
    QStringList lines = mimeAppsList.split(QLatin1Char('\n'));
    // Dropping the empty piece that a final newline leaves keeps the join from adding a blank line
    // on every run; empty input ends up with no lines at all.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();

    int groupLine = -1;
    for (int i = 0; i < lines.size(); ++i) {
        if (lines[i].trimmed() == group) {
            groupLine = i;
            break;
        }
    }
    if (groupLine < 0) {
        // A blank line separates the new group from any existing text. For empty input the result
        // is just the group header and the entry, each ending in a newline.
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
            lines.append(QString());
        lines << group << entry;
        return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
    }

    int i = groupLine + 1;
    // The group ends at the next line that starts a [section]. Keys are compared trimmed, so
    // "x-scheme-handler/aurelo = old" is replaced too.
    for (; i < lines.size() && !lines[i].trimmed().startsWith(QLatin1Char('[')); ++i) {
        const QString key = lines[i].section(QLatin1Char('='), 0, 0).trimmed();
        if (key == mimeType) {
            lines[i] = entry;
            return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
        }
    }
    // When the key is not found, the entry goes right after the group header.
    lines.insert(groupLine + 1, entry);
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString SchemeRegistration::installIcon()
{
    const QString path = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                         QStringLiteral("/icons/hicolor/96x96/apps/aurelo-player.png");
    QFile logo(QStringLiteral(":/main/image/logo_96x.png"));
    if (logo.open(QIODevice::ReadOnly))
        writeIfChanged(path, logo.readAll());
    // The icon name is returned even when the logo could not be read or written.
    return QStringLiteral("aurelo-player");
}

void SchemeRegistration::installHandler(const QString &executable)
{
#ifdef Q_OS_WIN
    Q_UNUSED(executable) // the registry key is the handler
#else
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=Aurelo听书\n"
                                         "Exec=%1 %u\n"
                                         "Icon=%3\n"
                                         "Terminal=false\n"
                                         "NoDisplay=true\n"
                                         "MimeType=%2;\n")
                              .arg(quotedExecArgument(executable), schemeMimeType(), installIcon());
    const Write written = writeIfChanged(desktopEntryPath(), entry.toUtf8());
    // A failed entry write stops here, so no default handler is set to name an entry that may not
    // exist.
    if (written == Failed)
        return;

    QFile list(mimeAppsListPath());
    QString current;
    if (list.open(QIODevice::ReadOnly))
        current = QString::fromUtf8(list.readAll());
    list.close();
    const QString withHandler = withDefaultHandler(current, schemeMimeType(), desktopEntryId());
    // Already the default handler with this very entry: nothing to tell the desktop.
    if (written == Unchanged && withHandler == current)
        return;

    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (!xdgMime.isEmpty()) {
        // xdg-mime runs detached and its result is not checked; on this path mimeapps.list is not
        // written by this code.
        QProcess::startDetached(xdgMime, {QStringLiteral("default"), desktopEntryId(), schemeMimeType()});
        return;
    }
    // This is the fallback when xdg-mime is not found.
    writeIfChanged(mimeAppsListPath(), withHandler.toUtf8());
#endif
}
