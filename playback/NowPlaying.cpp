/*
 * Finds which of the given lists is in use by polling each list's engine state, and sends control
 * requests to that list. playingList() scans the lists in order and takes the first whose engine
 * is opening, buffering, playing or paused; it remembers that list in m_last, so once playback
 * stops the queries still describe the last list. Every chapter query goes through chapterItem(),
 * the item at the list's current play-order index. The 500 ms timer calls refresh(), which packs
 * the list, chapter, location, length and neighbour availability into one key and announces a
 * change of key or of status. The control slots call refresh() themselves, so their effect is
 * announced without waiting for the poll.
 */
#include "NowPlaying.h"

#include "BookPlayList.h"
#include "ListHost.h"
#include "VLCPlayer.h"

#include <QTreeWidget>

namespace {

// Opening and Buffering count as in use, so a chapter that is still starting keeps its list
// chosen.
bool isActive(int state)
{
    return state == VLCPlayer::Opening || state == VLCPlayer::Buffering || state == VLCPlayer::Playing ||
           state == VLCPlayer::Paused;
}

} // namespace

NowPlaying::NowPlaying(const QList<PlayListBase *> &lists, QObject *parent) : QObject(parent), m_lists(lists)
{
    m_poll.setInterval(500);
    connect(&m_poll, &QTimer::timeout, this, &NowPlaying::refresh);
    m_poll.start();
}

PlayListBase *NowPlaying::playingList() const
{
    // The first match in m_lists order wins; m_last is mutable so this const query can update it.
    for (PlayListBase *list : m_lists) {
        if (list && isActive(list->engine()->state())) {
            m_last = list;
            return list;
        }
    }
    return m_last;
}

NowPlaying::Status NowPlaying::status() const
{
    const PlayListBase *list = playingList();
    if (!list)
        return Stopped;
    switch (list->engine()->state()) {
    case VLCPlayer::Opening:
    case VLCPlayer::Buffering:
    case VLCPlayer::Playing:
        return Playing;
    case VLCPlayer::Paused:
        return Paused;
    default:
        return Stopped;
    }
}

QTreeWidgetItem *NowPlaying::chapterItem() const
{
    const PlayListBase *list = playingList();
    // QList::value gives null when the index is out of range, for example -1 or one past the end.
    return list ? list->playOrder().value(list->currentChapterIndex(), nullptr) : nullptr;
}

QString NowPlaying::chapterTitle() const
{
    if (const QTreeWidgetItem *item = chapterItem())
        return item->text(0);
    const PlayListBase *list = playingList();
    // With no chapter item the title is built from what the engine opened, through titleFor().
    return list ? list->titleFor(list->engine()->location()) : QString();
}

QString NowPlaying::bookTitle() const
{
    const QTreeWidgetItem *item = chapterItem();
    // Only a chapter under a book item has a book title; a top-level chapter gives an empty one.
    return item && item->parent() ? item->parent()->text(0) : QString();
}

QString NowPlaying::bookId() const
{
    const QTreeWidgetItem *item = chapterItem();
    return item && item->parent() ? item->parent()->data(0, PlayListBase::AddressRole).toString() : QString();
}

QString NowPlaying::coverPath() const
{
    const auto *list = qobject_cast<const BookPlayList *>(playingList());
    const QTreeWidgetItem *item = chapterItem();
    if (!list || !item || !item->parent())
        return QString();
    // The books run parallel to the book items.
    const int row = list->tree()->indexOfTopLevelItem(item->parent());
    return row >= 0 && row < list->bookList().size() ? list->bookList().at(row).coverPath : QString();
}

QString NowPlaying::location() const
{
    const PlayListBase *list = playingList();
    return list ? list->engine()->location() : QString();
}

int NowPlaying::chapterIndex() const
{
    // Gives -1 whenever there is no chapter item, even when a list has played.
    return chapterItem() ? playingList()->currentChapterIndex() : -1;
}

int NowPlaying::listIndex() const
{
    return int(m_lists.indexOf(playingList()));
}

qint64 NowPlaying::positionMs() const
{
    const PlayListBase *list = playingList();
    // A stopped list reports 0, and a negative engine time is raised to 0.
    return list && status() != Stopped ? qMax<qint64>(list->engine()->timeMs(), 0) : 0;
}

