#pragma once

#include <QObject>
#include <functional>

// Work that the window's first picture does not need (network requests, worker threads,
// record files): the panels hand it here from their constructors.
//
// Normally it runs at once. While the player holds it back (from before its window is
// built until that window has been painted), it is queued and then runs in the order it
// was handed in, from the event loop; work whose context object is gone by then is
// dropped.
class BackgroundStart
{
public:
    static void run(QObject *context, std::function<void()> work);

    static void holdBack();
    // Runs what was held back, from a zero-timer; later calls do nothing until the next
    // holdBack().
    static void release();
    static bool heldBack();
};
