/*
 * Works out how far to go back after a pause and keeps the on/off choice. The choice is read once
 * from the INI settings file and cached in a function-local optional; setEnabled() updates the
 * cache and the file together. now() reads a replaceable clock and falls back to a monotonic
 * timer.
 */
#include "PauseRewind.h"

#include "PlaybackSpeed.h"

#include <QElapsedTimer>
#include <QSettings>
#include <optional>

namespace {

const QString kRewindKey = QStringLiteral("playback/rewindAfterPause");

PauseRewind::Clock &replacedClock()
{
    static PauseRewind::Clock shared;
    return shared;
}

std::optional<bool> &enabledCache()
{
    static std::optional<bool> cached;
    return cached;
}

} // namespace

int PauseRewind::rewindFor(qint64 pauseMs)
{
    // A 30 s pause gives 2, a 59 min pause gives 10, two hours give 30; exactly 60000 ms already
    // gives 10.
    if (pauseMs < 60 * 1000)
        return 2;
    if (pauseMs < 3600 * 1000)
        return 10;
    return 30;
}

int PauseRewind::resumeSecond(int pausedAt, qint64 pauseMs)
{
    if (!isEnabled())
        return pausedAt;
    // A negative pause counts as 0; paused at 5 s for two hours gives max(5 - 30, 0) = 0.
    return qMax(pausedAt - rewindFor(qMax<qint64>(pauseMs, 0)), 0);
}

bool PauseRewind::isEnabled()
{
    if (!enabledCache())
        enabledCache() = QSettings(PlaybackSpeed::settingsPath(), QSettings::IniFormat).value(kRewindKey, true).toBool();
    return *enabledCache();
}

void PauseRewind::setEnabled(bool on)
{
    enabledCache() = on;
    QSettings(PlaybackSpeed::settingsPath(), QSettings::IniFormat).setValue(kRewindKey, on);
}

qint64 PauseRewind::now()
{
    if (replacedClock())
        return replacedClock()();
    // Started on the first call, so the values only make sense as differences.
    static QElapsedTimer monotonic;
    if (!monotonic.isValid())
        monotonic.start();
    return monotonic.elapsed();
}

void PauseRewind::setClock(Clock replacement)
{
    replacedClock() = std::move(replacement);
}
