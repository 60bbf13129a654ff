/*
 * Tests the player's MPRIS service end to end. Each test builds a fresh ListLocal over three
 * generated chapters, a NowPlaying and a PlaybackSpeed over that list, and an MprisService
 * registered on the session bus. It then runs playerctl or gdbus as separate processes and checks
 * both the engine's state and what those clients read back. The service answers on the test's own
 * thread, so every client call goes through run, which keeps the event loop turning until the
 * client exits. init creates these objects and cleanup tears them down in reverse order, so the
 * service is always destroyed before the objects it was given.
 */
#include "DownImageHttp.h"
#include "HttpFixture.h"
#include "ListFavorite.h"
#include "ListLocal.h"
#include "MprisService.h"
#include "NowPlaying.h"
#include "PlaybackSpeed.h"
#include "TestAudio.h"
#include "VLCPlayer.h"

#include <QDBusConnection>
#include <QProcess>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QWidget>
#include <QtTest>

// The player on the desktop's media controls, driven and read from outside by the desktop's
// own clients (playerctl and gdbus) over a private session bus.
class TestMpris : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void nothingPlaying();
    void controlsFromOutside_data();
    void controlsFromOutside();
    void metadataAndChangesReadBack();
    void speedAndVolumeFromOutside();
    void raiseAndLinks();
    void bookAndCachedCover();

private:
    // Runs a client to its end while the player answers; its standard output, trimmed.
    static QString run(const QString &program, const QStringList &args);
    // Limits playerctl to the player named aurelo, so each command reaches this test's service and
    // no other player on the bus.
    static QString playerctl(const QStringList &args) { return run(QStringLiteral("playerctl"), QStringList{QStringLiteral("-p"), QStringLiteral("aurelo")} + args); }
    // Reads one property of the Player interface with a raw Properties.Get call; the result is
    // gdbus's variant text, so a true boolean comes back as (<true>,) and a double as (<1.5>,).
    static QString getProperty(const QString &name);
    // Starts the chapter at index in playOrder, waits until the engine plays and refreshes
    // NowPlaying, so the service reports that chapter.
    void startChapter(int index);

    // Window given to the service; raiseAndLinks hides it and expects Raise to show it again.
    QWidget window;
    std::unique_ptr<ListLocal> list;
    std::unique_ptr<NowPlaying> now;
    std::unique_ptr<PlaybackSpeed> speed;
    std::unique_ptr<MprisService> service;
    // Every link the service passes to its callback, cleared in init so each test sees only its
    // own.
    QStringList links;
};

QString TestMpris::run(const QString &program, const QStringList &args)
{
    QProcess process;
    process.start(program, args);
    // A client that cannot be launched yields a marker text instead of empty output, so a
    // comparison against real output fails visibly.
    if (!process.waitForStarted(5000))
        return QStringLiteral("<not started>");
    // The player answers on this thread: keep its event loop running meanwhile.
    QElapsedTimer clock;
    clock.start();
    // Polls in 20 ms steps for at most 15 s; whatever the client wrote by then is returned, even
    // if it has not ended.
    while (process.state() != QProcess::NotRunning && clock.elapsed() < 15000)
        QTest::qWait(20);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QString TestMpris::getProperty(const QString &name)
{
    return run(QStringLiteral("gdbus"),
               {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"), MprisService::serviceName(),
                QStringLiteral("--object-path"), MprisService::objectPath(), QStringLiteral("--method"),
                QStringLiteral("org.freedesktop.DBus.Properties.Get"), QStringLiteral("org.mpris.MediaPlayer2.Player"),
                name});
}

void TestMpris::initTestCase()
{
    // Every test needs the session bus; the message names the launcher the tests are meant to run
    // under.
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "runs under dbus-run-session");
    TestAudio::useSilentEngine();
    // Three 60-second files become the list's chapters; the length of 60 s later reads back as
    // mpris:length 60000000 microseconds.
    for (int i = 0; i < 3; ++i)
        QVERIFY(TestAudio::makeMp3(QStringLiteral("ZRDownload/第%1回.mp3").arg(i + 1), 60));
}

void TestMpris::init()
{
    // Removing the saved speed makes each test start from the default rate instead of one stored
    // earlier, such as the 1.5 that speedAndVolumeFromOutside keeps.
    QFile::remove(PlaybackSpeed::settingsPath());
    list = std::make_unique<ListLocal>();
    // Guards the fixture: the list must find exactly the three generated files, or chapter indexes
    // in the tests would be wrong.
    QCOMPARE(list->playOrder().size(), 3);
    now = std::make_unique<NowPlaying>(QList<PlayListBase *>{list.get()});
    speed = std::make_unique<PlaybackSpeed>(QList<PlayListBase *>{list.get()});
    links.clear();
    // The callback records each link the service lets through, so a test can check which links
    // were passed on and which were turned away.
    service = std::make_unique<MprisService>(&window, now.get(), speed.get(),
                                             [this](const QString &link) { links << link; });
    QVERIFY(service->isRegistered());
    QCOMPARE(service->registeredName(), MprisService::serviceName());
}

