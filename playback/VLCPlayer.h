#pragma once

#include <QObject>
#include <QString>

struct libvlc_instance_t;
struct libvlc_media_player_t;
struct libvlc_media_t;

// A thin wrapper around one libvlc instance and one media player. It has no timer and
// sends no notifications: the play lists poll its state and position. Positions and
// lengths are whole seconds except timeMs().
//
// When libvlc cannot start (for example no plug-ins were found) every operation does
// nothing and state() reports 7 (error).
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
    void open(const char *address, int kind);
    void open(const QString &address, int kind) { open(address.toUtf8().constData(), kind); }
    void play();
    void stop();
    void pause(); // toggles between playing and paused
    void setVolume(int volume);
    qint64 timeMs() const;
    int timeSeconds() const;
    qint64 lengthSeconds() const;
    bool setTimeSeconds(int seconds);
    QString location() const { return m_location; }
    int state() const;
    bool isUsable() const { return m_instance != nullptr; }

    // The start arguments handed to libvlc: the four fixed ones, then any extra ones named
    // (space separated) in the environment variable AURELO_VLC_ARGS, which is how test and
    // benchmark runs choose the silent "adummy" audio output.
    static QList<QByteArray> startArguments();

public slots:
    void slotChangePlay() {}

private:
    libvlc_instance_t *m_instance = nullptr;
    libvlc_media_player_t *m_player = nullptr;
    libvlc_media_t *m_media = nullptr;
    QString m_location;
};
