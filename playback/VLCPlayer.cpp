#include "VLCPlayer.h"

#include "Globals.h"
#include "PlayerLane.h"
#include "WebStreamRelay.h"

#include <QDir>
#include <QFileInfo>
#include <QList>
#include <vector>
#include <vlc/vlc.h>

namespace {

// libvlc 3 ignores --plugin-path; a "plugins" folder shipped in the installation folder is
// found through VLC_PLUGIN_PATH instead, which must be set before the instance is created.
void pointLibvlcAtShippedPlugins()
{
    const QString base = g_programDir.isEmpty() ? QDir::currentPath() : g_programDir;
    const QFileInfo plugins(QDir(base).filePath(QStringLiteral("plugins")));
    if (plugins.isDir())
        qputenv("VLC_PLUGIN_PATH", QDir::toNativeSeparators(plugins.absoluteFilePath()).toLocal8Bit());
}

// How long a closing engine waits for its player thread before leaving it to finish alone.
constexpr int closingWaitMs = 2000;
// How long opening the next item waits for the player to finish with the previous one
// (stopping a stream that answers takes a few milliseconds) before it takes a new player.
constexpr int replaceWaitMs = 250;

} // namespace

QList<QByteArray> VLCPlayer::startArguments()
{
    QList<QByteArray> args{"-I", "dummy", "--ignore-config", "--plugin-path=./plugins"};
    const QByteArray extra = qgetenv("AURELO_VLC_ARGS").simplified();
    if (!extra.isEmpty())
        args += extra.split(' ');
    return args;
}

VLCPlayer::VLCPlayer(QObject *parent) : QObject(parent) {}

VLCPlayer::~VLCPlayer()
{
    libvlc_media_t *media = m_media;
    libvlc_instance_t *instance = m_instance;
    if (m_lane) {
        // The player thread owns the last calls on the media; the instance goes with it.
        PlayerLane::retire(std::move(m_lane), [media, instance] {
            if (media)
                libvlc_media_release(media);
            libvlc_release(instance);
        }, closingWaitMs);
    } else if (instance) {
        libvlc_release(instance);
    }
}

bool VLCPlayer::ensureEngine()
{
    if (m_started)
        return m_instance != nullptr;
    m_started = true;
    pointLibvlcAtShippedPlugins();
    const QList<QByteArray> args = startArguments();
    std::vector<const char *> argv;
    argv.reserve(args.size());
    for (const QByteArray &a : args)
        argv.push_back(a.constData());
    m_instance = libvlc_new(int(argv.size()), argv.data());
    if (m_instance && !newLane()) {
        libvlc_release(m_instance);
        m_instance = nullptr;
    }
    return m_instance != nullptr;
}

bool VLCPlayer::newLane()
{
    m_lane = PlayerLane::create(m_instance);
    if (!m_lane)
        return false;
    m_expected = -1;
    if (m_volume >= 0) {
        const int volume = m_volume;
        m_lane->post([volume](libvlc_media_player_t *p) { libvlc_audio_set_volume(p, volume); });
    }
    const float rate = m_rate;
    m_lane->post([rate](libvlc_media_player_t *p) { libvlc_media_player_set_rate(p, rate); });
    return true;
}

bool VLCPlayer::laneIdle() const
{
    return !m_lane || m_lane->idle();
}

void VLCPlayer::post(std::function<void(libvlc_media_player_t *)> call, int expected)
{
    if (!m_lane)
        return;
    if (m_lane->idle())
        m_expected = -1;
    if (expected >= 0)
        m_expected = expected;
    m_lane->post(std::move(call));
}

void VLCPlayer::open(const char *address, int kind)
{
    m_location = QString::fromUtf8(address);
    if (!ensureEngine() || (kind != LocalPath && kind != NetworkLocation))
        return; // an unknown kind keeps the previous item
    libvlc_media_t *media = nullptr;
    // libvlc 3 crashes when it is made to stop an input for an empty address, so such an
    // address opens nothing.
    if (address && *address) {
        if (kind == NetworkLocation && !m_relay)
            m_relay = WebStreamRelay::shared();
        media = kind == LocalPath
                    ? libvlc_media_new_path(m_instance, address)
                    : libvlc_media_new_location(m_instance, m_relay->relayAddress(m_location).toUtf8().constData());
        if (!media)
            return;
    }
    libvlc_media_t *replaced = m_media;
    m_media = media;
    m_lastTimeMs = -1;
    m_lastLengthMs = 0;
    if (m_lane && !m_lane->waitIdle(replaceWaitMs)) {
        // The player is still busy with the previous stream (stopping one that does not
        // answer can take a minute): leave it to finish alone and go on with a new one.
        PlayerLane::retire(std::move(m_lane), [replaced] {
            if (replaced)
                libvlc_media_release(replaced);
        }, 0);
        if (!newLane()) {
            // libvlc refuses a further player: nothing can play from here on.
            if (media)
                libvlc_media_release(media);
            m_media = nullptr;
            return;
        }
        replaced = nullptr;
    }
    post([media, replaced](libvlc_media_player_t *p) {
        libvlc_media_player_set_media(p, media); // the player holds its own reference
        if (replaced)
            libvlc_media_release(replaced);
    }, Nothing);
}

void VLCPlayer::play()
{
    if (!m_media)
        return;
    const int now = state();
    // The speed is given to the input that play starts as well, whatever libvlc carries
    // over from the previous item.
    const float rate = m_rate;
    post([rate](libvlc_media_player_t *p) {
        libvlc_media_player_play(p);
        libvlc_media_player_set_rate(p, rate);
    }, now == Playing || now == Paused ? Playing : Opening);
}

void VLCPlayer::stop()
{
    if (!m_media)
        return;
    post([](libvlc_media_player_t *p) { libvlc_media_player_stop(p); }, Stopped);
}

void VLCPlayer::pause()
{
    if (!m_media)
        return;
    const int now = state();
    post([](libvlc_media_player_t *p) { libvlc_media_player_pause(p); },
         now == Playing ? Paused : now == Paused ? Playing : -1);
}

void VLCPlayer::setVolume(int volume)
{
    m_volume = volume;
    post([volume](libvlc_media_player_t *p) { libvlc_audio_set_volume(p, volume); }, -1);
}

void VLCPlayer::setRate(float rate)
{
    m_rate = rate;
    post([rate](libvlc_media_player_t *p) { libvlc_media_player_set_rate(p, rate); }, -1);
}

qint64 VLCPlayer::timeMs() const
{
    if (m_lane && m_lane->idle() && m_media)
        m_lastTimeMs = qint64(libvlc_media_player_get_time(m_lane->player()));
    return m_lastTimeMs;
}

int VLCPlayer::timeSeconds() const
{
    return int(timeMs() / 1000);
}

qint64 VLCPlayer::lengthSeconds() const
{
    if (m_lane && m_lane->idle() && m_media)
        m_lastLengthMs = qint64(libvlc_media_player_get_length(m_lane->player()));
    return m_lastLengthMs / 1000;
}

bool VLCPlayer::setTimeSeconds(int seconds)
{
    if (m_media) {
        const libvlc_time_t ms = libvlc_time_t(seconds) * 1000;
        post([ms](libvlc_media_player_t *p) { libvlc_media_player_set_time(p, ms); }, -1);
    }
    return true;
}

int VLCPlayer::state() const
{
    if (!m_started)
        return Nothing;
    if (!m_instance)
        return Error;
    if (!laneIdle() && m_expected >= 0)
        return m_expected;
    if (!m_media)
        return Nothing;
    return int(libvlc_media_get_state(m_media));
}
