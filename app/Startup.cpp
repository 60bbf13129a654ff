#include "Startup.h"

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
    const QString registered = SchemeRegistration::registeredExecutable();
    if (!registered.isEmpty() && QFileInfo::exists(registered))
        return directoryOf(registered);
    return directoryOf(QDir::toNativeSeparators(runningExecutable(argv0)));
}

bool Startup::handOffToUpdater(int argc)
{
    if (argc != 1 || !QFile::exists(g_updaterFile))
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
