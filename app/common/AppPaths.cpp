/*
 * Resolves each location from packaged(), fixed at build time by AURELO_PACKAGED: the folder build
 * answers with paths in its own folder, while the package appends kAppFolder to Qt's generic XDG
 * locations for what it writes and to <prefix>/share for what it reads.
 */
#include "AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
const QString kAppFolder = QStringLiteral("/aurelo");
}

bool AppPaths::packaged()
{
#ifdef AURELO_PACKAGED
    return true;
#else
    return false;
#endif
}

QString AppPaths::dataFolder(const QString &programDir)
{
    if (!packaged())
        return programDir;
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + kAppFolder;
    // mkpath also creates missing parents and succeeds when the folder already exists; a failure
    // is not reported, and the path is returned anyway.
    QDir().mkpath(folder);
    return folder;
}

QString AppPaths::coverFolder(const QString &folderBuildBase)
{
    if (!packaged())
        return folderBuildBase + QStringLiteral("/SongImage");
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + kAppFolder +
           QStringLiteral("/SongImage");
}

QString AppPaths::configFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + kAppFolder;
}

QString AppPaths::skinSource()
{
    const QString own = QStringLiteral("skin/2.png");
    // A relative path, so it depends on the current directory; the folder build returns it even
    // when the file is absent.
    if (!packaged() || QFileInfo::exists(own))
        return own;
    return sharedFolder() + QStringLiteral("/skin/2.png");
}

QString AppPaths::desktopEntryId()
{
    return packaged() ? QStringLiteral("net.aurelo.Player") : QStringLiteral("aurelo-player");
}

QString AppPaths::sharedFolder()
{
    // The executable sits in <prefix>/bin.
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share") + kAppFolder);
}