void TestMpris::cleanup()
{
    // The service holds pointers to now and speed, which were built over list, so it is released
    // first and list last.
    service.reset();
    speed.reset();
    now.reset();
    list.reset();
}

void TestMpris::startChapter(int index)
{
    // Starts the chapter the way a double-click on its row does.
    list->itemDoubleClicked(list->playOrder().at(index), 0);
    QTRY_COMPARE_WITH_TIMEOUT(list->engine()->state(), int(VLCPlayer::Playing), 10000);
    // Refreshed after playback has begun, so the metadata the service reports follows the chapter
    // just started.
    now->refresh();
}

void TestMpris::nothingPlaying()
{
    // With nothing started the service reports Stopped and the NoTrack id.
    QCOMPARE(playerctl({QStringLiteral("status")}), QStringLiteral("Stopped"));
    QCOMPARE(playerctl({QStringLiteral("metadata"), QStringLiteral("mpris:trackid")}),
             QStringLiteral("'/org/mpris/MediaPlayer2/TrackList/NoTrack'"));
    // Requests with nothing to act on change nothing.
    playerctl({QStringLiteral("play-pause")});
    playerctl({QStringLiteral("next")});
    // Neither play-pause nor next may start anything when no chapter has been chosen.
    QCOMPARE(list->engine()->state(), int(VLCPlayer::Nothing));
}

void TestMpris::controlsFromOutside_data()
{
    QTest::addColumn<QStringList>("command");
    QTest::addColumn<int>("startIndex");
    QTest::addColumn<int>("expectedState");
    QTest::addColumn<int>("expectedIndex");
    QTest::addColumn<int>("minSecond"); // -1: not checked
    QTest::addColumn<int>("maxSecond");
    const int playing = VLCPlayer::Playing;
    // play-pause on a playing chapter pauses it and keeps the chapter index.
    QTest::newRow("play-pause") << QStringList{QStringLiteral("play-pause")} << 0 << int(VLCPlayer::Paused) << 0 << -1 << -1;
    QTest::newRow("pause") << QStringList{QStringLiteral("pause")} << 0 << int(VLCPlayer::Paused) << 0 << -1 << -1;
    QTest::newRow("stop") << QStringList{QStringLiteral("stop")} << 0 << int(VLCPlayer::Stopped) << 0 << -1 << -1;
    QTest::newRow("next") << QStringList{QStringLiteral("next")} << 0 << playing << 1 << -1 << -1;
    QTest::newRow("previous") << QStringList{QStringLiteral("previous")} << 2 << playing << 1 << -1 << -1;
    // next on the last of three chapters (index 2) keeps playing that chapter instead of wrapping
    // around or stopping.
    QTest::newRow("next at the last") << QStringList{QStringLiteral("next")} << 2 << playing << 2 << -1 << -1;
    // 20+ seeks 20 s forward from about 0 s; the range 20 to 25 s allows for playback during the
    // wait.
    QTest::newRow("seek forward") << QStringList{QStringLiteral("position"), QStringLiteral("20+")} << 0 << playing << 0 << 20 << 25;
    QTest::newRow("set position") << QStringList{QStringLiteral("position"), QStringLiteral("42")} << 0 << playing << 0 << 42 << 46;
    // 30- from about 0 s would go below zero; the position must end at 0 to 3 s.
    QTest::newRow("seek before the start") << QStringList{QStringLiteral("position"), QStringLiteral("30-")} << 0 << playing << 0 << 0 << 3;
}

void TestMpris::controlsFromOutside()
{
    QFETCH(QStringList, command);
    QFETCH(int, startIndex);
    QFETCH(int, expectedState);
    QFETCH(int, expectedIndex);
    QFETCH(int, minSecond);
    QFETCH(int, maxSecond);
    startChapter(startIndex);
    playerctl(command);
    QTRY_COMPARE_WITH_TIMEOUT(list->engine()->state(), expectedState, 8000);
    QCOMPARE(list->currentChapterIndex(), expectedIndex);
    if (minSecond >= 0) {
        const auto second = [&] { return list->engine()->timeSeconds(); };
        // On failure the message shows the second that was actually reached.
        QTRY_VERIFY2_WITH_TIMEOUT(second() >= minSecond && second() <= maxSecond, qPrintable(QString::number(second())),
                                  5000);
    }
    // Whatever was asked, a play-pause from outside brings it back to playing.
    if (expectedState != VLCPlayer::Playing) {
        playerctl({QStringLiteral("play-pause")});
        QTRY_COMPARE_WITH_TIMEOUT(list->engine()->state(), int(VLCPlayer::Playing), 8000);
        // After a stop, play-pause starts the same chapter again instead of moving on.
        QCOMPARE(list->currentChapterIndex(), expectedIndex);
    }
}

