/*
 * Unpacks in three passes over one ordered list of entries. The first pass reads each entry's
 * name, mode and stated size from the ZIP headers, and it rejects the archive on any unsafe name
 * or an oversize total. The second pass copies each entry's bytes into a staging folder under the
 * target while charging a byte budget. The third pass hands the entries to Installer, which moves
 * them into place, sets aside whatever they replace and undoes everything on the first failure.
 */
#include "ZipUnpacker.h"

#include "Globals.h"
#include "UpdateRules.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSet>
#include <QTemporaryDir>
#include <QTextCodec>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/unzip.h>

#include <atomic>

namespace {

// This is the bit of the entry's general-purpose flag that marks the name as UTF-8.
constexpr unsigned long kUtf8NameFlag = 0x800;
// The host value is held in the upper byte of version-made-by. Only for this host are the upper 16
// bits of the external attributes read as a Unix mode.
constexpr unsigned long kMadeOnUnix = 3;

// Built once per entry in the first pass and reused by index for staging, so both walks rely on
// the archive yielding entries in the same order.
struct Entry
{
    QString name;          // as stored, decoded
    QString relative;      // name with "\\" read as "/"
    bool isFolder = false;
    QFile::Permissions permissions; // empty when the archive carries none
    quint64 declaredSize = 0;       // unpacked size as the archive states it
};

// The two programs of the installation must stay runnable whatever mode the archive stores.
bool isProgram(const QString &relative)
{
    return relative == g_playerFile || relative == g_updaterFile;
}

QFile::Permissions runnable(QFile::Permissions p)
{
    // Example: ReadOwner|ReadGroup|ReadOther gains read, write and execute for owner and user,
    // plus ExeGroup and ExeOther. A class without read gets no execute.
    p |= QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser | QFile::WriteUser |
         QFile::ExeUser;
    if (p & QFile::ReadGroup)
        p |= QFile::ExeGroup;
    if (p & QFile::ReadOther)
        p |= QFile::ExeOther;
    return p;
}

std::atomic<quint64> s_maxUnpackedBytes{quint64(512) * 1024 * 1024};

QFile::Permissions permissionsFromMode(unsigned mode)
{
    QFile::Permissions p;
    const std::pair<unsigned, QFile::Permission> bits[] = {
        {0400, QFile::ReadOwner}, {0200, QFile::WriteOwner}, {0100, QFile::ExeOwner},
        {0040, QFile::ReadGroup}, {0020, QFile::WriteGroup}, {0010, QFile::ExeGroup},
        {0004, QFile::ReadOther}, {0002, QFile::WriteOther}, {0001, QFile::ExeOther}};
    for (const auto &bit : bits) {
        if (mode & bit.first)
            p |= bit.second;
    }
    // Qt's User flags refer to the current user, so they mirror the owner bits. For example, 0644
    // gives ReadOwner, WriteOwner, ReadUser, WriteUser, ReadGroup and ReadOther.
    if (p & QFile::ReadOwner)
        p |= QFile::ReadUser;
    if (p & QFile::WriteOwner)
        p |= QFile::WriteUser;
    if (p & QFile::ExeOwner)
        p |= QFile::ExeUser;
    return p;
}

// Reads the current entry's name and attributes straight from the archive, so that the
// name's bytes can be decoded by its own flag rather than by one codec for the archive.
bool readCurrentEntry(QuaZip &zip, Entry *entry)
{
    unz_file_info64 info{};
    // 0xffff is the largest length the 16-bit name field can state, so any stored name fits.
    QByteArray name(0xffff, '\0');
    if (unzGetCurrentFileInfo64(zip.getUnzFile(), &info, name.data(), uLong(name.size()), nullptr, 0, nullptr, 0) !=
        UNZ_OK)
        return false;
    name.truncate(int(qMin<uLong>(info.size_filename, uLong(name.size()))));
    entry->name = ZipUnpacker::decodeEntryName(name, info.flag & kUtf8NameFlag);
    entry->relative = entry->name;
    entry->relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
    entry->isFolder = entry->relative.endsWith(QLatin1Char('/'));
    const unsigned mode = unsigned(info.external_fa >> 16) & 0777;
    // The owner may always read and write; group and others never write.
    if ((info.version >> 8) == kMadeOnUnix && mode != 0)
        entry->permissions = permissionsFromMode((mode | 0600) & ~0022u);
    entry->declaredSize = info.uncompressed_size;
    return true;
}

// Creates `path` and its missing parents, remembering each folder it created.
bool makeFolder(const QString &path, QStringList *created)
{
    QStringList missing;
    QString at = QDir::cleanPath(path);
    // Walks upward to the first existing ancestor, collecting the missing folders outermost first.
    // The walk stops at a root whose parent is itself.
    while (!QFileInfo::exists(at)) {
        missing.prepend(at);
        const QString parent = QFileInfo(at).path();
        if (parent == at)
            break;
        at = parent;
    }
    // The existing ancestor must be a folder, so a file standing where a folder is needed fails
    // here.
    if (!QFileInfo(at).isDir())
        return false;
    for (const QString &folder : std::as_const(missing)) {
        if (!QDir().mkdir(folder))
            return false;
        created->append(folder);
    }
    return true;
}

// Moves staged entries into the target folder, or puts everything back as it was.
class Installer
{
public:
    Installer(QString targetDir, QString stagingDir)
        : m_target(std::move(targetDir)), m_staging(std::move(stagingDir))
    {
    }

