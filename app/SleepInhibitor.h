#pragma once

#include <QDBusPendingCall>
#include <QObject>
#include <QString>
#include <optional>

class NowPlaying;

// Keeps the desktop from suspending while a chapter plays: org.freedesktop.PowerManagement
// (Inhibit / UnInhibit) and, where it exists, org.gnome.SessionManager (Inhibit with the
// "suspend" flag / Uninhibit), both on the session bus, with the reason "正在播放". The hold
// is released on pause, on stop (the sleep timer's included) and when the player ends.
//
// Calls are made without waiting for their answers; an answer that arrives after the hold
// was given up is released at once. At exit an Inhibit still unanswered is awaited (briefly),
// so that nothing stays held by a player that is gone. Without a session bus the player plays as before and the
// log says so once.
class SleepInhibitor : public QObject
{
    Q_OBJECT
public:
    explicit SleepInhibitor(NowPlaying *nowPlaying, QObject *parent = nullptr);
    ~SleepInhibitor() override; // releases a hold still in place

    // Holds or releases; the status of what plays decides it.
    void setHeld(bool held);
    bool isHeld() const { return m_wanted; }

    static QString reason() { return QStringLiteral("正在播放"); }

private:
    struct Holder
    {
        QString service, path, interface, inhibit, release;
        uint cookie = 0;
        bool holding = false; // a cookie is held
        std::optional<QDBusPendingCall> pending = std::nullopt; // an Inhibit call awaiting its answer
    };
    void answered(Holder &holder, const QDBusPendingCall &call);
    void inhibit(Holder &holder);
    void release(Holder &holder, bool wait);

    Holder m_holders[2];
    bool m_wanted = false;
    bool m_busMissingSaid = false;
};
