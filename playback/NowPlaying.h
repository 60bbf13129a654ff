#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class PlayListBase;
class QTreeWidgetItem;

// What plays, across the three lists: the list whose engine is playing, paused or starting
// a chapter (only one at a time), its chapter, book and position, and the requests the
// desktop's media controls, the keyboard and the sleep timer make of it. Requests act on
// the list that plays, whichever list the window shows.
//
// The engines send no notifications; a 500 ms poll (refresh()) compares what plays with
// what played and announces the differences.
class NowPlaying : public QObject
{
    Q_OBJECT
public:
    enum Status { Stopped, Playing, Paused };

    explicit NowPlaying(const QList<PlayListBase *> &lists, QObject *parent = nullptr);

    const QList<PlayListBase *> &lists() const { return m_lists; }
    // The list that plays, is paused or starts a chapter; else the one that did last;
    // null before any list played.
    PlayListBase *playingList() const;
    Status status() const;

    // The chapter of the list that plays (or played last).
    QString chapterTitle() const;
    QString bookTitle() const;
    QString bookId() const;
    QString coverPath() const; // the book's site-relative cover path; empty when unknown
    QString location() const;
    int chapterIndex() const; // play-order index in its list; -1 when none
    int listIndex() const;    // 0 history, 1 favourites, 2 local; -1 when none
    qint64 positionMs() const;
    int lengthSeconds() const;
    bool canGoNext() const;
    bool canGoPrevious() const;
    int volume() const { return m_volume; }

    // Pauses the chapter that plays; false when none is playing yet (one still starting
    // cannot be paused).
    bool pause();

public slots:
    void play();
    void playPause();
    void stop();
    void next();
    void previous();
    void seekBy(int seconds);
    void seekTo(int second);
    // Sets the volume of every list's engine (0 to 100) and announces it.
    void setVolume(int volume);
    // The volume the window's slider gave to the lists.
    void noteVolume(int volume);
    // The poll: announces a change of status or of chapter since the last call.
    void refresh();

signals:
    void statusChanged(NowPlaying::Status status);
    // Another chapter, a length now known, or another previous/next availability.
    void trackChanged();
    void seeked(qint64 positionMs);
    void volumeChanged(int volume);
    // setVolume() was asked from outside the window: its slider is to show volume.
    void volumeRequested(int volume);

private:
    QTreeWidgetItem *chapterItem() const;
    void setPlayState(bool playing);

    QList<PlayListBase *> m_lists;
    mutable QPointer<PlayListBase> m_last;
    QTimer m_poll;
    int m_volume = 50;
    Status m_lastStatus = Stopped;
    QString m_lastTrack;
};
