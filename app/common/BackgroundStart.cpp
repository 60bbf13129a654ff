/*
 * One process-wide Gate, created on first use, decides whether run() executes work immediately or
 * queues it with a QPointer to its context. release() drains the queue from a zero-timer on the
 * application's event loop, so it needs a QCoreApplication to exist.
 */
#include "BackgroundStart.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <vector>

namespace {

struct Held
{
    QPointer<QObject> context;
    std::function<void()> work;
};

struct Gate
{
    bool holding = false;
    bool releasing = false;
    std::vector<Held> queue;
};

Gate &gate()
{
    static Gate g;
    return g;
}

} // namespace

void BackgroundStart::run(QObject *context, std::function<void()> work)
{
    if (!gate().holding) {
        work();
        return;
    }
    gate().queue.push_back({context, std::move(work)});
}

void BackgroundStart::holdBack()
{
    gate().holding = true;
}

bool BackgroundStart::heldBack()
{
    return gate().holding;
}

void BackgroundStart::release()
{
    if (!gate().holding || gate().releasing)
        return;
    gate().releasing = true;
    // Work handed in until the timer runs still queues behind the earlier work.
    QTimer::singleShot(0, QCoreApplication::instance(), [] {
        // The loop is indexed and rechecks size() on every pass because work may push_back more
        // entries, which also invalidates references; entries added this way run in the same pass.
        for (std::size_t i = 0; i < gate().queue.size(); ++i) {
            Held held = std::move(gate().queue[i]); // the work may queue more behind it
            if (held.context)
                held.work();
        }
        gate().queue.clear();
        gate().holding = false;
        gate().releasing = false;
    });
}
