#pragma once

#include <QString>
#include <QStringList>

// Unpacks an update archive over a folder, all or nothing.
//
// Every entry name is checked before anything is written: a name that is absolute, carries
// a drive, or climbs out with ".." (in "/" or "\\" form) fails the whole archive. The
// entries are then written into a staging folder inside the target folder and moved into
// place one by one; files they replace are set aside first and put back if any step fails,
// so the target folder is either fully updated or left as it was.
class ZipUnpacker
{
public:
    enum class Status {
        Ok,
        OpenFailed,  // not a readable ZIP archive
        UnsafeEntry, // an entry name leads outside the target folder
        WriteFailed  // an entry could not be read, written or moved into place
    };

    struct Result
    {
        Status status = Status::Ok;
        QString path; // target folder + entry name of the entry that failed
    };

    // `unpacked`, when given, receives target folder + entry name for every entry handled.
    static Result unpack(const QString &archivePath, const QString &targetDir, QStringList *unpacked = nullptr);

    // Entry names carry the UTF-8 flag, or else are in some 8-bit code page: archives made on
    // Chinese Windows store GBK. Names that are valid UTF-8 are read as UTF-8; others in the
    // system code page, or in GBK where the system code page is UTF-8.
    static QString decodeEntryName(const QByteArray &raw, bool utf8Flag);
};
