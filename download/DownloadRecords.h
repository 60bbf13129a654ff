#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The two record files that let the download queue and the finished list survive a
// restart, and the rules for the download folder they describe. All paths are built from
// the current directory (the installation folder). Records are one line each, six fields
// joined by ",", in the locale's 8-bit codec, each ended by a line feed.
//
// Queue line ("ZRRecord/downloading.dat"):    id,file name,进度条,url,排队下载,checkbox
// Finished line ("ZRRecord/downloaded.dat"):  id,file name,full path,<MiB>M,下载成功,url
class DownloadRecords
{
public:
    static QString recordFolder();   // <cwd>/ZRRecord
    static QString queueFile();      // <cwd>/ZRRecord/downloading.dat
    static QString finishedFile();   // <cwd>/ZRRecord/downloaded.dat
    static QString downloadFolder(); // <cwd>/ZRDownload

    static constexpr int UrlField = 3; // of a queue line

    // One queue line read back. Fields have no quoting, so an address with commas is read
    // as everything between the file name's "进度条" and the two trailing literals.
    struct QueueRecord
    {
        QString id;
        QString fileName;
        QString url;
    };
    // One finished line read back: the address is everything after the status word.
    struct FinishedRecord
    {
        QString id;
        QString fileName;
        QString path;
        QString size;
        QString status;
        QString url;
    };
    // False for a line that is not a record (fewer than four fields and not in the layout).
    static bool parseQueueLine(const QString &line, QueueRecord *record);
    // False for an empty line; a line out of the layout gives the fields it has, by position.
    static bool parseFinishedLine(const QString &line, FinishedRecord *record);
    // The records of the queue or finished file (another file of the same layout may be given).
    static QList<QueueRecord> readQueue(const QString &file = queueFile());
    static QList<FinishedRecord> readFinished(const QString &file = finishedFile());
    // The saved path of a finished download of url whose file is still there, else empty.
    static QString finishedPathOf(const QString &url);

    // The file name a chapter address is saved under: the last segment of its path.
    static QString fileNameOf(const QString &url);
    // One rule for comparing addresses everywhere: scheme and host ignore case, the rest
    // (path, query) does not.
    static QString addressKey(const QString &url);
    static bool sameAddress(const QString &a, const QString &b);

    static QString queueLine(const QString &id, const QString &fileName, const QString &url);
    static QString finishedLine(const QString &id, const QString &fileName, const QString &path,
                                const QString &size, const QString &url);
    // Whole mebibytes, truncated, followed by "M".
    static QString sizeText(qint64 bytes);
    // The chapter name shown for a URL: the text between its last "/" and its last ".".
    static QString chapterName(const QString &url);
    // A book id or file name that may become one folder level and one record field: not
    // empty, not "." or "..", no separator, no comma, no line break.
    static bool isPlainName(const QString &name);
    // Whether a record with these fields reads back exactly as written. A queue record may
    // hold names that are not plain (the download then fails and says why); a finished one
    // holds only plain names.
    static bool isRecordable(const QueueRecord &record);
    static bool isRecordable(const FinishedRecord &record);

    // Appends one line and a line feed (the folder is created when missing). False when the
    // bytes did not reach the file (it cannot be opened, the disk is full, the write or the
    // flush fails); nothing is reported to the user.
    static bool append(const QString &file, const QString &line);
    // The record of a queued or finished download; false, writing nothing, for a record that
    // would not read back as written (see isRecordable) or that could not be written.
    static bool appendQueue(const QueueRecord &record, const QString &file = queueFile());
    static bool appendFinished(const FinishedRecord &record, const QString &file = finishedFile());
    // Every line of the file (either line ending), empty when it is missing or unreadable.
    static QStringList readLines(const QString &file);
    // Removes the records whose address is the same as url (sameAddress); a file named like
    // the finished list is read as finished lines, any other as queue lines. The file is
    // replaced whole, so a failure leaves the old one.
    static bool dropUrl(const QString &file, const QString &url);
    // Removes the lines at table rows k (counted from 1; line k - 1), keeping every other line
    // byte for byte. Replaced whole, like dropUrl.
    static bool dropRows(const QString &file, const QList<int> &rows);
    static void removeFile(const QString &file);
};
