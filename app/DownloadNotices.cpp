/*
 * Keeps per-book batches of open chapter addresses and a reverse map from each open address to its
 * book. queued() adds to both. finished() or failed() removes the address, and once the book's
 * batch has no open address left, it emits one summary notice and forgets the batch.
 */
#include "DownloadNotices.h"

void DownloadNotices::queued(const QString &url, const QString &bookId, const QString &bookTitle)
{
    // An address that is already open is ignored, so queueing it twice does not count it twice.
    if (m_bookOf.contains(url))
        return;
    Batch &batch = m_batches[bookId];
    if (!bookTitle.isEmpty())
        batch.title = bookTitle;
    batch.open.insert(url);
    m_bookOf.insert(url, bookId);
}

void DownloadNotices::finished(const QString &url) { ended(url, true); }

void DownloadNotices::failed(const QString &url) { ended(url, false); }

void DownloadNotices::ended(const QString &url, bool ok)
{
    const auto book = m_bookOf.constFind(url);
    if (book == m_bookOf.constEnd())
        return; // not handed over in this session, or already ended
    const QString bookId = *book;
    m_bookOf.erase(book);
    Batch &batch = m_batches[bookId];
    batch.open.remove(url);
    (ok ? batch.done : batch.failed) += 1;
    if (!batch.open.isEmpty())
        return;
    const QString name = batch.title.isEmpty() ? bookId : batch.title;
    const int total = batch.done + batch.failed;
    if (batch.failed == 0)
        emit notice(QStringLiteral("下载完成"), QStringLiteral("《%1》%2集已下载").arg(name).arg(total));
    else
        emit notice(QStringLiteral("下载失败"),
                    QStringLiteral("《%1》%2集未能下载（共%3集）").arg(name).arg(batch.failed).arg(total));
    m_batches.remove(bookId);
}
