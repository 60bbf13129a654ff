#pragma once

#include <QByteArray>
#include <QMutex>
#include <QString>
#include <QThread>
#include <QWaitCondition>

// Writes history file contents on its own thread, so that replacing the file (which waits
// for the disk) never holds up the GUI thread. Writes happen in the order they were asked
// for; a posted write that has not started yet is replaced by a newer one, since only the
// latest contents matter. The destructor finishes the pending write.
class HistoryWriter : public QThread
{
    Q_OBJECT
public:
    HistoryWriter();
    ~HistoryWriter() override;

    // Queues the bytes for path and returns at once.
    void post(const QString &path, const QByteArray &bytes);
    // Queues the bytes for path and waits until they are written; false when they could not be.
    bool writeNow(const QString &path, const QByteArray &bytes);

protected:
    void run() override;

private:
    quint64 enqueue(const QString &path, const QByteArray &bytes);

    QMutex mutex;
    QWaitCondition wake;
    QWaitCondition written;
    QString pendingPath;
    QByteArray pendingBytes;
    quint64 posted = 0;    // sequence number of the latest request
    quint64 taken = 0;     // sequence number of the request being or last written
    quint64 completed = 0; // sequence number of the last finished write
    bool lastResult = true;
    bool stopping = false;
};
