#pragma once

#include <QObject>
#include <QTimer>

// When to ask a failing service again: after 2 s, then 4, 8, 16 ... at most 60 s between
// tries, until reset() after an answer. due() is emitted when a try is due; schedule()
// arms the next one (while one is armed it does nothing).
class RetryBackoff : public QObject
{
    Q_OBJECT
public:
    explicit RetryBackoff(QObject *parent = nullptr);

    void schedule();
    // Back to the first delay and nothing armed.
    void reset();
    // Gives up the armed try (a try made by hand); the delays go on growing.
    void cancel() { m_timer.stop(); }
    bool isScheduled() const { return m_timer.isActive(); }
    // The delay the next schedule() uses.
    int nextDelayMs() const { return m_nextMs; }
    int remainingMs() const { return m_timer.isActive() ? m_timer.remainingTime() : -1; }

    // The first delay and the longest one for every back-off made afterwards (tests shorten
    // them); 2000 and 60000 unless set.
    static void setDelays(int firstMs, int capMs);
    static int firstDelayMs();
    static int capDelayMs();

signals:
    void due();

private:
    QTimer m_timer;
    int m_nextMs;
};
