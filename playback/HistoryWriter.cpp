/*
 * Saves the latest requested bytes on one thread: callers store them under the mutex and wake it,
 * and run copies them, writes unlocked and reports completion through sequence numbers.
 */
#include "HistoryWriter.h"

#include "HistoryFile.h"

#include <QMutexLocker>

HistoryWriter::HistoryWriter()
{
    start();
}

HistoryWriter::~HistoryWriter()
{
    {
        QMutexLocker lock(&mutex);
        stopping = true;
        wake.wakeAll();
    }
    wait();
}

// Called with the mutex held; overwrites a request not yet taken, so only the newest is written.
quint64 HistoryWriter::enqueue(const QString &path, const QByteArray &bytes)
{
    pendingPath = path;
    pendingBytes = bytes;
    wake.wakeAll();
    return ++posted;
}

void HistoryWriter::post(const QString &path, const QByteArray &bytes)
{
    QMutexLocker lock(&mutex);
    enqueue(path, bytes);
}

bool HistoryWriter::writeNow(const QString &path, const QByteArray &bytes)
{
    QMutexLocker lock(&mutex);
    const quint64 mine = enqueue(path, bytes);
    // A newer request may replace this one before it starts; completed then passes mine, and
    // lastResult is the newer write's.
    while (completed < mine)
        written.wait(&mutex);
    return lastResult;
}

void HistoryWriter::run()
{
    QMutexLocker lock(&mutex);
    for (;;) {
        while (taken == posted && !stopping)
            wake.wait(&mutex);
        if (taken == posted)
            return; // stopping with nothing left to write
        taken = posted;
        const QString path = pendingPath;
        const QByteArray bytes = pendingBytes;
        pendingBytes.clear();
        lock.unlock();
        const bool ok = HistoryFile::saveBytes(path, bytes);
        lock.relock();
        completed = taken;
        lastResult = ok;
        written.wakeAll();
    }
}
