#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

struct libvlc_instance_t;
struct libvlc_media_player_t;

// One libvlc media player together with the thread that makes the calls on it which can
// wait: libvlc's stop and set-media wait for the input thread to end, and that thread may
// sit in a network call for a minute. Calls run one after another in the order posted, so
// the window never waits for them.
//
// A lane that is stuck in such a call is retired: its player is released, and its thread
// ends, as soon as the call returns; the engine carries on with a fresh lane.
class PlayerLane
{
public:
    using Task = std::function<void(libvlc_media_player_t *)>;

    // A new media player on the instance with its thread; null when libvlc refuses.
    static std::shared_ptr<PlayerLane> create(libvlc_instance_t *instance);
    ~PlayerLane();

    void post(Task task);
    // True when no posted call is waiting or running. Only the thread that posts may rely
    // on it staying true until it posts again.
    bool idle() const { return m_pending.load() == 0; }
    // Waits up to ms for the queue to run; true when it has.
    bool waitIdle(int ms);
    libvlc_media_player_t *player() const { return m_player; }

    // Runs the calls still queued, releases the player, then runs afterRelease, all on the
    // lane's thread. Waits up to waitMs for that to finish; a lane still stuck then is left
    // to finish by itself.
    static void retire(std::shared_ptr<PlayerLane> lane, std::function<void()> afterRelease, int waitMs);

private:
    explicit PlayerLane(libvlc_media_player_t *player) : m_player(player) {}
    void run(std::shared_ptr<PlayerLane> self);

    libvlc_media_player_t *const m_player;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::deque<Task> m_tasks;
    std::atomic<int> m_pending{0};
    std::function<void()> m_afterRelease;
    bool m_closing = false;
    bool m_finished = false;
};
