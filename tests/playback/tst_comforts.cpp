/*
 * Drives real lists on a silent audio engine to test playback speed, the sleep timer, rewind after
 * a pause and NowPlaying. initTestCase makes a 5 s and a 60 s MP3 and serves the long one over a
 * local HTTP fixture for history lists. init clears ZRRecord, ZRDownload and the speed settings
 * file and registers a fresh RecordingHost, so each test starts with no history, no local files
 * and no kept speed. Timers are driven through step() and injected clocks wherever possible, and
 * real waits are left to the engine.
 */
#include "HistoryFile.h"
#include "HttpFixture.h"
#include "ListHistory.h"
#include "ListLocal.h"
#include "NowPlaying.h"
#include "PauseRewind.h"
#include "PlaybackSpeed.h"
#include "RecordingHost.h"
#include "SleepTimer.h"
#include "TestAudio.h"
#include "TestBooks.h"
#include "VLCPlayer.h"

#include <QElapsedTimer>
#include <QMenu>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

// Playback speed, the sleep timer and what plays across the lists.
class TestComforts : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void keptSpeed_data();
    void keptSpeed();
    void speedSurvivesRestartAndPlaysTheNextChapter();
    void nowPlayingFollowsTheListThatPlays();
    void countdownPausesAndTheHistoryKeepsTheSecond();
    void chapterEndPausesBeforeTheNextChapter();
    void chapterChosenByTheListenerIsWatchedInstead();
    void sleepFadesOutAndPlayRearms();
    void speedAndBoostKeptPerBook();
    void rewindAfterPause_data();
    void rewindAfterPause();

private:
    // A local list over ZRDownload holding the files named (seconds each), in that order.
    std::unique_ptr<ListLocal> localList(const QList<int> &seconds);
    // Polls up to 10 s for the Playing state, then checks the chapter index once, so the index
    // must already be right when playing starts.
    static void waitPlaying(PlayListBase &list, int index);

    // Holds the generated MP3s for the whole test case; ZRRecord, ZRDownload and skin are made
    // relative to the working directory instead.
    QTemporaryDir dir;
    std::unique_ptr<HttpFixture> http;
    std::unique_ptr<RecordingHost> host;
    QMap<int, QString> mp3; // seconds -> a file of that length
};

void TestComforts::initTestCase()
{
    // Must come before any list is created, because every list here gets its engine from it.
    TestAudio::useSilentEngine();
    QVERIFY(dir.isValid());
    QDir().mkpath(QStringLiteral("skin"));
    QVERIFY(QImage(4, 4, QImage::Format_ARGB32).save(QStringLiteral("skin/curr.png")));
    // Only 5 and 60 second files exist. localList looks lengths up with mp3.value, which gives an
    // empty path for any other length, so the copy fails.
    for (int seconds : {5, 60}) {
        mp3[seconds] = dir.filePath(QStringLiteral("tone%1.mp3").arg(seconds));
        QVERIFY(TestAudio::makeMp3(mp3[seconds], seconds));
    }
    http = std::make_unique<HttpFixture>();
    HttpFixture::Reply reply;
    reply.contentType = "audio/mpeg";
    reply.body = TestAudio::readAll(mp3[60]);
    // Every history chapter in these tests points at this route, which serves the 60 s file as
    // audio/mpeg.
    http->route("/long.mp3", reply);
}

void TestComforts::init()
{
    // Removing both folders and the settings file gives each test no history, no downloads and no
    // kept speed.
    QDir(QStringLiteral("ZRRecord")).removeRecursively();
    QDir(QStringLiteral("ZRDownload")).removeRecursively();
    QFile::remove(PlaybackSpeed::settingsPath());
    // A new recorder for each test, so the counters and lists it keeps start empty.
    host = std::make_unique<RecordingHost>();
}

void TestComforts::cleanup()
{
    // Destroying the host also clears the ListHost instance before the next init.
    host.reset();
}

std::unique_ptr<ListLocal> TestComforts::localList(const QList<int> &seconds)
{
    // Files are named by position in the argument, for example {5, 60} gives 0.mp3 of 5 s and
    // 1.mp3 of 60 s.
    for (int i = 0; i < seconds.size(); ++i) {
        const QString path = QStringLiteral("ZRDownload/%1.mp3").arg(i);
        QDir().mkpath(QStringLiteral("ZRDownload"));
        QFile::copy(mp3.value(seconds[i]), path);
    }
    // The list is created only after the files are copied.
    return std::make_unique<ListLocal>();
}

