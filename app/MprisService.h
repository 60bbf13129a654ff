#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class MprisPlayerAdaptor;
class NowPlaying;
class PlaybackSpeed;
class QWidget;

// The player on the desktop's media controls and media keys: the MPRIS interfaces
// org.mpris.MediaPlayer2 and org.mpris.MediaPlayer2.Player on the session bus, under the
// name org.mpris.MediaPlayer2.aurelo at /org/mpris/MediaPlayer2. Changes of status,
// chapter, speed and volume are announced with PropertiesChanged.
//
// Without a session bus (or when the bus refuses the name) the player goes on as before;
// the log says once that media controls are off.
class MprisService : public QObject
{
    Q_OBJECT
public:
    static QString serviceName() { return QStringLiteral("org.mpris.MediaPlayer2.aurelo"); }
    static QString objectPath() { return QStringLiteral("/org/mpris/MediaPlayer2"); }

    // openLink receives aurelo:// links handed over the bus (OpenUri).
    MprisService(QWidget *window, NowPlaying *nowPlaying, PlaybackSpeed *speed,
                 std::function<void(const QString &)> openLink, QObject *parent = nullptr);
    ~MprisService() override;

    // Whether the player is on the bus.
    bool isRegistered() const { return !m_name.isEmpty(); }
    // The bus name taken (the usual one, or one with the process id when that is taken).
    QString registeredName() const { return m_name; }

private:
    void announce(const QStringList &properties);

    NowPlaying *m_nowPlaying;
    PlaybackSpeed *m_speed;
    std::unique_ptr<QObject> m_object; // carries the two adaptors
    MprisPlayerAdaptor *m_player = nullptr;
    QString m_name;
};