    bool place(const Entry &entry)
    {
        const QString target = m_target + entry.relative;
        if (entry.isFolder)
            return makeFolder(target, &m_createdFolders);
        const QFileInfo existing(target);
        // A real folder is never replaced by a file. A symbolic link, even one to a folder, is
        // moved aside like a file.
        if (existing.isDir() && !existing.isSymLink())
            return false;
        if (!makeFolder(existing.path(), &m_createdFolders))
            return false;
        const QString staged = m_staging + QStringLiteral("/new/") + entry.relative;
        QFile::Permissions permissions = entry.permissions;
        Placed placed{target, QString()};
        if (existing.exists() || existing.isSymLink()) {
            if (!permissions)
                permissions = existing.permissions();
            // Backups are numbered by the count of entries placed so far, which keeps each one
            // unique within this unpack.
            placed.backup = m_staging + QStringLiteral("/old/") + QString::number(m_placed.size());
            if (!QDir().mkpath(m_staging + QStringLiteral("/old")) || !QFile::rename(target, placed.backup))
                return false;
        }
        if (permissions)
            permissions &= ~(QFile::WriteGroup | QFile::WriteOther);
        if (isProgram(entry.relative))
            permissions = runnable(permissions ? permissions : QFile(staged).permissions());
        if (permissions)
            QFile::setPermissions(staged, permissions);
        if (!QFile::rename(staged, target)) {
            // The set-aside file is put back at once, so the failing entry leaves nothing half
            // done before rollBack undoes the earlier ones.
            if (!placed.backup.isEmpty())
                QFile::rename(placed.backup, target);
            return false;
        }
        m_placed.append(placed);
        return true;
    }

    void rollBack()
    {
        for (auto it = m_placed.crbegin(); it != m_placed.crend(); ++it) {
            QFile::remove(it->target);
            if (!it->backup.isEmpty())
                QFile::rename(it->backup, it->target);
        }
        // Folders go in reverse creation order, so children are removed before their parents.
        // rmdir removes only empty folders, so folders that hold other files stay.
        for (auto it = m_createdFolders.crbegin(); it != m_createdFolders.crend(); ++it)
            QDir().rmdir(*it);
        m_placed.clear();
        m_createdFolders.clear();
    }

private:
    struct Placed
    {
        QString target;
        QString backup; // where the replaced file waits; empty when nothing was replaced
    };

    QString m_target;
    QString m_staging;
    QList<Placed> m_placed;
    QStringList m_createdFolders;
};

// Copies the current entry to the staging folder in chunks, never holding more than one
// chunk in memory. `budget` is what may still be unpacked; an entry that would exceed it
// (whatever its header claims) stops with TooLarge.
ZipUnpacker::Status stageEntry(QuaZip &zip, const Entry &entry, const QString &stagingDir, quint64 *budget)
{
    // Staged under the same relative path as its target, so a repeated entry name overwrites the
    // earlier staged copy.
    const QString staged = stagingDir + QStringLiteral("/new/") + entry.relative;
    if (entry.isFolder)
        return QDir().mkpath(staged) ? ZipUnpacker::Status::Ok : ZipUnpacker::Status::WriteFailed;
    if (!QDir().mkpath(QFileInfo(staged).path()))
        return ZipUnpacker::Status::WriteFailed;

    QuaZipFile source(&zip);
    if (!source.open(QIODevice::ReadOnly))
        return ZipUnpacker::Status::WriteFailed;
    QFile out(staged);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return ZipUnpacker::Status::WriteFailed;
    QByteArray chunk(256 * 1024, Qt::Uninitialized);
    for (;;) {
        const qint64 n = source.read(chunk.data(), chunk.size());
        if (n < 0)
            return ZipUnpacker::Status::WriteFailed;
        if (n == 0)
            break;
        // The budget is charged per chunk as the data actually arrives. With 100 bytes left, a
        // 150-byte chunk stops the entry even if its header claimed 10.
        if (quint64(n) > *budget)
            return ZipUnpacker::Status::TooLarge;
        *budget -= quint64(n);
        if (out.write(chunk.constData(), n) != n)
            return ZipUnpacker::Status::WriteFailed;
    }
    source.close();
    out.close();
    // Closing can report errors that the reads did not, so both devices are checked after close.
    if (source.getZipError() != UNZ_OK || out.error() != QFileDevice::NoError)
        return ZipUnpacker::Status::WriteFailed;
    return ZipUnpacker::Status::Ok;
}

} // namespace

