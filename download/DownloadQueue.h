#pragma once

#include <QList>
#include <QString>

class DownObject;

// The download queue without its table: the downloads in row order (row k of the queue
// table is entry k - 1), one per address (DownloadRecords::sameAddress), and the choice of
// which one starts next. It owns the
// download objects it holds.
class DownloadQueue
{
public:
    DownloadQueue() = default;
    DownloadQueue(const DownloadQueue &) = delete;
    DownloadQueue &operator=(const DownloadQueue &) = delete;
    ~DownloadQueue();

    // False, changing nothing, when the URL is already queued.
    bool add(const QString &url, DownObject *object);
    int size() const { return int(m_entries.size()); }
    QString urlAt(int index) const { return m_entries.at(index).url; }
    DownObject *at(int index) const { return m_entries.at(index).object; }
    int indexOf(const QString &url) const;
    DownObject *find(const QString &url) const;
    // Removes the entry and hands its object to the caller.
    DownObject *take(int index);
    // The objects in ascending order of their URLs.
    QList<DownObject *> inUrlOrder() const;

    // When nothing runs, starts the first download in row order that is not marked failed;
    // one that cannot begin is marked failed and passed over. The download started, or null.
    DownObject *startNext();
    // When nothing runs, starts the first selected download in URL order that begins; a
    // failed one is retried from its partial file.
    DownObject *startFirstSelected();

private:
    struct Entry
    {
        QString url;
        DownObject *object;
    };
    static DownObject *startFirstOf(const QList<DownObject *> &candidates, bool retryFailed);

    QList<Entry> m_entries;
};
