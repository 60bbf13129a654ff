#include "VLCPlayer.h"

#include "Globals.h"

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

} // namespace

QList<QByteArray> VLCPlayer::startArguments()
{
    QList<QByteArray> args{"-I", "dummy", "--ignore-config", "--plugin-path=./plugins"};
    const QByteArray extra = qgetenv("AURELO_VLC_ARGS").simplified();
    if (!extra.isEmpty())
        args += extra.split(' ');
    return args;
}

VLCPlayer::VLCPlayer(QObject *parent) : QObject(parent)
{
    pointLibvlcAtShippedPlugins();
    const QList<QByteArray> args = startArguments();
    std::vector<const char *> argv;
    argv.reserve(args.size());
    for (const QByteArray &a : args)
        argv.push_back(a.constData());
    m_instance = libvlc_new(int(argv.size()), argv.data());
    if (m_instance)
        m_player = libvlc_media_player_new(m_instance);
    if (!m_player && m_instance) {
        libvlc_release(m_instance);
        m_instance = nullptr;
    }
}

VLCPlayer::~VLCPlayer()
{
    if (m_player)
        libvlc_media_player_release(m_player); // also drops the player's hold on the media
    if (m_media)
        libvlc_media_release(m_media);
    if (m_instance)
        libvlc_release(m_instance);
}

void VLCPlayer::open(const char *address, int kind)
{
    if (!m_instance)
        return;
    libvlc_media_t *media = nullptr;
    if (kind == LocalPath)
        media = libvlc_media_new_path(m_instance, address);
    else if (kind == NetworkLocation)
        media = libvlc_media_new_location(m_instance, address);
    if (media) {
        libvlc_media_player_set_media(m_player, media);
        // The player holds its own reference; the replaced item is no longer needed.
        if (m_media)
            libvlc_media_release(m_media);
        m_media = media;
    }
    m_location = QString::fromUtf8(address);
}

void VLCPlayer::play()
{
    if (m_player)
        libvlc_media_player_play(m_player);
}

void VLCPlayer::stop()
{
    if (m_player)
        libvlc_media_player_stop(m_player);
}

void VLCPlayer::pause()
{
    if (m_player)
        libvlc_media_player_pause(m_player);
}

void VLCPlayer::setVolume(int volume)
{
    if (m_player)
        libvlc_audio_set_volume(m_player, volume);
}

qint64 VLCPlayer::timeMs() const
{
    return m_player ? qint64(libvlc_media_player_get_time(m_player)) : -1;
}

int VLCPlayer::timeSeconds() const
{
    return int(timeMs() / 1000);
}

qint64 VLCPlayer::lengthSeconds() const
{
    return m_player ? qint64(libvlc_media_player_get_length(m_player)) / 1000 : 0;
}

bool VLCPlayer::setTimeSeconds(int seconds)
{
    if (m_player)
        libvlc_media_player_set_time(m_player, libvlc_time_t(seconds) * 1000);
    return true;
}

int VLCPlayer::state() const
{
    if (!m_instance)
        return Error;
    if (!m_media)
        return Nothing;
    return int(libvlc_media_get_state(m_media));
}