void ZipUnpacker::setMaxUnpackedBytes(quint64 bytes)
{
    s_maxUnpackedBytes = bytes;
}

quint64 ZipUnpacker::maxUnpackedBytes()
{
    return s_maxUnpackedBytes;
}

QString ZipUnpacker::decodeEntryName(const QByteArray &raw, bool utf8Flag)
{
    if (utf8Flag)
        return QString::fromUtf8(raw);
    QTextCodec *utf8 = QTextCodec::codecForName("UTF-8");
    QTextCodec::ConverterState state;
    // Without the flag, bytes that decode as UTF-8 with no invalid or unfinished sequence are
    // still taken as UTF-8.
    const QString asUtf8 = utf8->toUnicode(raw.constData(), raw.size(), &state);
    if (state.invalidChars == 0 && state.remainingChars == 0)
        return asUtf8;
    QTextCodec *codec = QTextCodec::codecForLocale();
    // On a UTF-8 locale the locale codec would repeat the failed decode, so GBK is tried instead.
    if (codec->mibEnum() == utf8->mibEnum())
        codec = QTextCodec::codecForName("GBK");
    // codecForName returns null when GBK is not available, which leaves Latin-1 as the fallback;
    // it maps every byte.
    return codec ? codec->toUnicode(raw) : QString::fromLatin1(raw);
}

ZipUnpacker::Result ZipUnpacker::unpack(const QString &archivePath, const QString &targetDir, QStringList *unpacked)
{
    QuaZip zip(archivePath);
    if (!zip.open(QuaZip::mdUnzip))
        return {Status::OpenFailed, QString()};

    QString target = targetDir;
    if (!target.endsWith(QLatin1Char('/')) && !target.endsWith(QLatin1Char('\\')))
        target += QLatin1Char('/');

    // Every name is checked before the first byte is written.
    QList<Entry> entries;
    quint64 declared = 0;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        Entry entry;
        if (!readCurrentEntry(zip, &entry))
            return {Status::OpenFailed, QString()};
        if (!UpdateRules::isSafeEntryName(entry.name))
            return {Status::UnsafeEntry, target + entry.name};
        entries.append(entry);
        declared += entry.declaredSize;
    }
    // The walk ends both after the last entry and on a read error, and this check tells the two
    // apart.
    if (zip.getZipError() != UNZ_OK)
        return {Status::OpenFailed, QString()};
    quint64 budget = s_maxUnpackedBytes;
    // The stated sizes are checked first, so an archive whose headers admit it is too large fails
    // before anything is staged.
    if (declared > budget)
        return {Status::TooLarge, QString()};

    if (!QDir().mkpath(target))
        return {Status::WriteFailed, target};
    // QTemporaryDir deletes the staging folder and its contents, including files set aside by
    // Installer, when unpack returns.
    QTemporaryDir staging(target + QStringLiteral(".update-XXXXXX"));
    if (!staging.isValid())
        return {Status::WriteFailed, target};

    int index = 0;
    // The index also stops this walk if the archive now yields more entries than the first walk
    // found.
    for (bool more = zip.goToFirstFile(); more && index < entries.size(); more = zip.goToNextFile(), ++index) {
        const Entry &entry = entries.at(index);
        if (unpacked)
            unpacked->append(target + entry.name);
        const Status staged = stageEntry(zip, entry, staging.path(), &budget);
        if (staged != Status::Ok)
            return {staged, staged == Status::TooLarge ? QString() : target + entry.name};
    }
    zip.close();

    Installer installer(target, staging.path());
    QSet<QString> placed;
    for (const Entry &entry : std::as_const(entries)) {
        // cleanPath makes "a/./b" and "a/b" one key, so such duplicates are placed only once.
        const QString key = QDir::cleanPath(entry.relative);
        if (placed.contains(key) && !entry.isFolder)
            continue; // a repeated name: its last copy was staged and is already in place
        if (!installer.place(entry)) {
            installer.rollBack();
            return {Status::WriteFailed, target + entry.name};
        }
        placed.insert(key);
    }
    return {};
}
