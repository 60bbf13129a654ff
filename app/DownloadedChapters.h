#pragma once

#include <QString>

// Which chapters were downloaded and where their files are: a chapter (web address, book id)
// whose download finished has its file under the download folder, in the book's folder,
// named after the address, and a line in the finished-download records naming both.
class DownloadedChapters
{
public:
    // The file of the chapter, or empty when it was not downloaded (or the file is gone).
    static QString fileFor(const QString &address, const QString &bookId);
};
