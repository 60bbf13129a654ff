/*
 * Returns a chapter's local file only when all checks agree: both names are plain, the file exists
 * and is not empty, and the finished record for the address resolves to the same file.
 */
#include "DownloadedChapters.h"

#include "DownloadRecords.h"

#include <QFileInfo>
#include <QUrl>

QString DownloadedChapters::fileFor(const QString &address, const QString &bookId)
{
    // For example, an address whose path ends in "/a/b/12.mp3" gives the name "12.mp3", with
    // percent escapes decoded first.
    const QString name = QFileInfo(QUrl(address).path(QUrl::FullyDecoded)).fileName();
    if (address.isEmpty() || !DownloadRecords::isPlainName(bookId) || !DownloadRecords::isPlainName(name))
        return QString();
    const QString path =
        DownloadRecords::downloadFolder() + QLatin1Char('/') + bookId + QLatin1Char('/') + name;
    const QFileInfo file(path);
    if (!file.isFile() || file.size() == 0)
        return QString();
    // The finished record of the address must name exactly this file.
    const QString recorded = DownloadRecords::finishedPathOf(address);
    if (recorded.isEmpty() || QFileInfo(recorded).canonicalFilePath() != file.canonicalFilePath())
        return QString();
    return path;
}
