/*
 * Holds the queued downloads in row order with their URLs and owns their objects. add refuses an
 * address already present by comparing addressKey values, take gives an object back to the caller,
 * and the destructor deletes whatever remains. Starting goes through startFirstOf, which does
 * nothing while any download runs and otherwise tries candidates in the given order until one
 * begins.
 */
#include "DownloadQueue.h"

#include "DownObject.h"
#include "DownloadRecords.h"

#include <algorithm>

DownloadQueue::~DownloadQueue()
{
    for (const Entry &entry : m_entries)
        delete entry.object;
}

bool DownloadQueue::add(const QString &url, DownObject *object)
{
    if (indexOf(url) >= 0)
        return false;
    m_entries.append({url, object});
    return true;
}

int DownloadQueue::indexOf(const QString &url) const
{
    const QString key = DownloadRecords::addressKey(url);
    for (int i = 0; i < m_entries.size(); ++i) {
        if (DownloadRecords::addressKey(m_entries.at(i).url) == key)
            return i;
    }
    return -1;
}

DownObject *DownloadQueue::find(const QString &url) const
{
    const int index = indexOf(url);
    return index < 0 ? nullptr : m_entries.at(index).object;
}

DownObject *DownloadQueue::take(int index)
{
    return m_entries.takeAt(index).object;
}

QList<DownObject *> DownloadQueue::inUrlOrder() const
{
    QList<Entry> sorted = m_entries;
    // Sorts a copy by the raw URL text, case included, so the row order is unchanged.
    std::sort(sorted.begin(), sorted.end(), [](const Entry &a, const Entry &b) { return a.url < b.url; });
    QList<DownObject *> objects;
    for (const Entry &entry : sorted)
        objects.append(entry.object);
    return objects;
}

DownObject *DownloadQueue::startFirstOf(const QList<DownObject *> &candidates, bool retryFailed)
{
    // The running count covers every download object, so while one runs, no call here starts
    // another.
    if (DownObject::runningCount() > 0)
        return nullptr;
    for (DownObject *object : candidates) {
        if (retryFailed ? object->retry() : object->start())
            return object;
    }
    return nullptr;
}

DownObject *DownloadQueue::startNext()
{
    QList<DownObject *> rows;
    for (const Entry &entry : m_entries)
        rows.append(entry.object);
    return startFirstOf(rows, false);
}

DownObject *DownloadQueue::startFirstSelected()
{
    QList<DownObject *> selected = inUrlOrder();
    selected.removeIf([](const DownObject *object) { return !object->isSelected(); });
    return startFirstOf(selected, true);
}
