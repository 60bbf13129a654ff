#include "Startup.h"

#include "AppPaths.h"
#include "Globals.h"
#include "SchemeRegistration.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

QString Startup::directoryOf(const QString &executablePath)
{
    // Only the last component goes; a folder that happens to carry the same name stays.
    const QString name = QFileInfo(executablePath).fileName();
    return executablePath.left(executablePath.size() - name.size());
}

QString Startup::runningExecutable(const char *argv0)
{
#if defined(Q_OS_WIN)
    Q_UNUSED(argv0)
    wchar_t buffer[MAX_PATH * 4];
    const DWORD n = GetModuleFileNameW(nullptr, buffer, DWORD(sizeof buffer / sizeof buffer[0]));
    return QDir::fromNativeSeparators(QString::fromWCharArray(buffer, int(n)));
#elif defined(Q_OS_LINUX)
    const QString self = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    if (!self.isEmpty())
        return self;
    return QFileInfo(QString::fromLocal8Bit(argv0)).absoluteFilePath();
#else
    return QFileInfo(QString::fromLocal8Bit(argv0)).absoluteFilePath();
#endif
}

QString Startup::locateProgramDir(const char *argv0)
{
    // The installed package is always where it was installed; its desktop entry handles links.
    if (AppPaths::packaged())
        return directoryOf(runningExecutable(argv0));
    const QString registered = SchemeRegistration::registeredExecutable();
    if (!registered.isEmpty() && QFileInfo::exists(registered))
        return directoryOf(registered);
    return directoryOf(QDir::toNativeSeparators(runningExecutable(argv0)));
}

bool Startup::handOffToUpdater(int argc)
{
    // The installed package is updated by the package manager.
    if (AppPaths::packaged() || argc != 1 || !QFile::exists(g_updaterFile))
        return false;
    // Not waited for: the updater outlives the player and starts it again with "ok". An
    // updater that cannot be run leaves the player to start as if there were none.
    return QProcess::startDetached(QDir(g_programDir).absoluteFilePath(g_updaterFile), {g_version},
                                   g_programDir);
}

bool Startup::carriesLink(const QString &argument)
{
    return !argument.isEmpty() && argument != QLatin1String("ok");
}

QString Startup::albumIdFromLink(QString link)
{
    link.remove(QStringLiteral("aurelo://"));
    link.remove(QLatin1Char('/'));
    return link;
}

QString Startup::commandLineInfo(const QString &argument)
{
    const QString name = AppPaths::packaged() ? QStringLiteral("aurelo-player") : g_playerFile;
    if (argument == QLatin1String("--version"))
        return QStringLiteral("Aurelo听书 %1\n").arg(g_version);
    if (argument != QLatin1String("--help") && argument != QLatin1String("-h"))
        return QString();
    QString usage = QStringLiteral("用法：%1 [aurelo://<专辑ID>/ | ok]\n\n").arg(name) +
                    QStringLiteral("  aurelo://<专辑ID>/  打开该专辑并播放第一集（已在运行时交给运行中的播放器）\n") +
                    QStringLiteral("  ok                  直接启动，不检查更新\n");
    if (!AppPaths::packaged())
        usage += QStringLiteral("  （无参数）          先由更新程序检查新版本，再启动播放器\n");
    usage += QStringLiteral("  --help, -h          显示本说明\n") +
             QStringLiteral("  --version           显示版本（%1）\n").arg(g_version);
    return usage;
}
