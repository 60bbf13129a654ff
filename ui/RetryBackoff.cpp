/*
 * Arms a single-shot timer whose delay doubles on each schedule() up to the cap; the delays are
 * file statics shared by every back-off.
 */
#include "RetryBackoff.h"

namespace {

int s_firstMs = 2000;
int s_capMs = 60000;

} // namespace

RetryBackoff::RetryBackoff(QObject *parent) : QObject(parent), m_nextMs(s_firstMs)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &RetryBackoff::due);
}

void RetryBackoff::schedule()
{
    if (m_timer.isActive())
        return;
    m_timer.start(m_nextMs);
    m_nextMs = qMin(m_nextMs * 2, s_capMs);
}

void RetryBackoff::reset()
{
    m_timer.stop();
    m_nextMs = s_firstMs;
}

void RetryBackoff::setDelays(int firstMs, int capMs)
{
    s_firstMs = qMax(1, firstMs);
    // The cap is never below the first delay; reset() reads the first delay again.
    s_capMs = qMax(s_firstMs, capMs);
}

int RetryBackoff::firstDelayMs()
{
    return s_firstMs;
}
int RetryBackoff::capDelayMs()
{
    return s_capMs;
}
