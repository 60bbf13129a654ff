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

    static QString queueLine(const QString &id, const QString &fileName, const QString &url);
    static QString finishedLine(const QString &id, const QString &fileName, const QString &path,
                                const QString &size, const QString &url);
    // Whole mebibytes, truncated, followed by "M".
    static QString sizeText(qint64 bytes);
    // The chapter name shown for a URL: the text between its last "/" and its last ".".
    static QString chapterName(const QString &url);
    // A book id or file name that may become one folder level: not empty, no separator,
    // not "." or "..".
    static bool isPlainName(const QString &name);

    // Appends one line and a line feed (the folder is created when missing). False when the
    // file could not be written; nothing is reported to the user.
    static bool append(const QString &file, const QString &line);
    // Every line of the file (either line ending), empty when it is missing or unreadable.
    static QStringList readLines(const QString &file);
    // Removes the queue lines whose URL field equals url, ignoring case. The file is replaced
    // whole, so a failure leaves the old one.
    static bool dropUrl(const QString &file, const QString &url);
    // Removes the lines at table rows k (counted from 1; line k - 1), keeping every other line
    // byte for byte. Replaced whole, like dropUrl.
    static bool dropRows(const QString &file, const QList<int> &rows);
    static void removeFile(const QString &file);
};
