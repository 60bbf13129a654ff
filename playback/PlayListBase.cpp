#include "PlayListBase.h"

#include "ListHost.h"
#include "PauseRewind.h"
#include "VLCPlayer.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QHeaderView>
#include <QTime>
#include <QTreeWidget>
#include <QVBoxLayout>

PlayListBase::PlayListBase(const QString &objectName, QWidget *parent)
    : QWidget(parent), player(std::make_unique<VLCPlayer>())
{
    setObjectName(objectName);
    resize(180, 520);
    treeWidget = new QTreeWidget(this);
    treeWidget->setObjectName(QStringLiteral("treeWidget"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(treeWidget);
    treeWidget->setColumnCount(1);
    treeWidget->header()->hide();
    // The tree shows the window's skin; without one (the window could not make it) the
    // style would only warn at every repaint.
    if (QFileInfo::exists(QStringLiteral("skin/curr.png")))
        treeWidget->setStyleSheet(QStringLiteral("background-image: url(skin/curr.png);"));
    connect(treeWidget, &QTreeWidget::itemDoubleClicked, this, &PlayListBase::itemDoubleClicked);

    positionTimer.setInterval(500);
    connect(&positionTimer, &QTimer::timeout, this, &PlayListBase::positionStep);
    positionTimer.start();
}

PlayListBase::~PlayListBase() = default;

QString PlayListBase::clockText(int seconds)
{
    return QTime(0, 0).addMSecs(qint64(seconds) * 1000).toString(QStringLiteral("hh:mm:ss"));
}

QString PlayListBase::addressOfLocation(const QString &location) const
{
    return !localFile.isEmpty() && location == localFile ? localFileOf : location;
}

QString PlayListBase::titleFor(const QString &played) const
{
    const QString location = addressOfLocation(played);
    const int slash = location.lastIndexOf(QLatin1Char('/'));
    const int dot = location.lastIndexOf(QLatin1Char('.'));
    const QString name = dot > slash ? location.mid(slash + 1, dot - slash - 1) : location.mid(slash + 1);
    return urlTitles.value(location) + name;
}

bool PlayListBase::isChapterItem(const QTreeWidgetItem *item) const
{
    return item && item->data(0, IndexRole).isValid();
}

QString PlayListBase::addressOf(const QTreeWidgetItem *item)
{
    return item ? item->data(0, AddressRole).toString() : QString();
}

int PlayListBase::indexOf(const QTreeWidgetItem *item)
{
    return item ? item->data(0, IndexRole).toInt() : -1;
}

bool PlayListBase::startAddress(const QString &stored)
{
    ++startCount;
    reachedPlaying = false;
    endSeen = false;
    lastHeardSecond = 0;
    failureShown = false;
    reopened = false;
    reopenStart = -1;
    const QString address = playableAddress(stored);
    if (address.isEmpty()) {
        player->stop();
        return false;
    }
    // A downloaded chapter plays from its file, with or without the service; the list still
    // knows it by its web address.
    const QString local = openKind() == VLCPlayer::NetworkLocation ? localCopyOf(stored, address) : QString();
    localFile = local;
    localFileOf = local.isEmpty() ? QString() : address;
    if (local.isEmpty())
        player->open(address, openKind());
    else
        player->open(local, VLCPlayer::LocalPath);
    player->play();
    return true;
}

void PlayListBase::updateNextItem()
{
    nextItem = chapterItems.value(currentIndex + 1, nullptr);
}

void PlayListBase::renumber()
{
    for (int i = 0; i < chapterItems.size(); ++i)
        chapterItems[i]->setData(0, IndexRole, i);
}

int PlayListBase::indexOfLocation(const QString &played) const
{
    const QString location = addressOfLocation(played);
    if (location.isEmpty())
        return -1;
    for (int i = 0; i < chapterItems.size(); ++i) {
        if (playableAddress(addressOf(chapterItems[i])) == location)
            return i;
    }
    return -1;
}

void PlayListBase::hostStopAllLists()
{
    if (ListHost *host = ListHost::instance())
        host->stopAllLists();
}

void PlayListBase::hostSetPlayState(bool playing)
{
    if (ListHost *host = ListHost::instance())
        host->setPlayState(playing);
}

void PlayListBase::itemDoubleClicked(QTreeWidgetItem *item, int)
{
    if (!isChapterItem(item))
        return;
    hostStopAllLists();
    hostSetPlayState(startItem(item));
    currentIndex = indexOf(item);
    if (followsPlayingItem())
        treeWidget->setCurrentItem(item);
    updateNextItem();
}

void PlayListBase::nextChapter()
{
    if (!nextItem)
        return;
    QTreeWidgetItem *item = nextItem;
    player->stop();
    startItem(item);
    currentIndex = indexOf(item);
    treeWidget->setCurrentItem(item);
    updateNextItem();
}

void PlayListBase::previousChapter()
{
    if (currentIndex <= 0 || currentIndex > chapterItems.size())
        return;
    player->stop();
    --currentIndex;
    hostSetPlayState(startItem(chapterItems[currentIndex]));
    updateNextItem();
}

void PlayListBase::positionStep()
{
    const int state = player->state();
    if (state == VLCPlayer::Playing)
        reachedPlaying = true;
    if (state == VLCPlayer::Error) {
        if (reachedPlaying && reopenAfterDrop())
            return;
        // libvlc gave up on the chapter: the listener hears why, the list stays on it.
        if (!failureShown) {
            failureShown = true;
            emit signal_playbackFailed(reachedPlaying || reopened ? ConnectionLost : CannotPlay);
        }
        return;
    }
    // The end of a chapter can fall between two polls (libvlc's clock moves in steps of
    // about half a second): an ended chapter moves on as well, once, and only when it was
    // heard (a chapter libvlc could not open ends without ever playing).
    if (state == VLCPlayer::Ended) {
        if (endSeen)
            return;
        endSeen = true;
        const qint64 length = player->lengthSeconds();
        // A stream that breaks off ends early; a chapter that could not be opened ends
        // without a sound. Neither moves on: the chapter and its resume point stay.
        const bool brokeOff = reachedPlaying && length > 0 && lastHeardSecond + 3 < length;
        // Once, the stream is opened again where it broke off.
        if (brokeOff && reopenAfterDrop())
            return;
        if (brokeOff || (!reachedPlaying && (length <= 0 || reopened))) {
            if (!failureShown)
                emit signal_playbackFailed(brokeOff || reopened ? ConnectionLost : CannotPlay);
            failureShown = true;
            return;
        }
        if (nextItem && (reachedPlaying || length > 0))
            nextChapter();
        return;
    }
    if (state != VLCPlayer::Playing)
        return;
    if (reopenStart == startCount) {
        // The reopened stream plays: back to where it broke off.
        reopenStart = -1;
        player->setTimeSeconds(reopenSecond);
        lastHeardSecond = reopenSecond;
        return;
    }
    const int position = player->timeSeconds();
    lastHeardSecond = position;
    const qint64 length = player->lengthSeconds();
    emit signal_currentSecond(position);
    // A length of 0 means libvlc does not know it yet; that is no end of chapter.
    if (nextItem && length > 0 && position >= length - 1) {
        nextChapter();
        return;
    }
    if (position >= 1 && position <= 4)
        emit signal_changeTitle(titleFor(player->location()), clockText(position), QString::number(length - 1));
}

bool PlayListBase::reopenAfterDrop()
{
    if (reopened || openKind() != VLCPlayer::NetworkLocation)
        return false;
    QTreeWidgetItem *item = chapterItems.value(currentIndex, nullptr);
    if (!item || playableAddress(addressOf(item)) != addressOfLocation(player->location()))
        return false;
    const int second = lastHeardSecond;
    if (!startItem(item))
        return false;
    reopened = true;
    reopenSecond = second;
    reopenStart = startCount;
    return true;
}

void PlayListBase::OnPlayOrPause(bool isPlay)
{
    const int state = player->state();
    if (isPlay && state == VLCPlayer::Paused) {
        PlayVideo();
    } else if (!isPlay && state == VLCPlayer::Playing) {
        pausedAt = player->timeSeconds();
        pausedSince = PauseRewind::now();
        player->pause();
    }
}

void PlayListBase::PauseVideo()
{
    pausedAt = player->timeSeconds();
    pausedSince = PauseRewind::now();
    player->pause();
}

void PlayListBase::PlayVideo()
{
    if (pausedAt == 0) {
        // Paused within the first second: there is no position to return to, so the
        // engine simply continues where it stands.
        if (player->state() == VLCPlayer::Paused)
            player->pause();
        return;
    }
    // A stream paused for long may have lost its connection: start it afresh and seek back.
    // The position belongs to this chapter only; one started meanwhile keeps its own.
    const int chapter = startCount;
    // The listener is taken back a little, by how long the pause was.
    const int resumeAt = pausedSince >= 0 ? PauseRewind::resumeSecond(pausedAt, PauseRewind::now() - pausedSince) : pausedAt;
    pausedSince = -1;
    positionTimer.stop();
    player->stop();
    player->play();
    // libvlc drops a seek asked for before the input runs: seek once it plays, within the
    // one second this waits (events keep being processed meanwhile).
    bool seeked = false;
    QEventLoop wait;
    QTimer poll;
    connect(&poll, &QTimer::timeout, &wait, [&] {
        if (!seeked && chapter == startCount && player->state() == VLCPlayer::Playing) {
            player->setTimeSeconds(resumeAt);
            seeked = true;
        }
    });
    poll.start(50);
    QTimer::singleShot(1000, &wait, &QEventLoop::quit);
    wait.exec();
    if (!seeked && chapter == startCount)
        player->setTimeSeconds(resumeAt);
    if (chapter == startCount)
        lastHeardSecond = resumeAt;
    pausedAt = 0;
    positionTimer.start(500);
}

void PlayListBase::stopVideo()
{
    player->stop();
}

void PlayListBase::SeekVideo(qint64 nMsec)
{
    if (nMsec >= 0) {
        player->setTimeSeconds(int(nMsec));
        lastHeardSecond = int(nMsec);
    }
}

QString PlayListBase::GetVideoFileName()
{
    return player->location();
}

void PlayListBase::OnStoryTimeChange(int second)
{
    if (player->state() == VLCPlayer::Playing) {
        player->setTimeSeconds(second);
        lastHeardSecond = second; // an end right after a seek to the end is no break
    }
}

void PlayListBase::seekTo(int second)
{
    const int state = player->state();
    if (state == VLCPlayer::Paused) {
        pausedAt = qMax(second, 1); // 0 would mean: paused with no second to return to
        pausedSince = -1;           // a place chosen while paused is played as chosen
    }
    if (state == VLCPlayer::Playing || state == VLCPlayer::Paused) {
        player->setTimeSeconds(qMax(second, 0));
        lastHeardSecond = qMax(second, 0);
    }
}

void PlayListBase::volumeChanged(int volume)
{
    listenerVolume = volume;
    applyVolume();
}

void PlayListBase::setVolumeBoost(int percent)
{
    percent = qBound(100, percent, 150);
    if (percent == boostPercent)
        return;
    boostPercent = percent;
    if (listenerVolume >= 0 || percent != 100)
        applyVolume();
}

int PlayListBase::boostedVolume() const
{
    // libvlc takes volumes above 100 as an amplification.
    return (listenerVolume >= 0 ? listenerVolume : 100) * boostPercent / 100;
}

void PlayListBase::applyVolume()
{
    player->setVolume(boostedVolume());
}
