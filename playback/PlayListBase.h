#pragma once

#include <QMap>
#include <QList>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <memory>

class QTreeWidget;
class QTreeWidgetItem;
class VLCPlayer;

// What the three play lists (history, favourites, local files) have in common: a tree whose
// playable items carry their address in role 32 and their play-order index in role 33, one
// player engine per list, the 500 ms progress step that reports position and title and
// moves on at the end of a chapter, previous/next, and the play bar's play, pause, seek and
// volume requests. The requests go to all lists at once; only the list whose engine is in
// the matching state reacts.
class PlayListBase : public QWidget
{
    Q_OBJECT
public:
    static constexpr int AddressRole = Qt::UserRole;     // 32: chapter address or book id
    static constexpr int IndexRole = Qt::UserRole + 1;   // 33: play-order index

    // Why a chapter stopped short (signal_playbackFailed).
    enum PlaybackFailure {
        CannotPlay = 0,     // the chapter could not be opened or played at all
        ConnectionLost = 1, // it played, then its stream broke off before its end
    };

    ~PlayListBase() override;

    void previousChapter();
    void nextChapter();
    // Moves the chapter playing or paused to second; a paused chapter goes on from there
    // when it plays again. Nothing happens while no chapter plays.
    void seekTo(int second);

    // Raises the engine's volume above the listener's for quiet recordings: percent of the
    // volume asked for (100 to 150).
    void setVolumeBoost(int percent);
    int volumeBoost() const { return boostPercent; }
    // What the engine plays at: the listener's volume with the boost.
    int boostedVolume() const;
    // Gives the engine that volume again (after a fade).
    void applyVolume();

    // Read access for the window and for tests.
    QTreeWidget *tree() const { return treeWidget; }
    VLCPlayer *engine() const { return player.get(); }
    int currentChapterIndex() const { return currentIndex; }
    QTreeWidgetItem *nextChapterItem() const { return nextItem; }
    const QList<QTreeWidgetItem *> &playOrder() const { return chapterItems; }

    // The title shown for a playing location: its book title (when this list started it
    // from a book) followed by the file name without extension.
    QString titleFor(const QString &location) const;
    // "hh:mm:ss" of a number of seconds.
    static QString clockText(int seconds);

signals:
    void signal_changeTitle(QString title, QString position, QString length);
    void signal_currentSecond(int second);
    void startPlay(); // kept for the window's wiring; never emitted
    // The chapter started last stopped without reaching its end (a PlaybackFailure). The
    // list stays on it; emitted once per chapter started.
    void signal_playbackFailed(int failure);

public slots:
    void slotChangePlay() {}
    void PauseVideo();
    void ResetPlayVideo() {}
    void PlayVideo();
    void stopVideo();
    void SeekVideo(qint64 nMsec);
    QString GetVideoCurrentTime() { return QString(); }
    int GetVideoCurrentSeconds() { return 0; }
    QString GetVideoTotalTime() { return QString(); }
    int GetVideoTotalSeconds() { return 0; }
    QString GetVideoFileName();
    void OnVideoChanged(int newState) { videoState = newState; }
    void OnStoryTimeChange(int second);
    void OnPlayOrPause(bool isPlay);
    void itemDoubleClicked(QTreeWidgetItem *item, int column);
    void volumeChanged(int volume);

protected:
    explicit PlayListBase(const QString &objectName, QWidget *parent = nullptr);

    // The address handed to the engine for a stored chapter address, and how it is opened;
    // empty when the chapter is not playable (it is then never opened).
    virtual QString playableAddress(const QString &stored) const = 0;
    virtual int openKind() const = 0;
    // A file on this machine to play instead of a chapter's web address (a finished
    // download), or empty. stored: the address as listed; address: its playable form.
    virtual QString localCopyOf(const QString &stored, const QString &address) const
    {
        Q_UNUSED(stored)
        Q_UNUSED(address)
        return QString();
    }
    // Whether a double-clicked item also becomes the tree's current item.
    virtual bool followsPlayingItem() const { return true; }

    bool isChapterItem(const QTreeWidgetItem *item) const;
    static QString addressOf(const QTreeWidgetItem *item);
    static int indexOf(const QTreeWidgetItem *item);
    // Opens the item's address in the engine and starts it; false when the chapter is not
    // playable, which leaves the engine stopped.
    bool startItem(const QTreeWidgetItem *item) { return startAddress(addressOf(item)); }
    bool startAddress(const QString &stored);
    // The item after currentIndex in play order, or null.
    void updateNextItem();
    // Gives the items of chapterItems the indexes 0, 1, 2 ... in their order.
    void renumber();
    // Index in play order of the item whose playable address is location, or -1. A chapter
    // played from its downloaded file is found by that file as well.
    int indexOfLocation(const QString &location) const;
    // The playable address of what the engine plays: a downloaded file stands for its chapter.
    QString addressOfLocation(const QString &location) const;

    static void hostStopAllLists();
    static void hostSetPlayState(bool playing);

    virtual void positionStep();
    // A network chapter whose stream broke off after it was heard is opened once more at the
    // second last heard; false when it was reopened already (or is not a stream).
    bool reopenAfterDrop();

    QTreeWidget *treeWidget = nullptr;
    QList<QTreeWidgetItem *> chapterItems;
    int currentIndex = 0;
    QMap<QString, QString> urlTitles;
    QTimer positionTimer;
    QTreeWidgetItem *nextItem = nullptr;
    std::unique_ptr<VLCPlayer> player;
    int pausedAt = 0;
    qint64 pausedSince = -1; // PauseRewind::now() at the pause; -1: no rewind on play
    int videoState = 0;
    // Counts the chapters started, so that work begun for one chapter (the seek after a
    // pause, the resume) is not applied to another.
    int startCount = 0;
    // libvlc reports an address it cannot open as ended: only a chapter that was heard
    // playing has finished when it ends, and an end moves on once.
    bool reachedPlaying = false;
    bool endSeen = false;
    int lastHeardSecond = 0;    // the last position seen while the chapter played
    bool failureShown = false;  // signal_playbackFailed went out for this chapter
    bool reopened = false;      // the chapter is the reopening of a broken-off stream
    int reopenStart = -1;       // startCount of the reopening until its seek is done
    int reopenSecond = 0;
    int listenerVolume = -1;    // the play bar's volume; -1: not given yet (libvlc's 100)
    int boostPercent = 100;
    QString localFile;          // the downloaded file opened for localFileOf, if any
    QString localFileOf;
};
