#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

struct libvlc_instance_t;
struct libvlc_media_player_t;
struct libvlc_media_t;
class PlayerLane;
class WebStreamRelay;

// A thin wrapper around one libvlc instance and one media player. It has no timer and
// sends no notifications: the play lists poll its state and position. Positions and
// lengths are whole seconds except timeMs().
//
// The instance is made on the first open(), so that a program with three engines shows
// its window before libvlc loads its plug-ins; until then state() is 0. When libvlc cannot
// start (for example no plug-ins were found) every operation does nothing and state()
// reports 7 (error) from that first open() on.
//
// Calls into libvlc that can wait (stop, play, replacing the media) run on the player's own
// thread; none of the operations below ever waits for the stream. While such a call is
// queued, state() reports the state asked for and the position is the last one read.
class VLCPlayer : public QObject
{
    Q_OBJECT
public:
    // libvlc's media states, as returned by state().
    enum State { Nothing = 0, Opening = 1, Buffering = 2, Playing = 3, Paused = 4, Stopped = 5, Ended = 6, Error = 7 };
    // open() kinds.
    enum Kind { LocalPath = 0, NetworkLocation = 1 };

    explicit VLCPlayer(QObject *parent = nullptr);
    ~VLCPlayer() override;

    // address is UTF-8 text; kind 0 = local file path, 1 = URL. Sets the media, does not play.
    // An empty address opens nothing: the engine is left stopped without media.
    // A URL is read through the web stream relay, so that no redirect the server answers with
    // can make libvlc open a local file or anything but the web; a URL that is not http(s)
    // ends as an unreadable stream.
    void open(const char *address, int kind);
    void open(const QString &address, int kind) { open(address.toUtf8().constData(), kind); }
    void play();
    void stop();
    void pause(); // toggles between playing and paused
    void setVolume(int volume);
    // The volume last given to the engine; -1 before any.
    int volume() const { return m_volume; }
    // Playback speed (1.0 normal). Kept by the engine and given to every item it plays.
    void setRate(float rate);
    float rate() const { return m_rate; }
    qint64 timeMs() const;
    int timeSeconds() const;
    qint64 lengthSeconds() const;
    bool setTimeSeconds(int seconds);
    QString location() const { return m_location; }
    int state() const;
    // True once libvlc was started (on the first open) and runs.
    bool isUsable() const { return m_instance != nullptr; }

    // The start arguments handed to libvlc: the four fixed ones, then any extra ones named
    // (space separated) in the environment variable AURELO_VLC_ARGS, which is how test and
    // benchmark runs choose the silent "adummy" audio output.
    static QList<QByteArray> startArguments();

public slots:
    void slotChangePlay() {}

private:
    // Starts libvlc and the first player on first use; false when libvlc does not run.
    bool ensureEngine();
    bool newLane();
    // Queues a libvlc call; expected is the state to report until the queue has run
    // (-1: keep what is reported now).
    void post(std::function<void(libvlc_media_player_t *)> call, int expected);
    bool laneIdle() const;

    bool m_started = false;
    libvlc_instance_t *m_instance = nullptr;
    std::shared_ptr<PlayerLane> m_lane;
    std::shared_ptr<WebStreamRelay> m_relay; // taken on the first URL opened
    libvlc_media_t *m_media = nullptr;
    QString m_location;
    int m_volume = -1;
    float m_rate = 1.0f;
    int m_expected = -1;
    mutable qint64 m_lastTimeMs = -1;
    mutable qint64 m_lastLengthMs = 0;
};
