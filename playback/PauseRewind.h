#pragma once

#include <QtGlobal>
#include <functional>

// Going back a little when a paused chapter plays again, as the listener has lost the thread
// of the story: 2 s after a pause under a minute, 10 s after one under an hour, 30 s after a
// longer one, never before the chapter's start. On unless switched off ("暂停后回退"); the
// choice is kept in the player's settings.
class PauseRewind
{
public:
    // Milliseconds from a fixed point; only differences are used.
    using Clock = std::function<qint64()>;

    // Seconds to go back after a pause of pauseMs.
    static int rewindFor(qint64 pauseMs);
    // The second to go on from after a pause at pausedAt that lasted pauseMs (when switched
    // on; otherwise pausedAt).
    static int resumeSecond(int pausedAt, qint64 pauseMs);

    static bool isEnabled();
    static void setEnabled(bool on);

    static qint64 now();
    // Replaces the monotonic clock (tests); an empty function restores it.
    static void setClock(Clock clock);
};
