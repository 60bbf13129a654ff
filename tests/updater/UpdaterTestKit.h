#pragma once

// Shared fixtures of the updater tests: ZIP archives built on the spot, a stand-in player
// that records how it was started, and a snapshot of a folder's files.

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QList>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

namespace UpdaterTestKit {

struct ZipItem
{
    QString name; // a name ending in "/" is a folder entry
    QByteArray content;
    QFile::Permissions permissions = {}; // none: the entry carries no file mode
};

// Writes the entries in order. `codec` names the code page of the stored names (without the
// UTF-8 flag); with utf8 set, names are stored in UTF-8 and flagged so.
inline bool writeZip(const QString &path, const QList<ZipItem> &items, const char *codec = nullptr,
                     bool utf8 = false)
{
    QuaZip zip(path);
    if (codec)
        zip.setFileNameCodec(codec);
    zip.setUtf8Enabled(utf8);
    if (!zip.open(QuaZip::mdCreate))
        return false;
    for (const ZipItem &item : items) {
        QuaZipFile file(&zip);
        QuaZipNewInfo info(item.name);
        if (item.permissions)
            info.setPermissions(item.permissions);
        if (!file.open(QIODevice::WriteOnly, info))
            return false;
        file.write(item.content);
        file.close();
        if (file.getZipError() != UNZ_OK)
            return false;
    }
    zip.close();
    return zip.getZipError() == UNZ_OK;
}

inline bool writeFile(const QString &path, const QByteArray &content,
                      QFile::Permissions permissions = {})
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        return false;
    file.close();
    return !permissions || file.setPermissions(permissions);
}

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline QByteArray zipBytes(const QList<ZipItem> &items)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("built.zip"));
    return writeZip(path, items) ? readFile(path) : QByteArray();
}

constexpr QFile::Permissions kExecutable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                           QFile::ReadUser | QFile::WriteUser | QFile::ExeUser;

// A player stand-in: a script that records `tag`, its argument count and its arguments, one
// a line, in "player-args.txt" beside itself (written whole, then renamed into place).
inline QByteArray playerScript(const QByteArray &tag = "installed")
{
    return "#!/bin/sh\n"
           "d=$(dirname \"$0\")\n"
           "{ echo " + tag + "; echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; } > \"$d/player-args.tmp\"\n"
           "mv \"$d/player-args.tmp\" \"$d/player-args.txt\"\n";
}

inline bool installPlayer(const QString &folder, const QByteArray &tag = "installed")
{
    return writeFile(folder + QStringLiteral("/AureloPlayer"), playerScript(tag), kExecutable);
}

// What the stand-in player recorded, after waiting for it; empty when it did not run.
inline QByteArray waitForPlayer(const QString &folder, int timeoutMs = 10000)
{
    const QString path = folder + QStringLiteral("/player-args.txt");
    return QTest::qWaitFor([&] { return QFile::exists(path); }, timeoutMs) ? readFile(path) : QByteArray();
}

// Runs an updater program in `folder` with every message box answered at once (each written
// to standard error, which lands in *log). Its exit code; -1 when it crashed or did not end
// within timeoutMs.
inline int runUpdater(const QString &program, const QString &folder, const QStringList &arguments,
                      QByteArray *log, int timeoutMs)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("AURELO_MESSAGEBOX_ANSWER"), QStringLiteral("ok"));
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(folder);
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    *log = process.readAllStandardError();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// Every file and folder below `folder` with its content (folders map to "<dir>").
inline QMap<QString, QByteArray> snapshot(const QString &folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(folder).relativeFilePath(path);
        files.insert(relative, it.fileInfo().isDir() ? QByteArray("<dir>") : readFile(path));
    }
    return files;
}

} // namespace UpdaterTestKit