void TestMpris::metadataAndChangesReadBack()
{
    startChapter(0);
    // mpris:length comes from the engine's length, which is only known some time after playback
    // begins; the refresh after this makes the metadata include it.
    QTRY_VERIFY_WITH_TIMEOUT(list->engine()->lengthSeconds() > 0, 5000);
    now->refresh();
    QCOMPARE(playerctl({QStringLiteral("status")}), QStringLiteral("Playing"));
    // The title is the chapter's file name.
    QCOMPARE(playerctl({QStringLiteral("metadata"), QStringLiteral("xesam:title")}), QStringLiteral("第1回.mp3"));
    QCOMPARE(playerctl({QStringLiteral("metadata"), QStringLiteral("mpris:length")}), QStringLiteral("60000000"));
    QCOMPARE(playerctl({QStringLiteral("metadata"), QStringLiteral("xesam:url")}),
             QUrl::fromLocalFile(QFileInfo(QStringLiteral("ZRDownload/第1回.mp3")).absoluteFilePath()).toString());
    // On the first of three chapters there is no previous chapter but there is a next one.
    QCOMPARE(getProperty(QStringLiteral("CanGoPrevious")), QStringLiteral("(<false>,)"));
    QCOMPARE(getProperty(QStringLiteral("CanGoNext")), QStringLiteral("(<true>,)"));

    // A listener on the bus hears the change of chapter with the new chapter's data.
    QProcess monitor;
    monitor.start(QStringLiteral("gdbus"), {QStringLiteral("monitor"), QStringLiteral("--session"), QStringLiteral("--dest"),
                                            MprisService::serviceName(), QStringLiteral("--object-path"),
                                            MprisService::objectPath()});
    QVERIFY(monitor.waitForStarted(5000));
    // gdbus monitor prints a line once it has subscribed; waiting for that output keeps the
    // chapter change from happening before it listens, and the start-up text is then set aside.
    QTRY_VERIFY_WITH_TIMEOUT(monitor.bytesAvailable() > 0, 5000); // it is listening
    QByteArray heard = monitor.readAllStandardOutput();
    // The chapter changes inside the program, not over the bus, so the signal must come from the
    // service noticing the change.
    list->nextChapter();
    QTRY_COMPARE_WITH_TIMEOUT(list->engine()->state(), int(VLCPlayer::Playing), 8000);
    now->refresh();
    // Output is added up across polls because a signal can arrive spread over several reads.
    QTRY_VERIFY_WITH_TIMEOUT((heard += monitor.readAllStandardOutput()).contains("第2回.mp3"), 5000);
    QVERIFY(heard.contains("org.freedesktop.DBus.Properties.PropertiesChanged"));
    // On chapter 2 of 3 a previous chapter exists, and that change arrives as a property change as
    // well.
    QVERIFY(heard.contains("'CanGoPrevious': <true>"));

    playerctl({QStringLiteral("pause")});
    QTRY_VERIFY_WITH_TIMEOUT((heard += monitor.readAllStandardOutput()).contains("'PlaybackStatus': <'Paused'>"), 5000);
    QCOMPARE(playerctl({QStringLiteral("status")}), QStringLiteral("Paused"));
    // The monitor never exits on its own, so it is killed and reaped.
    monitor.kill();
    monitor.waitForFinished();
}