int NowPlaying::lengthSeconds() const
{
    const PlayListBase *list = playingList();
    return list ? int(qMax<qint64>(list->engine()->lengthSeconds(), 0)) : 0;
}

bool NowPlaying::canGoNext() const
{
    const PlayListBase *list = playingList();
    return list && list->nextChapterItem();
}

bool NowPlaying::canGoPrevious() const
{
    const PlayListBase *list = playingList();
    // Same range as previousChapter() accepts: the index must lie in 1 to the size of the play
    // order.
    return list && list->currentChapterIndex() > 0 && list->currentChapterIndex() <= list->playOrder().size();
}

void NowPlaying::setPlayState(bool playing)
{
    if (ListHost *host = ListHost::instance())
        host->setPlayState(playing);
}

void NowPlaying::play()
{
    PlayListBase *list = playingList();
    if (!list)
        return;
    const int state = list->engine()->state();
    // A paused chapter resumes through OnPlayOrPause(true), which reopens it and applies the pause
    // rewind.
    if (state == VLCPlayer::Paused) {
        list->OnPlayOrPause(true);
        setPlayState(true);
    } else if (!isActive(state)) {
        // Stopped or at its end: the chapter starts again as if chosen in the list.
        if (QTreeWidgetItem *item = chapterItem())
            list->itemDoubleClicked(item, 0);
    }
    refresh();
}

bool NowPlaying::pause()
{
    PlayListBase *list = playingList();
    // A chapter still opening or buffering is not paused and yields false.
    if (!list || list->engine()->state() != VLCPlayer::Playing)
        return false;
    list->OnPlayOrPause(false);
    setPlayState(false);
    refresh();
    return true;
}

void NowPlaying::playPause()
{
    if (status() == Playing)
        pause();
    else
        play();
}

void NowPlaying::stop()
{
    PlayListBase *list = playingList();
    if (!list || status() == Stopped)
        return;
    list->stopVideo();
    setPlayState(false);
    refresh();
}

void NowPlaying::next()
{
    if (PlayListBase *list = playingList())
        list->nextChapter();
    refresh();
}

void NowPlaying::previous()
{
    if (PlayListBase *list = playingList())
        list->previousChapter();
    refresh();
}

void NowPlaying::seekBy(int seconds)
{
    if (status() == Stopped)
        return;
    // Works in whole seconds: at 65.8 s, seekBy(-10) asks for 55.
    seekTo(int(positionMs() / 1000) + seconds);
}

void NowPlaying::seekTo(int second)
{
    PlayListBase *list = playingList();
    if (!list || status() == Stopped)
        return;
    const int length = lengthSeconds();
    second = qMax(second, 0);
    // The target is kept inside the chapter: with a length of 300, 400 becomes 299; with length 0
    // (unknown) only the lower bound applies.
    if (length > 0)
        second = qMin(second, length - 1);
    list->seekTo(second);
    // Announces the clamped second, in milliseconds.
    emit seeked(qint64(second) * 1000);
}

void NowPlaying::setVolume(int volume)
{
    // Each list's engine gets the bounded value; volumeRequested tells the window's slider before
    // volumeChanged is announced.
    m_volume = qBound(0, volume, 100);
    for (PlayListBase *list : m_lists)
        list->volumeChanged(m_volume);
    emit volumeRequested(m_volume);
    emit volumeChanged(m_volume);
}

void NowPlaying::noteVolume(int volume)
{
    // The lists already have this value, so nothing is pushed to them, and only a real change is
    // announced.
    if (volume == m_volume)
        return;
    m_volume = volume;
    emit volumeChanged(volume);
}

void NowPlaying::refresh()
{
    const Status now = status();
    // A chapter is the list, its place in the play order and what the engine opened; its
    // length and the neighbours go with it, as they become known or change.
    const QString track = QStringLiteral("%1|%2|%3|%4|%5%6")
                              .arg(listIndex())
                              .arg(chapterIndex())
                              .arg(location())
                              .arg(lengthSeconds())
                              .arg(canGoPrevious())
                              .arg(canGoNext());
    // Any changed field, such as a length that goes from 0 to known, gives a new key and one
    // trackChanged.
    if (track != m_lastTrack) {
        m_lastTrack = track;
        emit trackChanged();
    }
    if (now != m_lastStatus) {
        m_lastStatus = now;
        emit statusChanged(now);
    }
}
