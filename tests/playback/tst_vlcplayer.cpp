/*
 * Exercises VLCPlayer against local files and a loopback HttpFixture server. initTestCase
 * generates a 6-second MP3 whose name holds a space and CJK characters, serves it at /a.mp3, a 404
 * at /missing.mp3, and 302 redirects to the served copy, to a file: URL, to a bare local path and
 * to an ftp address. The tests cover a player before libvlc starts, playback and seeking, pause
 * toggling and reopening, failing addresses, libvlc that fails to start, the plugins folder
 * lookup, empty addresses, slow stops, and whether redirects can reach the planted local file. A
 * fresh or just-opened player reports state 0.
 */
#include "HttpFixture.h"
#include "OpenWatch.h"
#include "TestAudio.h"
#include "VLCPlayer.h"

#include <QTemporaryDir>
#include <QtTest>

class TestVLCPlayer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void freshEngine();
    void playsFromDiskAndLoopback_data();
    void playsFromDiskAndLoopback();
    void pauseTogglesAndReopenReplaces();
    void unreadableAddressEnds_data();
    void unreadableAddressEnds();
    void libvlcThatCannotStartIsHarmless();
    void shippedPluginsFolderIsSearched();
    void emptyAddressOpensNothing();
    void replacingAStuckStreamDoesNotWait();
    void redirectsStayOnTheWeb_data();
    void redirectsStayOnTheWeb();

private:
    QTemporaryDir dir;
    QString mp3;
    QByteArray mp3Bytes;
    QString planted; // a local file a hostile stream points at
    // Held by pointer so the server is created in initTestCase and serves every test function.
    std::unique_ptr<HttpFixture> http;
};

void TestVLCPlayer::initTestCase()
{
    TestAudio::useSilentEngine();
    QVERIFY(dir.isValid());
    // The space and CJK characters check that local paths reach libvlc unchanged.
    mp3 = dir.filePath(QStringLiteral("章节 一.mp3"));
    QVERIFY(TestAudio::makeMp3(mp3, 6));
    mp3Bytes = TestAudio::readAll(mp3);
    http = std::make_unique<HttpFixture>();
    HttpFixture::Reply reply;
    reply.contentType = "audio/mpeg";
    reply.body = mp3Bytes;
    http->route("/a.mp3", reply);
    HttpFixture::Reply missing;
    missing.status = 404;
    missing.body = "no";
    http->route("/missing.mp3", missing);
    // Builds a 302 reply with only a Location header; the routes below differ just in where that
    // header points.
    const auto redirect = [](const QByteArray &location) {
        HttpFixture::Reply reply;
        reply.status = 302;
        reply.headers = {{"Location", location}};
        return reply;
    };
    http->route("/to-web.mp3", redirect(http->baseUrl().toLatin1() + "/a.mp3"));
    planted = dir.filePath(QStringLiteral("planted.mp3"));
    QVERIFY(QFile::copy(mp3, planted));
    http->route("/to-file.mp3", redirect(QUrl::fromLocalFile(planted).toEncoded()));
    // encodeName yields the path in local 8-bit encoding with no scheme, unlike the file: URL of
    // the route above.
    http->route("/to-path.mp3", redirect(QFile::encodeName(planted)));
    http->route("/to-ftp.mp3", redirect("ftp://127.0.0.1:1/a.mp3"));
}

void TestVLCPlayer::freshEngine()
{
    VLCPlayer player;
    QVERIFY(!player.isUsable()); // libvlc starts on the first open
    QCOMPARE(player.state(), 0);
    QCOMPARE(player.timeSeconds(), 0);
    QCOMPARE(player.lengthSeconds(), 0);
    QVERIFY(player.location().isEmpty());
    QVERIFY(player.setTimeSeconds(65)); // nothing loaded: still true
    player.pause();
    player.stop();
    // pause and stop with nothing loaded leave the state at 0.
    QCOMPARE(player.state(), 0);

    // Opening sets the media without playing it.
    player.open(mp3, VLCPlayer::LocalPath);
    // The first open starts libvlc, so isUsable turns true, but the state stays 0 until play is
    // called.
    QVERIFY(player.isUsable());
    QCOMPARE(player.state(), 0);
    QCOMPARE(player.location(), mp3);
}

void TestVLCPlayer::playsFromDiskAndLoopback_data()
{
    QTest::addColumn<bool>("overHttp");
    QTest::newRow("disk") << false;
    QTest::newRow("loopback http") << true;
}

