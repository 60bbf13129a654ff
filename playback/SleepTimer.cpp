#include "SleepTimer.h"

#include "NowPlaying.h"
#include "PlayListBase.h"
#include "VLCPlayer.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

namespace {

// Often enough to catch the last seconds of a chapter at double speed before the list
// moves on to the next one (it does so one second before the end).
constexpr int kTickMs = 250;
// A chapter left within this many seconds of its end ran out (rather than being left by
// the listener).
constexpr int kRanOutSeconds = 4;

} // namespace

SleepTimer::SleepTimer(NowPlaying *nowPlaying, QObject *parent) : QObject(parent), m_nowPlaying(nowPlaying)
{
    m_timer.setInterval(kTickMs);
    connect(&m_timer, &QTimer::timeout, this, &SleepTimer::tick);
    connect(nowPlaying, &NowPlaying::statusChanged, this, [this](NowPlaying::Status status) { statusChanged(status); });
}

qint64 SleepTimer::now() const
{
    if (m_clock)
        return m_clock();
    static QElapsedTimer monotonic;
    if (!monotonic.isValid())
        monotonic.start();
    return monotonic.elapsed();
}

void SleepTimer::statusChanged(int status)
{
    if (status != NowPlaying::Playing || m_mode != Off || m_firedAt < 0)
        return;
    const bool recent = now() - m_firedAt <= rearmMs;
    const Mode mode = m_firedMode;
    m_firedAt = -1;
    if (!recent)
        return;
    // A countdown starts over; the end of a chapter is not armed again, as the chapter it
    // stopped at would end again within seconds and the listener asked to hear on.
    if (mode == Countdown)
        startMinutes(m_firedMinutes);
}

void SleepTimer::fadeFor(qint64 remainingMs)
{
    PlayListBase *list = m_nowPlaying->playingList();
    if (!list)
        return;
    if (remainingMs >= fadeMs) {
        if (m_faded)
            restoreVolume();
        return;
    }
    m_faded = true;
    list->engine()->setVolume(int(list->boostedVolume() * qMax<qint64>(remainingMs, 0) / fadeMs));
}

void SleepTimer::restoreVolume()
{
    if (!m_faded)
        return;
    m_faded = false;
    if (PlayListBase *list = m_nowPlaying->playingList())
        list->applyVolume();
}

void SleepTimer::setMode(Mode mode)
{
    m_mode = mode;
    m_chapter.clear();
    m_lastSecond = 0;
    m_lastLength = 0;
    restoreVolume();
    if (mode == Off) {
        m_timer.stop();
        m_remainingMs = 0;
    } else {
        m_sinceTick.start();
        m_timer.start();
    }
    emit modeChanged(mode);
}

void SleepTimer::startMinutes(int minutes)
{
    m_remainingMs = qint64(minutes) * 60 * 1000;
    m_minutes = minutes;
    m_firedAt = -1;
    setMode(minutes > 0 ? Countdown : Off);
}

void SleepTimer::startAtChapterEnd()
{
    m_firedAt = -1;
    setMode(ChapterEnd);
}

void SleepTimer::cancel()
{
    m_firedAt = -1; // turned off by the listener: play does not start it again
    if (m_mode != Off)
        setMode(Off);
}

void SleepTimer::tick()
{
    step(m_sinceTick.restart());
}

void SleepTimer::step(qint64 elapsedMs)
{
    if (m_mode == Countdown) {
        m_remainingMs = qMax<qint64>(m_remainingMs - elapsedMs, 0);
        if (m_remainingMs == 0)
            fire();
        else
            fadeFor(m_remainingMs);
        return;
    }
    if (m_mode != ChapterEnd || m_nowPlaying->status() != NowPlaying::Playing)
        return;
    const QString chapter = QStringLiteral("%1|%2|%3")
                                .arg(m_nowPlaying->listIndex())
                                .arg(m_nowPlaying->chapterIndex())
                                .arg(m_nowPlaying->location());
    if (m_chapter.isEmpty())
        m_chapter = chapter;
    if (chapter != m_chapter) {
        // The list went on to the next chapter before this saw the end: stop there. One
        // the listener chose instead is now the chapter whose end counts.
        if (m_lastLength > 0 && m_lastSecond >= m_lastLength - kRanOutSeconds) {
            fire();
            return;
        }
        m_chapter = chapter;
    }
    const int second = int(m_nowPlaying->positionMs() / 1000);
    const int length = m_nowPlaying->lengthSeconds();
    if (length > 0 && second >= length - 2) {
        fire();
        return;
    }
    if (length > 0)
        fadeFor((qint64(length - 2) * 1000) - m_nowPlaying->positionMs());
    m_lastSecond = second;
    m_lastLength = length;
}

void SleepTimer::fire()
{
    // Nothing plays: nothing to stop. A chapter still starting is paused once it plays.
    const bool playing = m_nowPlaying->status() != NowPlaying::Stopped;
    if (playing && !m_nowPlaying->pause() &&
        m_nowPlaying->status() == NowPlaying::Playing)
        return;
    const Mode firedMode = m_mode;
    setMode(Off); // gives the volume back, the chapter being paused
    m_firedMode = firedMode;
    m_firedMinutes = m_minutes;
    m_firedAt = playing ? now() : -1;
    emit fired();
}

QMenu *SleepTimer::createMenu(QWidget *parent)
{
    auto *menu = new QMenu(QStringLiteral("定时停止"), parent);
    auto *group = new QActionGroup(menu);
    group->setExclusive(true);
    const auto add = [&](const QString &text, Mode mode, auto start) {
        QAction *action = menu->addAction(text);
        action->setCheckable(true);
        action->setData(int(mode));
        group->addAction(action);
        connect(action, &QAction::triggered, this, start);
        return action;
    };
    for (int minutes : {15, 30, 60})
        add(QString::number(minutes) + QStringLiteral("分钟"), Countdown, [this, minutes] { startMinutes(minutes); });
    add(QStringLiteral("本集结束"), ChapterEnd, [this] { startAtChapterEnd(); });
    add(QStringLiteral("关闭"), Off, [this] { cancel(); })->setChecked(true);
    // Turned off (by itself when due, or from elsewhere): the menu shows it.
    connect(this, &SleepTimer::modeChanged, menu, [group](Mode mode) {
        if (mode == Off)
            group->actions().constLast()->setChecked(true);
    });
    return menu;
}