void TestComforts::waitPlaying(PlayListBase &list, int index)
{
    QTRY_COMPARE_WITH_TIMEOUT(list.engine()->state(), int(VLCPlayer::Playing), 10000);
    QCOMPARE(list.currentChapterIndex(), index);
}

void TestComforts::keptSpeed_data()
{
    QTest::addColumn<QVariant>("kept");
    QTest::addColumn<double>("expected");
    // Only 1.5 is kept. Text, a rate beyond the fastest and zero all fall back to normal speed.
    QTest::newRow("none") << QVariant() << 1.0;
    QTest::newRow("one and a half") << QVariant(1.5) << 1.5;
    QTest::newRow("damaged") << QVariant(QStringLiteral("fast")) << 1.0;
    QTest::newRow("beyond the fastest") << QVariant(8.0) << 1.0;
    QTest::newRow("stopped") << QVariant(0.0) << 1.0;
}

void TestComforts::keptSpeed()
{
    QFETCH(QVariant, kept);
    QFETCH(double, expected);
    // The row with an invalid QVariant writes nothing, so the settings file has no rate at all.
    if (kept.isValid())
        QSettings(PlaybackSpeed::settingsPath(), QSettings::IniFormat).setValue(QStringLiteral("playback/rate"), kept);
    auto list = localList({});
    // The rate read at construction is also applied to each list's engine, as the next check
    // shows.
    PlaybackSpeed speed({list.get()});
    QCOMPARE(speed.rate(), expected);
    QCOMPARE(list->engine()->rate(), float(expected));
    // Asked for more than the fastest or less than the slowest: the nearest one.
    speed.setRate(9.0);
    QCOMPARE(speed.rate(), PlaybackSpeed::maximum);
    speed.setRate(0.1);
    QCOMPARE(speed.rate(), PlaybackSpeed::minimum);
}

void TestComforts::speedSurvivesRestartAndPlaysTheNextChapter()
{
    {
        auto first = localList({});
        PlaybackSpeed speed({first.get()});
        QMenu *menu = speed.createMenu(nullptr);
        const QList<QAction *> actions = menu->actions();
        // One action per choice. Index 1 is normal speed and index 4 is 2.0; the menu has no
        // parent and is deleted by hand.
        QCOMPARE(actions.size(), PlaybackSpeed::choices().size());
        QCOMPARE(actions.at(4)->text(), QStringLiteral("2.0倍"));
        QVERIFY(actions.at(1)->isChecked()); // normal speed
        // Triggering the action sets the rate and moves the check mark, and the 2.0 kept in the
        // settings file is what the next block reads.
        actions.at(4)->trigger();
        QCOMPARE(speed.rate(), 2.0);
        QVERIFY(actions.at(4)->isChecked() && !actions.at(1)->isChecked());
        delete menu;
    }
    // The next start: the list's engines are given the speed kept, chapter after chapter.
    auto list = localList({5, 60});
    auto *other = new ListLocal; // a second list has its own engine
    PlaybackSpeed speed({list.get(), other});
    // The kept rate reaches every list given, not only the one that will play.
    QCOMPARE(other->engine()->rate(), 2.0f);
    delete other;
    list->itemDoubleClicked(list->playOrder().at(0), 0);
    waitPlaying(*list, 0);
    // The five-second chapter ends and the next one starts by itself.
    QTRY_COMPARE_WITH_TIMEOUT(list->currentChapterIndex(), 1, 15000);
    waitPlaying(*list, 1);
    QTRY_VERIFY_WITH_TIMEOUT(list->engine()->timeMs() > 0, 5000);
    const qint64 start = list->engine()->timeMs();
    QElapsedTimer clock;
    clock.start();
    QTest::qWait(3000);
    // The ratio is media time gained over wall time. At 2.0, about 6000 ms of media in 3000 ms
    // gives about 2, well above the 1.3 threshold.
    const double heard = double(list->engine()->timeMs() - start) / double(clock.elapsed());
    // At normal speed this stays at or below 1; the margin absorbs a busy machine.
    QVERIFY2(heard > 1.3, qPrintable(QString::number(heard)));
}

