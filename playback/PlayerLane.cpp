/*
 * A lane pairs one libvlc media player with a worker thread that runs posted tasks one by one,
 * first in first out. m_pending counts tasks posted but not yet finished; idle and waitIdle read
 * it. retire sets m_closing, and the worker then drains the queue, releases the player, runs the
 * after-release callback and sets m_finished. The thread holds its own shared_ptr to the lane, so
 * the lane stays alive until run ends, whoever else lets go of it.
 */
#include "PlayerLane.h"

#include <chrono>
#include <vlc/vlc.h>

std::shared_ptr<PlayerLane> PlayerLane::create(libvlc_instance_t *instance)
{
    libvlc_media_player_t *player = instance ? libvlc_media_player_new(instance) : nullptr;
    if (!player)
        return nullptr;
    std::shared_ptr<PlayerLane> lane(new PlayerLane(player));
    // Passing lane as self keeps the object alive while the thread runs, even after every other
    // holder has dropped it.
    lane->m_thread = std::thread(&PlayerLane::run, lane.get(), lane);
    return lane;
}

PlayerLane::~PlayerLane()
{
    // retire() joined or detached the thread; a lane that was never retired (only when
    // its creator vanished unexpectedly) must not end the program.
    if (m_thread.joinable())
        m_thread.detach();
}

void PlayerLane::post(Task task)
{
    // The count rises before the task is queued, so idle() cannot report true between post and the
    // task's run.
    ++m_pending;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_tasks.push_back(std::move(task));
    }
    m_wake.notify_one();
}

bool PlayerLane::waitIdle(int ms)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The predicate is checked under m_mutex, and the worker takes that mutex before notifying, so
    // a drop to zero between the check and the wait is not missed.
    return m_done.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_pending.load() == 0; });
}

void PlayerLane::run(std::shared_ptr<PlayerLane> self)
{
    for (;;) {
        Task task;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return !m_tasks.empty() || m_closing; });
            // A closing lane still runs every queued task and breaks out only once the queue is
            // empty.
            if (m_tasks.empty())
                break; // closing, nothing left
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        // The task runs outside the lock, so post and retire never wait on a long libvlc call.
        task(m_player);
        if (--m_pending == 0) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_done.notify_all();
        }
    }
    libvlc_media_player_release(m_player);
    std::function<void()> after;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // This is read under the lock because retire writes it from another thread.
        after = std::move(m_afterRelease);
    }
    if (after)
        after();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_finished = true;
    }
    m_done.notify_all();
    // self goes here: the last holder may be this very thread, which retire() has then
    // already detached.
    self.reset();
}

void PlayerLane::retire(std::shared_ptr<PlayerLane> lane, std::function<void()> afterRelease, int waitMs)
{
    if (!lane)
        return;
    bool finished;
    {
        std::unique_lock<std::mutex> lock(lane->m_mutex);
        lane->m_afterRelease = std::move(afterRelease);
        lane->m_closing = true;
        lane->m_wake.notify_one();
        // The wait returns false after waitMs when the lane is still inside a task; with waitMs 0
        // it only checks m_finished.
        finished = lane->m_done.wait_for(lock, std::chrono::milliseconds(waitMs), [&] { return lane->m_finished; });
    }
    // Only a finished thread is joined; a stuck one is detached so the caller never blocks, and
    // its self reference keeps the lane valid until it ends.
    if (finished)
        lane->m_thread.join();
    else
        lane->m_thread.detach();
}
