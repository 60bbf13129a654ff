#include "DownloadedChapters.h"

#include "DownloadRecords.h"

#include <QFileInfo>
#include <QUrl>

QString DownloadedChapters::fileFor(const QString &address, const QString &bookId)
{
    const QString name = QFileInfo(QUrl(address).path(QUrl::FullyDecoded)).fileName();
    if (address.isEmpty() || !DownloadRecords::isPlainName(bookId) || !DownloadRecords::isPlainName(name))
        return QString();
    const QString path =
        DownloadRecords::downloadFolder() + QLatin1Char('/') + bookId + QLatin1Char('/') + name;
    const QFileInfo file(path);
    if (!file.isFile() || file.size() == 0)
        return QString();
    // The record names the file and ends with the address it was fetched from; the values
    // are matched whole, so commas inside them do not matter.
    const QString pathField = QLatin1Char(',') + path + QLatin1Char(',');
    const QString addressField = QLatin1Char(',') + address;
    for (const QString &line : DownloadRecords::readLines(DownloadRecords::finishedFile())) {
        if (line.endsWith(addressField) && line.contains(pathField))
            return path;
    }
    return QString();
}