void TestMpris::speedAndVolumeFromOutside()
{
    startChapter(0);
    const QString set = QStringLiteral("org.freedesktop.DBus.Properties.Set");
    // Writes a Player property with Properties.Set; value is variant text such as <1.5> for a
    // double.
    const auto setProperty = [&](const QString &name, const QString &value) {
        run(QStringLiteral("gdbus"), {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
                                      MprisService::serviceName(), QStringLiteral("--object-path"),
                                      MprisService::objectPath(), QStringLiteral("--method"), set,
                                      QStringLiteral("org.mpris.MediaPlayer2.Player"), name, value});
    };
    setProperty(QStringLiteral("Rate"), QStringLiteral("<1.5>"));
    // A rate set over the bus reaches both PlaybackSpeed and the engine, where it is held as a
    // float.
    QCOMPARE(speed->rate(), 1.5);
    QCOMPARE(list->engine()->rate(), 1.5f);
    QCOMPARE(getProperty(QStringLiteral("Rate")), QStringLiteral("(<1.5>,)"));
    QCOMPARE(getProperty(QStringLiteral("MaximumRate")), QStringLiteral("(<2.0>,)"));
    // Kept for the next start.
    QCOMPARE(PlaybackSpeed({list.get()}).rate(), 1.5);

    // playerctl gives volume as a fraction from 0 to 1; 0.3 becomes 30 on NowPlaying's scale and
    // reads back as 0.300000 in playerctl's six-decimal form.
    playerctl({QStringLiteral("volume"), QStringLiteral("0.3")});
    QCOMPARE(now->volume(), 30);
    QCOMPARE(playerctl({QStringLiteral("volume")}), QStringLiteral("0.300000"));
}

void TestMpris::raiseAndLinks()
{
    // Hidden first, so that visibility afterwards shows the effect of Raise.
    window.hide();
    run(QStringLiteral("gdbus"), {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
                                  MprisService::serviceName(), QStringLiteral("--object-path"), MprisService::objectPath(),
                                  QStringLiteral("--method"), QStringLiteral("org.mpris.MediaPlayer2.Raise")});
    QVERIFY(window.isVisible());
    playerctl({QStringLiteral("open"), QStringLiteral("aurelo://12345/")});
    playerctl({QStringLiteral("open"), QStringLiteral("file:///etc/passwd")});
    // Of the two opens only the aurelo link reaches the callback; the file URL is not passed on.
    QCOMPARE(links, QStringList{QStringLiteral("aurelo://12345/")});
}

void TestMpris::bookAndCachedCover()
{
    // Serves the first generated file over HTTP, so the favourite's only chapter plays from a URL.
    HttpFixture http;
    HttpFixture::Reply reply;
    reply.contentType = "audio/mpeg";
    reply.body = TestAudio::readAll(QStringLiteral("ZRDownload/第1回.mp3"));
    http.route("/1.mp3", reply);
    QVERIFY(QDir().mkpath(QStringLiteral("covers/img")));
    QVERIFY(QImage(4, 4, QImage::Format_RGB32).save(QStringLiteral("covers/img/7.jpg")));
    // A 4x4 image is placed at covers/img/7.jpg and the image cache root set to covers, so the
    // book's coverPath /img/7.jpg maps to a local file that mpris:artUrl can name.
    DownImageHttp::setCacheRoot(QDir::currentPath() + QStringLiteral("/covers"));

    ListFavorite favourites;
    // Favourites come first, so they are list 0 in the track id checked below.
    NowPlaying books({&favourites, list.get()});
    service.reset(); // the service of this test speaks for these lists
    // No link callback: this test opens no links.
    service = std::make_unique<MprisService>(&window, &books, speed.get(), nullptr);
    BookEntity book;
    book.title = QStringLiteral("星辰");
    book.id = QStringLiteral("7");
    book.coverPath = QStringLiteral("/img/7.jpg");
    // A chapter entry joins its title and URL with a comma; the part before the comma reads back
    // as xesam:title.
    book.chapters = QStringList{QStringLiteral("第一集,") + http.baseUrl() + QStringLiteral("/1.mp3")};
    favourites.slotAddFavoriteList(book.chapters.first(), book.title, book);
    favourites.itemDoubleClicked(favourites.playOrder().first(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(favourites.engine()->state(), int(VLCPlayer::Playing), 10000);
    QCOMPARE(playerctl({QStringLiteral("metadata"), QStringLiteral("xesam:album")}), QStringLiteral("星辰"));
    QCOMPARE(playerctl({QStringLiteral("metadata"), QStringLiteral("xesam:title")}), QStringLiteral("第一集"));
    QCOMPARE(playerctl({QStringLiteral("metadata"), QStringLiteral("mpris:artUrl")}),
             QUrl::fromLocalFile(QDir::currentPath() + QStringLiteral("/covers/img/7.jpg")).toString());
    // The track id names list 0 (favourites) and chapter 0, the only chapter of the book.
    QCOMPARE(playerctl({QStringLiteral("metadata"), QStringLiteral("mpris:trackid")}),
             QStringLiteral("'/org/aurelo/list0/chapter0'"));
    // The member service must go before books and favourites leave scope, and the cache root is
    // cleared so later tests do not pick up these covers.
    service.reset();
    DownImageHttp::setCacheRoot(QString());
}

// A full application object is created, as the tests use a QWidget.
QTEST_MAIN(TestMpris)
#include "tst_mpris.moc"
