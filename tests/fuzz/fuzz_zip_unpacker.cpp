// The update archive unpacker on any file: nothing is ever written outside the target
// folder, and an unpacking that fails leaves the installation byte for byte as it was.
#include "FuzzCheck.h"
#include "ZipUnpacker.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <cstdint>

namespace {

// Maps each entry below the folder, hidden and system ones included, to its contents followed by
// its permission bits as a number. Folders and files that cannot be opened get "<folder>" instead
// of contents, so a change in kind, contents or mode makes two snapshots differ.
QMap<QString, QByteArray> snapshot(const QString &folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        QByteArray content = QByteArrayLiteral("<folder>");
        if (it.fileInfo().isFile() && file.open(QIODevice::ReadOnly))
            content = file.readAll();
        files.insert(QDir(folder).relativeFilePath(path), content + QByteArray::number(int(it.fileInfo().permissions())));
    }
    return files;
}

bool write(const QString &path, const QByteArray &content)
{
    // The parent folders are made first so nested paths such as install/skin/a.txt can be written.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // False when the file cannot be opened or fewer bytes are written than were given.
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The limit is set again on every run, before anything is unpacked.
    ZipUnpacker::setMaxUnpackedBytes(8 * 1024 * 1024);
    // A fresh folder for each input, removed when the function returns, so one run's leftovers
    // never reach the next.
    QTemporaryDir root;
    const QString install = root.filePath(QStringLiteral("install"));
    const QString archive = root.filePath(QStringLiteral("update.zip"));
    FUZZ_CHECK(write(install + QStringLiteral("/AureloPlayer"), "player"));
    FUZZ_CHECK(write(install + QStringLiteral("/skin/a.txt"), "a"));
    // A sibling of the install folder, used to show that nothing outside the target changes.
    FUZZ_CHECK(write(root.filePath(QStringLiteral("beside/keep.txt")), "keep"));
    FUZZ_CHECK(write(archive, QByteArray(reinterpret_cast<const char *>(data), qsizetype(size))));
    // Both snapshots are taken after the archive is written and before unpacking.
    const auto installBefore = snapshot(install);
    const auto besideBefore = snapshot(root.filePath(QStringLiteral("beside")));

    const ZipUnpacker::Result result = ZipUnpacker::unpack(archive, install);

    // This must hold whatever the unpacking returned.
    FUZZ_CHECK(snapshot(root.filePath(QStringLiteral("beside"))) == besideBefore);
    const QStringList top = QDir(root.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    // The list is sorted by name, and it must hold exactly these three entries, so any new file or
    // folder beside the target fails the check.
    FUZZ_CHECK(top == (QStringList{QStringLiteral("beside"), QStringLiteral("install"), QStringLiteral("update.zip")}));
    // Only a failed unpacking must leave the install folder as it was; a successful one may change
    // it.
    if (result.status != ZipUnpacker::Status::Ok)
        FUZZ_CHECK(snapshot(install) == installBefore);
    return 0;
}
