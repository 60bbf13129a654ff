#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

class NowPlaying;
class QMenu;
class QWidget;

// Stops the listening after a while: after a number of minutes, or at the end of the
// chapter that plays. When due it pauses the chapter (the play history keeps the second
// reached, as for any pause) and turns itself off. Over its last 10 s it fades the engine's
// volume out, and gives it back after the pause. Play within 5 minutes after it paused
// starts the same timer again (the listener dozed off and woke).
class SleepTimer : public QObject
{
    Q_OBJECT
public:
    enum Mode { Off, Countdown, ChapterEnd };
    static constexpr qint64 fadeMs = 10 * 1000;
    static constexpr qint64 rearmMs = 5 * 60 * 1000;
    // Milliseconds from a fixed point, for the re-arm window; replaceable by tests.
    using Clock = std::function<qint64()>;

    explicit SleepTimer(NowPlaying *nowPlaying, QObject *parent = nullptr);

    Mode mode() const { return m_mode; }
    qint64 remainingMs() const { return m_remainingMs; }
    // A menu "定时停止": 15, 30, 60 minutes, the end of this chapter, off; it follows the mode.
    QMenu *createMenu(QWidget *parent);
    void setClock(Clock clock) { m_clock = std::move(clock); }

public slots:
    void startMinutes(int minutes);
    void startAtChapterEnd();
    void cancel();
    // What the timer runs four times a second: counts elapsedMs down, or looks whether the
    // chapter reached its end; pauses when due.
    void step(qint64 elapsedMs);

signals:
    void modeChanged(SleepTimer::Mode mode);
    void fired();

private:
    void tick();
    void fire();
    void setMode(Mode mode);
    // Sets the playing engine's volume to its volume times remainingMs / fadeMs (the whole
    // volume from fadeMs on); restoreVolume() gives the whole volume back.
    void fadeFor(qint64 remainingMs);
    void restoreVolume();
    void statusChanged(int status);
    qint64 now() const;

    NowPlaying *m_nowPlaying;
    QTimer m_timer;
    QElapsedTimer m_sinceTick;
    Mode m_mode = Off;
    qint64 m_remainingMs = 0;
    // At the end of a chapter: the chapter watched and how far it was last seen.
    QString m_chapter;
    int m_lastSecond = 0;
    int m_lastLength = 0;
    bool m_faded = false;
    Clock m_clock;
    // The timer that paused, to start again on play within rearmMs of firedAt.
    Mode m_firedMode = Off;
    int m_firedMinutes = 0;
    qint64 m_firedAt = -1;
    int m_minutes = 0;
};
