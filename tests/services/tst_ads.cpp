/*
 * Tests the advertisement loader and label against a local HTTP fixture that serves a list file
 * and images. CAdGet, given the fixture's base address, fetches /ggpic/ad.txt, then the main, mid
 * and personal images in that order. It emits one signal carrying three SAdInfo entries, and the
 * tests check both that signal and the exact sequence of requested paths. CAdLabel holds a link
 * and picture only for the position matching its object name. It hands clicks to QDesktopServices,
 * which the tests route to a catcher.
 */
#include "CAdGet.h"
#include "CAdLabel.h"
#include "HttpFixture.h"
#include "OpenWatch.h"
#include "UrlCatcher.h"

#include <QBuffer>
#include <QDesktopServices>
#include <QDir>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Encodes a solid 8×4 picture as PNG in memory; its colour lets each stored image be told apart by
// hue.
QByteArray pngBytes(const QColor &colour)
{
    QImage image(8, 4, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Wraps bytes as a fixture reply of the given content type and leaves the status at the fixture's
// default.
HttpFixture::Reply body(const QByteArray &bytes, const QByteArray &type = "image/png")
{
    HttpFixture::Reply r;
    r.contentType = type;
    r.body = bytes;
    return r;
}

} // namespace

class TestAds : public QObject
{
    Q_OBJECT
private:
    // A fresh fixture per test function, made in init and dropped in cleanup, so routes and
    // recorded requests never carry over.
    std::unique_ptr<HttpFixture> m_fixture;

    // Full address on the fixture, e.g. base followed by /ggpic/main.png.
    QByteArray url(const char *path) const { return m_fixture->baseUrl().toUtf8() + path; }

    // Targets of every request the fixture received, in arrival order.
    QStringList requestedPaths() const
    {
        QStringList paths;
        for (const auto &r : m_fixture->requests())
            paths << QString::fromUtf8(r.target);
        return paths;
    }

    void serveImages()
    {
        m_fixture->route("/ggpic/main.png", body(pngBytes(Qt::red)));
        m_fixture->route("/ggpic/mid.png", body(pngBytes(Qt::green)));
        m_fixture->route("/ggpic/personal.png", body(pngBytes(Qt::blue)));
    }

private Q_SLOTS:
    void init()
    {
        m_fixture = std::make_unique<HttpFixture>();
        // Removes images stored by an earlier test. The loader saves into SongImage under the
        // current folder, and fullChain checks that the folder gets created.
        QDir(QStringLiteral("SongImage")).removeRecursively();
    }

    void cleanup() { m_fixture.reset(); }

    // Lines in any order; a fourth line ignored; links without their line terminators;
    // the missing image folder created; one signal with all three stored images.
    void fullChain()
    {
        serveImages();
        // Lines come in the order personal, main, mid, and a fourth line repeats main and must be
        // ignored; each line ends in \r\n, which must not stay on the link.
        m_fixture->route("/ggpic/ad.txt",
                         body("personal^" + url("/ggpic/personal.png") + "^http://p.example/个人\r\n"
                              "main^" + url("/ggpic/main.png") + "^http://m.example/?a=1&b=2\r\n"
                              "mid^" + url("/ggpic/mid.png") + "^http://d.example/\r\n"
                              "main^" + url("/ggpic/other.png") + "^http://other.example/\r\n",
                              "text/plain"));
        CAdGet ads(nullptr, m_fixture->baseUrl());
        QSignalSpy finished(&ads, &CAdGet::sig_getAdFinish);
        QVERIFY(finished.wait(10000));
        // Waits a little past the signal so a second emission or a late request would be counted.
        QTest::qWait(200);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(requestedPaths(), (QStringList{"/ggpic/ad.txt", "/ggpic/main.png", "/ggpic/mid.png", "/ggpic/personal.png"}));

        // The signal's first argument is a QVector<SAdInfo>, in list-file order, not in request
        // order.
        const auto info = finished.at(0).at(0).value<QVector<SAdInfo>>();
        QCOMPARE(info.size(), 3);
        QCOMPARE(info[0].position, QStringLiteral("personal"));
        QCOMPARE(info[0].link, QStringLiteral("http://p.example/个人"));
        QCOMPARE(info[1].position, QStringLiteral("main"));
        QCOMPARE(info[1].imageUrl, QString::fromUtf8(url("/ggpic/main.png")));
        QCOMPARE(info[1].link, QStringLiteral("http://m.example/?a=1&b=2"));
        QCOMPARE(info[2].link, QStringLiteral("http://d.example/"));
        // Index 0 is personal (blue), 1 main (red), 2 mid (green), following the list lines.
        const QList<QPair<int, QColor>> expected = {{0, Qt::blue}, {1, Qt::red}, {2, Qt::green}};
        for (const auto &[index, colour] : expected) {
            const SAdInfo &ad = info[index];
            // Each image is saved as <position>.jpg under SongImage, whatever format it was served
            // in.
            QCOMPARE(ad.imagePath, QDir::currentPath() + "/SongImage/" + ad.position + ".jpg");
            QImage stored(ad.imagePath);
            QVERIFY(!stored.isNull());
            QCOMPARE(stored.size(), QSize(8, 4));
            // Allows a hue difference under 10, so a lossy save of the solid colour still passes.
            QVERIFY(qAbs(stored.pixelColor(4, 2).hue() - colour.hue()) < 10);
        }
    }

    void chainEndsEarly_data()
    {
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<int>("listStatus");
        QTest::addColumn<QStringList>("requests");
        // A mid line pointing at port 1. The chain stops before reaching it, so no request to it
        // appears.
        const QByteArray mid = "mid^http://127.0.0.1:1/none^x\n";
        QTest::newRow("empty main address") << QByteArray("main^^http://m.example/\n") + mid << 200
                                            << QStringList{"/ggpic/ad.txt"};
        QTest::newRow("no main line") << mid << 200 << QStringList{"/ggpic/ad.txt"};
        QTest::newRow("list unreachable") << QByteArray() << 404 << QStringList{"/ggpic/ad.txt"};
        // @ becomes the fixture base in chainEndsEarly. A personal line with only two fields is
        // never fetched, and the signal never comes.
        QTest::newRow("short personal line skipped")
            << QByteArray("main^@/ggpic/main.png^a\nmid^@/ggpic/mid.png^b\npersonal^@/ggpic/personal.png\n") << 200
            << QStringList{"/ggpic/ad.txt", "/ggpic/main.png", "/ggpic/mid.png"};
        QTest::newRow("mid image unreachable")
            << QByteArray("main^@/ggpic/main.png^a\nmid^@/ggpic/gone.png^b\npersonal^@/ggpic/personal.png^c\n") << 200
            << QStringList{"/ggpic/ad.txt", "/ggpic/main.png", "/ggpic/gone.png"};
    }

    // An empty image address or a network error ends the chain without the signal.
    void chainEndsEarly()
    {
        QFETCH(QByteArray, list);
        QFETCH(int, listStatus);
        QFETCH(QStringList, requests);
        serveImages();
        HttpFixture::Reply r = body(list.replace("@", m_fixture->baseUrl().toUtf8()), "text/plain");
        r.status = listStatus;
        m_fixture->route("/ggpic/ad.txt", r);
        CAdGet ads(nullptr, m_fixture->baseUrl());
        QSignalSpy finished(&ads, &CAdGet::sig_getAdFinish);
        // Waits for the expected number of requests, then 400 ms more so any extra request or a
        // late signal would show.
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture->requestCount(), requests.size(), 10000);
        QTest::qWait(400);
        QCOMPARE(requestedPaths(), requests);
        QCOMPARE(finished.count(), 0);
    }

    // Image data that cannot be decoded leaves that strip without a picture; the chain goes on.
    void undecodableImageKeepsTheChain()
    {
        serveImages();
        // Rerouting mid.png after serveImages replaces its PNG with text.
        m_fixture->route("/ggpic/mid.png", body("not an image"));
        m_fixture->route("/ggpic/ad.txt", body("main^" + url("/ggpic/main.png") + "^a\nmid^" + url("/ggpic/mid.png") +
                                               "^b\npersonal^" + url("/ggpic/personal.png") + "^c",
                                               "text/plain"));
        CAdGet ads(nullptr, m_fixture->baseUrl());
        QSignalSpy finished(&ads, &CAdGet::sig_getAdFinish);
        QVERIFY(finished.wait(10000));
        const auto info = finished.at(0).at(0).value<QVector<SAdInfo>>();
        QCOMPARE(info.size(), 3);
        QVERIFY(!info[0].imagePath.isEmpty());
        QVERIFY(info[1].imagePath.isEmpty());
        QCOMPARE(info[1].link, QStringLiteral("b"));
        QCOMPARE(info[2].link, QStringLiteral("c")); // last line without a terminator
    }

    // Only pictures on the web are fetched, and none larger than 8 MB: a "file:" address or
    // a picture too large leaves its strip without a picture (the planted file unread) and
    // the chain goes on.
    void picturesComeOnlyFromTheWeb_data()
    {
        QTest::addColumn<QByteArray>("midAddress");
        QTest::addColumn<QStringList>("requests");
        // @planted becomes the planted file's path and @web the fixture base. File and bare-path
        // addresses cause no request. The oversized picture is requested but not used.
        QTest::newRow("file address") << QByteArray("file://@planted") << QStringList{"/ggpic/ad.txt", "/ggpic/main.png", "/ggpic/personal.png"};
        QTest::newRow("bare path") << QByteArray("@planted") << QStringList{"/ggpic/ad.txt", "/ggpic/main.png", "/ggpic/personal.png"};
        QTest::newRow("too large") << QByteArray("@web/ggpic/huge.png")
                                   << QStringList{"/ggpic/ad.txt", "/ggpic/main.png", "/ggpic/huge.png", "/ggpic/personal.png"};
    }

    void picturesComeOnlyFromTheWeb()
    {
        QFETCH(QByteArray, midAddress);
        QFETCH(QStringList, requests);
        QTemporaryDir dir;
        const QString planted = dir.filePath(QStringLiteral("planted.png"));
        QFile file(planted);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(pngBytes(Qt::yellow)) > 0);
        file.close();
        // OpenWatch records any read of the planted file; touched() must stay false.
        OpenWatch watch(planted);
        QVERIFY(watch.isValid());
        serveImages();
        QByteArray huge = pngBytes(Qt::cyan);
        // 9 MB of padding after a valid PNG pushes the body past the 8 MB limit.
        huge.append(9 * 1024 * 1024, '\0');
        m_fixture->route("/ggpic/huge.png", body(huge));
        midAddress.replace("@planted", QFile::encodeName(planted)).replace("@web", m_fixture->baseUrl().toUtf8());
        m_fixture->route("/ggpic/ad.txt", body("main^" + url("/ggpic/main.png") + "^a\nmid^" + midAddress +
                                               "^http://d.example/\npersonal^" + url("/ggpic/personal.png") + "^c\n",
                                               "text/plain"));
        CAdGet ads(nullptr, m_fixture->baseUrl());
        QSignalSpy finished(&ads, &CAdGet::sig_getAdFinish);
        QVERIFY(finished.wait(20000));
        QCOMPARE(requestedPaths(), requests);
        const auto info = finished.at(0).at(0).value<QVector<SAdInfo>>();
        QCOMPARE(info.size(), 3);
        QVERIFY(info[1].imagePath.isEmpty());
        QVERIFY(info[1].picture.isNull());
        QCOMPARE(info[1].link, QStringLiteral("http://d.example/"));
        QVERIFY(!info[2].picture.isNull());
        QVERIFY2(!watch.touched(), "the planted picture was read");

        // The strips show what was fetched, decoded once, and nothing for the refused one.
        CAdLabel mid;
        mid.setObjectName(QStringLiteral("adMidLabel"));
        mid.resize(20, 20);
        CAdLabel personal;
        personal.setObjectName(QStringLiteral("adPersonalLabel"));
        personal.resize(20, 20);
        for (const SAdInfo &ad : info) {
            mid.showAd(ad);
            personal.showAd(ad);
        }
        QVERIFY(mid.pixmap().isNull());
        QCOMPARE(mid.link(QStringLiteral("mid")), QStringLiteral("http://d.example/"));
        // The personal picture is scaled to the 20×20 label.
        QCOMPARE(personal.pixmap().size(), QSize(20, 20));
        QVERIFY(!watch.touched());
    }

    void labelLinks_data()
    {
        QTest::addColumn<QString>("objectName");
        QTest::addColumn<QString>("position");
        QTest::addColumn<bool>("taken");
        QTest::newRow("main on main") << "adMainLabel" << "main" << true;
        QTest::newRow("mid on mid") << "adMidLabel" << "mid" << true;
        QTest::newRow("personal on personal") << "adPersonalLabel" << "personal" << true;
        QTest::newRow("mid on main") << "adMainLabel" << "mid" << false;
        QTest::newRow("main on personal") << "adPersonalLabel" << "main" << false;
        QTest::newRow("unnamed label") << "" << "main" << false;
    }

    void labelLinks()
    {
        QFETCH(QString, objectName);
        QFETCH(QString, position);
        QFETCH(bool, taken);
        UrlCatcher browser;
        // Sends http opens to the catcher's open slot instead of a browser. It is unset before the
        // check so later tests are not affected.
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &browser, "open");
        CAdLabel label;
        label.setObjectName(objectName);
        label.resize(100, 30);
        QTest::mouseClick(&label, Qt::LeftButton);
        QVERIFY(browser.opened.isEmpty()); // no link yet: nothing opens

        label.setLink(position, QStringLiteral("http://ad.example/x"));
        // A position that doesn't match the label's name is not stored, so the click then opens
        // nothing.
        QCOMPARE(label.link(position), taken ? QStringLiteral("http://ad.example/x") : QString());
        QTest::mouseClick(&label, Qt::LeftButton);
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QCOMPARE(browser.opened, taken ? QList<QUrl>{QUrl(QStringLiteral("http://ad.example/x"))} : QList<QUrl>{});
    }

    void onlyWebLinksOpen_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("opens");
        QTest::newRow("http") << "http://ad.example/x" << true;
        // Upper-case scheme and trailing line end must still count as a web link.
        QTest::newRow("https, upper case, line end") << "HTTPS://ad.example/x\r\n" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("share") << "smb://host/share/run.exe" << false;
        QTest::newRow("script") << "javascript:alert(1)" << false;
        QTest::newRow("own scheme") << "aurelo://album/1" << false;
        QTest::newRow("no scheme") << "/bin/sh" << false;
    }

    void onlyWebLinksOpen()
    {
        QFETCH(QString, link);
        QFETCH(bool, opens);
        const QStringList schemes{"http", "https", "file", "smb", "javascript", "aurelo"};
        UrlCatcher browser;
        // Every listed scheme goes to the catcher, so a non-web link that did open would be
        // counted here.
        for (const QString &scheme : schemes)
            QDesktopServices::setUrlHandler(scheme, &browser, "open");
        CAdLabel label;
        label.setObjectName(QStringLiteral("adMidLabel"));
        label.resize(100, 30);
        label.setLink(QStringLiteral("mid"), link);
        QTest::mouseClick(&label, Qt::LeftButton);
        for (const QString &scheme : schemes)
            QDesktopServices::unsetUrlHandler(scheme);
        // Only http and https links open, once per click.
        QCOMPARE(browser.opened.size(), opens ? 1 : 0);
    }
};

QTEST_MAIN(TestAds)
#include "tst_ads.moc"
