#pragma once

#include <QString>
#include <QStringList>

// Unpacks an update archive over a folder, all or nothing.
//
// Every entry name is checked before anything is written: a name that is absolute, carries
// a drive, or climbs out with ".." (in "/" or "\\" form) fails the whole archive. The
// entries are then written into a staging folder inside the target folder and moved into
// place one by one; files they replace are set aside first and put back if any step fails,
// so the target folder is either fully updated or left as it was. Entries are copied in
// chunks, and an archive that would unpack to more than a fixed bound is refused.
//
// Stored modes are applied without group or other write; the player and the updater
// always keep their executable bit.
class ZipUnpacker
{
public:
    enum class Status {
        Ok,
        OpenFailed,  // not a readable ZIP archive
        UnsafeEntry, // an entry name leads outside the target folder
        WriteFailed, // an entry could not be read, written or moved into place
        TooLarge     // the unpacked entries would exceed maxUnpackedBytes()
    };

    struct Result
    {
        Status status = Status::Ok;
        QString path; // target folder + entry name of the entry that failed
    };

    // `unpacked`, when given, receives target folder + entry name for every entry handled.
    static Result unpack(const QString &archivePath, const QString &targetDir, QStringList *unpacked = nullptr);

    // Upper bound of the bytes one archive may unpack to, checked against the sizes the
    // archive states and again while the entries are read. Far above any real update.
    static void setMaxUnpackedBytes(quint64 bytes);
    static quint64 maxUnpackedBytes();

    // Entry names carry the UTF-8 flag, or else are in some 8-bit code page: archives made on
    // Chinese Windows store GBK. Names that are valid UTF-8 are read as UTF-8; others in the
    // system code page, or in GBK where the system code page is UTF-8.
    static QString decodeEntryName(const QByteArray &raw, bool utf8Flag);
};