void TestComforts::nowPlayingFollowsTheListThatPlays()
{
    auto local = localList({60, 60});
    ListHistory history;
    // NowPlaying watches both lists; until one plays it reports no list and the Stopped status.
    NowPlaying now({&history, local.get()});
    QSignalSpy tracks(&now, &NowPlaying::trackChanged);
    QSignalSpy statuses(&now, &NowPlaying::statusChanged);
    QCOMPARE(now.playingList(), nullptr);
    QCOMPARE(now.status(), NowPlaying::Stopped);
    now.playPause(); // nothing plays: nothing happens
    QCOMPARE(now.status(), NowPlaying::Stopped);

    // Adding a book of two chapters, both at the served long file, starts chapter 0 of the history
    // list.
    history.OnAddPlayList(QStringLiteral("书"), QString(),
                          TestBooks::book(QStringLiteral("书"), QStringLiteral("7"),
                                          {QStringLiteral("第一回,") + http->baseUrl() + QStringLiteral("/long.mp3"),
                                           QStringLiteral("第二回,") + http->baseUrl() + QStringLiteral("/long.mp3")}));
    waitPlaying(history, 0);
    now.refresh();
    QCOMPARE(now.playingList(), &history);
    QCOMPARE(now.chapterTitle(), QStringLiteral("第一回"));
    QCOMPARE(now.bookTitle(), QStringLiteral("书"));
    QCOMPARE(now.listIndex(), 0);
    QVERIFY(now.canGoNext() && !now.canGoPrevious());
    // Exactly one status change so far, from Stopped to Playing.
    QCOMPARE(statuses.size(), 1);

    // The local list starts a file: it is the one that plays now, whichever list is shown.
    local->itemDoubleClicked(local->playOrder().at(1), 0);
    // The test stops the history list by hand because no window does it here.
    history.stopVideo(); // what the window does for the list starting
    waitPlaying(*local, 1);
    now.refresh();
    QCOMPARE(now.playingList(), local.get());
    // A local file has its file name as chapter title and no book title.
    QCOMPARE(now.chapterTitle(), QStringLiteral("1.mp3"));
    QCOMPARE(now.bookTitle(), QString());
    // At index 1 of two there is no next chapter, only a previous one.
    QVERIFY(!now.canGoNext() && now.canGoPrevious());
    QVERIFY(tracks.size() >= 2);

    now.previous();
    waitPlaying(*local, 0);
    // Going back moves within the local list and does not start the history list again.
    QCOMPARE(history.engine()->state() == VLCPlayer::Playing, false);

    now.seekTo(30);
    QTRY_VERIFY_WITH_TIMEOUT(local->engine()->timeSeconds() >= 30, 5000);
    now.seekBy(-15);
    QTRY_VERIFY_WITH_TIMEOUT(local->engine()->timeSeconds() < 25, 5000);
    // A seek to 30 then back by 15 lands near 15; the bounds of 14 and 25 allow for playback
    // moving on while the engine catches up.
    QVERIFY(local->engine()->timeSeconds() >= 14);

    now.playPause();
    QTRY_COMPARE_WITH_TIMEOUT(now.status(), NowPlaying::Paused, 5000);
    // The pause reaches the host as setPlayState(false).
    QCOMPARE(host->playStates.constLast(), false);
    // A seek while paused is where the chapter goes on from.
    now.seekTo(40);
    // Play must resume at 40, the second sought while paused, not where the pause came.
    now.playPause();
    QTRY_VERIFY_WITH_TIMEOUT(local->engine()->state() == VLCPlayer::Playing && local->engine()->timeSeconds() >= 40,
                             8000);
    QCOMPARE(host->playStates.constLast(), true);

    now.stop();
    QTRY_COMPARE_WITH_TIMEOUT(now.status(), NowPlaying::Stopped, 5000);
    // After stop, NowPlaying still holds the local list, so play() below has a list to restart.
    QCOMPARE(now.playingList(), local.get()); // still the one that played last
    now.play(); // starts its chapter again
    waitPlaying(*local, 0);
}