void TestVLCPlayer::playsFromDiskAndLoopback()
{
    QFETCH(bool, overHttp);
    VLCPlayer player;
    // The same 6-second file is used either way, so lengthSeconds must be 6 whether read from disk
    // or over HTTP.
    const QString address = overHttp ? http->baseUrl() + QStringLiteral("/a.mp3") : mp3;
    player.open(address, overHttp ? VLCPlayer::NetworkLocation : VLCPlayer::LocalPath);
    player.play();
    QTRY_COMPARE_WITH_TIMEOUT(player.state(), int(VLCPlayer::Playing), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(player.timeSeconds() >= 1, 10000);
    QCOMPARE(player.lengthSeconds(), 6);
    QCOMPARE(player.location(), address);

    // Seeking to 4 of 6 seconds leaves under 2 seconds to play, so the Ended state arrives within
    // the timeout; stop after the end then reports Stopped.
    QVERIFY(player.setTimeSeconds(4));
    QTRY_VERIFY_WITH_TIMEOUT(player.timeSeconds() >= 4, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(player.state(), int(VLCPlayer::Ended), 10000);

    player.stop();
    QCOMPARE(player.state(), int(VLCPlayer::Stopped));
}

void TestVLCPlayer::pauseTogglesAndReopenReplaces()
{
    VLCPlayer player;
    // The volume is set before libvlc has started; the test only requires that playback still
    // proceeds.
    player.setVolume(30);
    player.open(mp3, VLCPlayer::LocalPath);
    player.play();
    QTRY_COMPARE_WITH_TIMEOUT(player.state(), int(VLCPlayer::Playing), 10000);
    player.pause();
    QTRY_COMPARE_WITH_TIMEOUT(player.state(), int(VLCPlayer::Paused), 5000);
    // A second pause resumes playback, so pause toggles rather than only pausing.
    player.pause();
    QTRY_COMPARE_WITH_TIMEOUT(player.state(), int(VLCPlayer::Playing), 5000);

    // Opening another item while one plays replaces it; the new one starts fresh.
    const QString url = http->baseUrl() + QStringLiteral("/a.mp3");
    player.open(url, VLCPlayer::NetworkLocation);
    QCOMPARE(player.location(), url);
    // Opening a new address while playing resets the state to 0 until play is called again.
    QCOMPARE(player.state(), 0);
    player.play();
    QTRY_COMPARE_WITH_TIMEOUT(player.state(), int(VLCPlayer::Playing), 10000);

    // An unknown kind keeps the previous item but records the address.
    player.open("x", 5);
    QCOMPARE(player.state(), int(VLCPlayer::Playing));
}

void TestVLCPlayer::unreadableAddressEnds_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QList<int>>("endStates");
    // The kind column is a raw int: rows with 1 get the server's base URL prepended, rows with 0
    // are opened as local paths. Either Ended or Error counts as the failed outcome.
    QTest::newRow("404 stream") << QStringLiteral("/missing.mp3") << 1 << QList<int>{VLCPlayer::Ended, VLCPlayer::Error};
    QTest::newRow("missing file") << QStringLiteral("nowhere/none.mp3") << 0 << QList<int>{VLCPlayer::Ended, VLCPlayer::Error};
}

void TestVLCPlayer::unreadableAddressEnds()
{
    QFETCH(QString, address);
    QFETCH(int, kind);
    QFETCH(QList<int>, endStates);
    if (kind == 1)
        address.prepend(http->baseUrl());
    VLCPlayer player;
    player.open(address, kind);
    player.play();
    QTRY_VERIFY_WITH_TIMEOUT(endStates.contains(player.state()), 10000);
    QCOMPARE(player.timeSeconds(), 0);
}

void TestVLCPlayer::libvlcThatCannotStartIsHarmless()
{
    // An option libvlc does not know makes it refuse to start, as missing plug-ins do.
    const QByteArray saved = qgetenv("AURELO_VLC_ARGS");
    // The variable is set only around the first open, because libvlc starts there; restoring it
    // straight after lets later tests start libvlc with the saved value.
    qputenv("AURELO_VLC_ARGS", "--no-such-option-for-aurelo");
    VLCPlayer player;
    // Nothing is started before the first use; then the failure shows.
    QCOMPARE(player.state(), 0);
    player.open(mp3, VLCPlayer::LocalPath);
    qputenv("AURELO_VLC_ARGS", saved);
    // After a failed start every call is harmless: setTimeSeconds still returns true, timeMs is
    // -1, times are 0 and the state stays Error.
    QVERIFY(!player.isUsable());
    QCOMPARE(player.state(), int(VLCPlayer::Error));
    player.open(mp3, VLCPlayer::LocalPath);
    player.play();
    player.setVolume(10);
    player.pause();
    player.stop();
    QVERIFY(player.setTimeSeconds(3));
    QCOMPARE(player.timeMs(), -1);
    QCOMPARE(player.timeSeconds(), 0);
    QCOMPARE(player.lengthSeconds(), 0);
    QCOMPARE(player.state(), int(VLCPlayer::Error));
}

void TestVLCPlayer::shippedPluginsFolderIsSearched()
{
    // Requires the variable to be unset on entry; without a plugins folder in the working
    // directory, opening must leave it unset.
    QVERIFY(qEnvironmentVariableIsEmpty("VLC_PLUGIN_PATH"));
    {
        VLCPlayer withoutFolder;
        withoutFolder.open(mp3, VLCPlayer::LocalPath);
    }
    QVERIFY(qEnvironmentVariableIsEmpty("VLC_PLUGIN_PATH"));

    // Once ./plugins exists, open sets VLC_PLUGIN_PATH to its absolute path; the folder and the
    // variable stay in place for the tests that follow.
    QVERIFY(QDir().mkpath(QStringLiteral("plugins")));
    VLCPlayer player;
    player.open(mp3, VLCPlayer::LocalPath);
    QCOMPARE(qEnvironmentVariable("VLC_PLUGIN_PATH"), QDir::current().absoluteFilePath(QStringLiteral("plugins")));
    // The folder adds to the plug-ins libvlc finds by itself.
    player.play();
    QTRY_COMPARE_WITH_TIMEOUT(player.state(), int(VLCPlayer::Playing), 10000);
}

void TestVLCPlayer::emptyAddressOpensNothing()
{
    // libvlc left with an input for an empty address crashed when the next item replaced it.
    VLCPlayer player;
    player.open(http->baseUrl() + QStringLiteral("/a.mp3"), VLCPlayer::NetworkLocation);
    player.play();
    QTRY_COMPARE_WITH_TIMEOUT(player.state(), int(VLCPlayer::Playing), 10000);
    // After an empty address, play must leave state 0 and no location for 1.5 seconds, and a real
    // file opened afterwards must still play.
    player.open(QString(), VLCPlayer::NetworkLocation);
    player.play();
    QTest::qWait(1500);
    QCOMPARE(player.state(), 0);
    QVERIFY(player.location().isEmpty());
    player.open(mp3, VLCPlayer::LocalPath);
    player.play();
    QTRY_COMPARE_WITH_TIMEOUT(player.state(), int(VLCPlayer::Playing), 10000);
}

void TestVLCPlayer::replacingAStuckStreamDoesNotWait()
{
    // libvlc takes more than a minute to stop a stream whose address runs to 100 KB.
    VLCPlayer player;
    // The path is one slash followed by 102400 'a' characters.
    player.open(http->baseUrl() + QLatin1Char('/') + QString(100 * 1024, QLatin1Char('a')), VLCPlayer::NetworkLocation);
    player.play();
    QTest::qWait(2000);
    // The clock starts before stop, so the 1000 ms limit covers stop, open and play together; only
    // then does the test wait for playback.
    QElapsedTimer clock;
    clock.start();
    player.stop();
    QCOMPARE(player.state(), int(VLCPlayer::Stopped));
    QVERIFY(player.timeSeconds() <= 0);
    player.open(mp3, VLCPlayer::LocalPath);
    player.play();
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    QTRY_COMPARE_WITH_TIMEOUT(player.state(), int(VLCPlayer::Playing), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(player.timeSeconds() >= 1, 5000);
}

void TestVLCPlayer::redirectsStayOnTheWeb_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("plays");
    QTest::newRow("to the web") << "/to-web.mp3" << true;
    QTest::newRow("to a file: address") << "/to-file.mp3" << false;
    QTest::newRow("to an absolute path") << "/to-path.mp3" << false;
    QTest::newRow("to ftp") << "/to-ftp.mp3" << false;
}

void TestVLCPlayer::redirectsStayOnTheWeb()
{
    QFETCH(QString, path);
    QFETCH(bool, plays);
    // OpenWatch reports whether the planted file was opened. Only the redirect to /a.mp3 should
    // play; the others must end in Error or Ended with zero time and length, and location keeps
    // the requested address rather than the redirect target.
    OpenWatch watch(planted);
    QVERIFY(watch.isValid());
    VLCPlayer player;
    player.open(http->baseUrl() + path, VLCPlayer::NetworkLocation);
    player.play();
    if (plays) {
        QTRY_VERIFY_WITH_TIMEOUT(player.timeSeconds() >= 1, 10000);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(player.state() == VLCPlayer::Error || player.state() == VLCPlayer::Ended, 10000);
        QCOMPARE(player.timeSeconds(), 0);
        QCOMPARE(player.lengthSeconds(), 0);
    }
    QCOMPARE(player.location(), http->baseUrl() + path);
    QVERIFY2(!watch.touched(), "the planted file was opened");

    // Local files still play.
    player.open(planted, VLCPlayer::LocalPath);
    player.play();
    QTRY_VERIFY_WITH_TIMEOUT(player.timeSeconds() >= 1, 10000);
    QVERIFY(watch.touched());
}

QTEST_GUILESS_MAIN(TestVLCPlayer)
#include "tst_vlcplayer.moc"
