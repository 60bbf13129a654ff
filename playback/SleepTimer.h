#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

class NowPlaying;
class QMenu;
class QWidget;

// Stops the listening after a while: after a number of minutes, or at the end of the
// chapter that plays. When due it pauses the chapter (the play history keeps the second
// reached, as for any pause) and turns itself off.
class SleepTimer : public QObject
{
    Q_OBJECT
public:
    enum Mode { Off, Countdown, ChapterEnd };

    explicit SleepTimer(NowPlaying *nowPlaying, QObject *parent = nullptr);

    Mode mode() const { return m_mode; }
    qint64 remainingMs() const { return m_remainingMs; }
    // A menu "定时停止": 15, 30, 60 minutes, the end of this chapter, off; it follows the mode.
    QMenu *createMenu(QWidget *parent);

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

    NowPlaying *m_nowPlaying;
    QTimer m_timer;
    QElapsedTimer m_sinceTick;
    Mode m_mode = Off;
    qint64 m_remainingMs = 0;
    // At the end of a chapter: the chapter watched and how far it was last seen.
    QString m_chapter;
    int m_lastSecond = 0;
    int m_lastLength = 0;
};