void TestComforts::countdownPausesAndTheHistoryKeepsTheSecond()
{
    auto history = std::make_unique<ListHistory>();
    NowPlaying now({history.get()});
    SleepTimer timer(&now);
    QSignalSpy fired(&timer, &SleepTimer::fired);
    QMenu *menu = timer.createMenu(nullptr);
    QStringList texts;
    for (const QAction *action : menu->actions())
        texts << action->text();
    // Five actions in this order: 15, 30 and 60 minutes, end of chapter, and off.
    QCOMPARE(texts, QStringList({QStringLiteral("15分钟"), QStringLiteral("30分钟"), QStringLiteral("60分钟"),
                                 QStringLiteral("本集结束"), QStringLiteral("关闭")}));

    history->OnAddPlayList(QStringLiteral("书"), QString(),
                           TestBooks::book(QStringLiteral("书"), QStringLiteral("7"),
                                           {QStringLiteral("第一回,") + http->baseUrl() + QStringLiteral("/long.mp3")}));
    waitPlaying(*history, 0);
    // Moving to 20 s before arming means the second kept later cannot be the start of the chapter.
    history->seekTo(20);
    QTRY_VERIFY_WITH_TIMEOUT(history->engine()->timeSeconds() >= 21, 5000);

    menu->actions().at(0)->trigger(); // 15 minutes
    QCOMPARE(timer.mode(), SleepTimer::Countdown);
    // step advances the timer without a real wait; at 14 of 15 minutes it has not fired and
    // playback goes on.
    timer.step(14 * 60 * 1000);
    QCOMPARE(history->engine()->state(), int(VLCPlayer::Playing));
    QCOMPARE(fired.size(), 0);
    history->saveTick();
    // The second reached before the timer fires; the kept position must be within one second of
    // it.
    const int reached = history->engine()->timeSeconds();
    // The last minute completes the 15, so the timer fires once, returns to Off and checks the off
    // action at index 4.
    timer.step(60 * 1000);
    QCOMPARE(fired.size(), 1);
    QCOMPARE(timer.mode(), SleepTimer::Off);
    QVERIFY(menu->actions().at(4)->isChecked());
    QTRY_COMPARE_WITH_TIMEOUT(history->engine()->state(), int(VLCPlayer::Paused), 5000);
    QCOMPARE(host->playStates.constLast(), false);

    // Paused, the list keeps the second reached in its file, and the next start resumes there.
    history->saveTick();
    QTest::qWait(1500);
    // Destroying the list before reading the file means load sees what the list left on disk.
    history.reset();
    HistoryFile::Contents contents;
    QVERIFY(HistoryFile::load(HistoryFile::defaultPath(), &contents));
    QCOMPARE(contents.current.url, http->baseUrl() + QStringLiteral("/long.mp3"));
    QVERIFY2(qAbs(contents.current.second - reached) <= 1, qPrintable(QString::number(contents.current.second)));
    delete menu;
}

void TestComforts::chapterEndPausesBeforeTheNextChapter()
{
    auto list = localList({5, 60});
    NowPlaying now({list.get()});
    SleepTimer timer(&now);
    QSignalSpy fired(&timer, &SleepTimer::fired);
    // Armed before play starts, so the end of the 5 s chapter pauses playback instead of moving
    // on.
    timer.startAtChapterEnd();
    list->itemDoubleClicked(list->playOrder().at(0), 0);
    QVERIFY(fired.wait(15000));
    // The pause reaches the engine on its own thread.
    QTRY_COMPARE_WITH_TIMEOUT(list->engine()->state(), int(VLCPlayer::Paused), 5000);
    QCOMPARE(list->currentChapterIndex(), 0);
    // At least 3 s were heard, so the pause came near the chapter's end and not at its start.
    QVERIFY(list->engine()->timeSeconds() >= 3);
    // Played again, the chapter ends and the next one follows as usual.
    now.play();
    QTRY_COMPARE_WITH_TIMEOUT(list->currentChapterIndex(), 1, 10000);
    waitPlaying(*list, 1);
    // The timer turns itself off after firing, so the next chapter end does not pause again.
    QCOMPARE(timer.mode(), SleepTimer::Off);
}

void TestComforts::chapterChosenByTheListenerIsWatchedInstead()
{
    // Lengths {60, 5, 60} make chapter 1 the short one.
    auto list = localList({60, 5, 60});
    NowPlaying now({list.get()});
    SleepTimer timer(&now);
    QSignalSpy fired(&timer, &SleepTimer::fired);
    list->itemDoubleClicked(list->playOrder().at(0), 0);
    waitPlaying(*list, 0);
    timer.startAtChapterEnd();
    timer.step(250);
    // Halfway through, the listener goes on to the short chapter: its end is the one.
    list->nextChapter();
    waitPlaying(*list, 1);
    timer.step(250);
    // Moving to another chapter did not fire the timer; it waits for the new chapter's end.
    QCOMPARE(fired.size(), 0);
    QVERIFY(fired.wait(15000));
    QCOMPARE(list->currentChapterIndex(), 1);
    // The pause reaches the engine on its own thread.
    QTRY_COMPARE_WITH_TIMEOUT(list->engine()->state(), int(VLCPlayer::Paused), 5000);
}

void TestComforts::sleepFadesOutAndPlayRearms()
{
    auto list = localList({60});
    NowPlaying now({list.get()});
    now.setVolume(80);
    SleepTimer timer(&now);
    qint64 clock = 0;
    // The timer's time comes from this variable, which only the test moves, so the rearm window is
    // checked without real waiting.
    timer.setClock([&clock] { return clock; });
    QSignalSpy fired(&timer, &SleepTimer::fired);
    list->itemDoubleClicked(list->playOrder()[0], 0);
    waitPlaying(*list, 0);
    now.refresh();

    timer.startMinutes(1);
    // The fade is the set volume times the remaining time over 10 s. For example, 9 s left gives
    // 80 × 9 / 10 = 72, 5 s left gives 40, and 0.25 s left gives 2.
    timer.step(49 * 1000);
    QCOMPARE(list->engine()->volume(), 80); // not yet within the last 10 s
    timer.step(1000);
    QCOMPARE(list->engine()->volume(), 80); // 10 s left: the fade starts from here
    timer.step(1000);
    QCOMPARE(list->engine()->volume(), 72);
    timer.step(4000);
    QCOMPARE(list->engine()->volume(), 40);
    timer.step(4750);
    QCOMPARE(list->engine()->volume(), 2);
    timer.step(250);
    QCOMPARE(fired.size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(list->engine()->state(), int(VLCPlayer::Paused), 5000);
    // After firing, the volume is put back, so the next play is not silent.
    QCOMPARE(list->engine()->volume(), 80); // back for the next play
    now.refresh();

    // Play within 5 minutes: the same timer again, a full minute.
    clock += SleepTimer::rearmMs - 1000;
    now.play();
    QTRY_COMPARE_WITH_TIMEOUT(list->engine()->state(), int(VLCPlayer::Playing), 5000);
    now.refresh();
    QCOMPARE(timer.mode(), SleepTimer::Countdown);
    QCOMPARE(timer.remainingMs(), qint64(60 * 1000));

    // Paused again by it, then played after more than 5 minutes: it stays off.
    timer.step(60 * 1000);
    QCOMPARE(fired.size(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(list->engine()->state(), int(VLCPlayer::Paused), 5000);
    now.refresh();
    // One second beyond the window, so play leaves the timer off and the volume unchanged.
    clock += SleepTimer::rearmMs + 1000;
    now.play();
    QTRY_COMPARE_WITH_TIMEOUT(list->engine()->state(), int(VLCPlayer::Playing), 5000);
    now.refresh();
    QCOMPARE(timer.mode(), SleepTimer::Off);
    QCOMPARE(list->engine()->volume(), 80);
}

void TestComforts::speedAndBoostKeptPerBook()
{
    auto list = localList({});
    // The list volume of 60 is the base the boost scales.
    list->volumeChanged(60);
    {
        PlaybackSpeed speed({list.get()});
        QSignalSpy rates(&speed, &PlaybackSpeed::rateChanged);
        // With no book chosen, setRate changes the default, which a book with nothing kept then
        // takes.
        speed.setRate(1.25); // no book: the default
        speed.useBook(QStringLiteral("7"));
        QCOMPARE(speed.rate(), 1.25);
        speed.setRate(1.5);
        // A boost of 150 gives 60 × 150 / 100 = 90.
        speed.setBoost(150);
        QCOMPARE(list->engine()->volume(), 90);
        speed.setBoost(400);
        QCOMPARE(speed.boost(), 150);
        // Book 8 has nothing kept, so it gets the default rate and no boost, and the volume
        // returns to 60.
        speed.useBook(QStringLiteral("8")); // another book: the default, no boost
        QCOMPARE(speed.rate(), 1.25);
        QCOMPARE(list->engine()->rate(), 1.25f);
        QCOMPARE(list->engine()->volume(), 60);
        // Three changes: 1.0 to 1.25, then 1.25 to 1.5, then back to 1.25 for book 8. Choosing
        // book 7 at the same 1.25 added none.
        QCOMPARE(rates.size(), 3);
        QCOMPARE(speed.defaultRate(), 1.25);
    }
    // After a restart each book has its own again.
    PlaybackSpeed speed({list.get()});
    QCOMPARE(speed.rate(), 1.25);
    speed.useBook(QStringLiteral("7"));
    QCOMPARE(speed.rate(), 1.5);
    QCOMPARE(speed.boost(), 150);
    QCOMPARE(list->engine()->volume(), 90);
    // An empty id goes back to the default rate and drops the boost.
    speed.useBook(QString());
    QCOMPARE(speed.rate(), 1.25);
    QCOMPARE(list->engine()->volume(), 60);
}

void TestComforts::rewindAfterPause_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("pausedAt");
    QTest::addColumn<qint64>("pauseMs");
    QTest::addColumn<int>("restartsAt");
    const qint64 minute = 60 * 1000;
    // Worked rows: a pause under a minute rewinds 2 s (30 to 28), a minute up to an hour rewinds
    // 10 s (30 to 20), and an hour or more rewinds 30 s (40 to 10). The result never goes below 0
    // (12 and 1 both give 0), and when switched off there is no rewind.
    QTest::newRow("10 s") << true << 30 << qint64(10 * 1000) << 28;
    QTest::newRow("just under a minute") << true << 30 << minute - 1 << 28;
    QTest::newRow("a minute") << true << 30 << minute << 20;
    QTest::newRow("just under an hour") << true << 30 << 60 * minute - 1 << 20;
    QTest::newRow("an hour") << true << 40 << 60 * minute << 10;
    QTest::newRow("a day, near the start") << true << 12 << 24 * 60 * minute << 0;
    QTest::newRow("paused at 1 s") << true << 1 << qint64(5000) << 0;
    QTest::newRow("switched off") << false << 30 << 60 * minute << 30;
}

void TestComforts::rewindAfterPause()
{
    QFETCH(bool, enabled);
    QFETCH(int, pausedAt);
    QFETCH(qint64, pauseMs);
    QFETCH(int, restartsAt);
    // The clock is injected and starts at 1000, so the pause length is exactly pauseMs whatever
    // real time passes.
    qint64 now = 1000;
    PauseRewind::setClock([&now] { return now; });
    // The enabled flag and the clock are global, so both are put back at the end for the other
    // rows and tests.
    const bool wasEnabled = PauseRewind::isEnabled();
    PauseRewind::setEnabled(enabled);
    auto list = localList({60});
    list->itemDoubleClicked(list->playOrder()[0], 0);
    waitPlaying(*list, 0);
    list->seekTo(pausedAt);
    QTRY_VERIFY_WITH_TIMEOUT(list->engine()->timeSeconds() >= pausedAt, 5000);
    list->OnPlayOrPause(false);
    QTRY_COMPARE_WITH_TIMEOUT(list->engine()->state(), int(VLCPlayer::Paused), 5000);
    now += pauseMs;
    list->OnPlayOrPause(true);
    // The state is checked at once, without polling, so playing must start within this call.
    QCOMPARE(list->engine()->state(), int(VLCPlayer::Playing));
    const int at = list->engine()->timeSeconds();
    // The pause came within a second of pausedAt, and play runs for the second it waits.
    QVERIFY2(at >= restartsAt && at <= restartsAt + 2, qPrintable(QString::number(at)));
    PauseRewind::setClock({});
    PauseRewind::setEnabled(wasEnabled);
}

QTEST_MAIN(TestComforts)
#include "tst_comforts.moc"
