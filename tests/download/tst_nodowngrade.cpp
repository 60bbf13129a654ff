/*
 * Runs each of three client paths (a chapter download, a cover fetch and a player relay request)
 * against a local https server that redirects either to a plain http fixture or back to itself.
 * initTestCase creates the certificate authority, names its file in AURELO_CA_FILE and starts both
 * servers. The https server listens on its own thread. Every test function takes the same two rows
 * from targets_data and checks two things: whether the client finished, and that the plain
 * fixture's request count is still zero. init resets that count before each row.
 */
#include "DownImageHttp.h"
#include "DownObject.h"
#include "HttpFixture.h"
#include "TestAuthority.h"
#include "WebStreamRelay.h"

#include <httplib.h>

#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <thread>

// An https site that sends a chapter, a cover or a download on to a plain http address is
// not followed there: the plain server never hears of it. The same redirect to https is
// followed, which shows that the refusal is the downgrade and not the certificate.
class TestNoDowngrade : public QObject
{
    Q_OBJECT
    TestAuthority authority;
    QTemporaryDir folder;
    HttpFixture plain; // the http address redirected to; serves the files too
    std::unique_ptr<httplib::SSLServer> https;
    std::thread httpsThread;
    int httpsPort = 0;

    QString httpsBase() const { return QStringLiteral("https://127.0.0.1:%1").arg(httpsPort); }

private slots:
    void initTestCase()
    {
        QVERIFY2(authority.make(), qPrintable(authority.error()));
        // Set before any download is made, so the clients trust the https server's certificate
        // from this authority.
        qputenv("AURELO_CA_FILE", authority.authorityFile().toLocal8Bit());
        const TestAuthority::Pair pair = authority.server(TestAuthority::Good);
        QVERIFY2(!pair.cert.isEmpty(), qPrintable(authority.error()));
        // Both servers send the same 64 KiB body, so a followed redirect looks the same whichever
        // server ends up answering.
        const QByteArray body(64 * 1024, 'a');
        plain.fallback([body](const HttpFixture::Request &) {
            HttpFixture::Reply reply;
            reply.contentType = "image/png";
            reply.body = body;
            return reply;
        });
        https = std::make_unique<httplib::SSLServer>(pair.cert.toLocal8Bit().constData(),
                                                     pair.key.toLocal8Bit().constData());
        QVERIFY(https->is_valid());
        const std::string plainBase = plain.baseUrl().toStdString();
        // /down/<path>: to http; /same/<path>: to /real/<path> on this server; /real/: the file.
        https->Get("/down/(.*)", [plainBase](const httplib::Request &request, httplib::Response &response) {
            // The capture is whatever follows /down/. For example, /down/chapter-down.mp3
            // redirects to <plain base>/chapter-down.mp3.
            response.set_redirect(plainBase + "/" + request.matches[1].str());
        });
        https->Get("/same/(.*)", [](const httplib::Request &request, httplib::Response &response) {
            // A relative target keeps the https scheme and port, so /same/1.mp3 goes to
            // /real/1.mp3 on this server.
            response.set_redirect("/real/" + request.matches[1].str());
        });
        https->Get("/real/.*", [body](const httplib::Request &, httplib::Response &response) {
            response.set_content(body.toStdString(), "image/png");
        });
        // The port is bound here, before the thread starts, so httpsBase() is already valid when
        // the tests run.
        httpsPort = https->bind_to_any_port("127.0.0.1");
        QVERIFY(httpsPort > 0);
        // listen_after_bind blocks until stop(), so it needs its own thread.
        httpsThread = std::thread([this] { https->listen_after_bind(); });
        QDir::setCurrent(folder.path());
    }

    void cleanupTestCase()
    {
        if (https) {
            // Waits until the thread is actually serving, so that stop() reaches a running loop
            // and the join below returns.
            while (!https->is_running() && httpsThread.joinable())
                QTest::qWait(10);
            https->stop();
        }
        if (httpsThread.joinable())
            httpsThread.join();
    }

    // Every row counts plain requests from zero.
    void init() { plain.clearRequests(); }

    void targets_data()
    {
        QTest::addColumn<QString>("via");
        QTest::addColumn<bool>("followed");
        QTest::newRow("https to http") << QStringLiteral("down") << false;
        QTest::newRow("https to https") << QStringLiteral("same") << true;
    }

    void download_data() { targets_data(); }
    void download()
    {
        QFETCH(QString, via);
        QFETCH(bool, followed);
        DownObject download;
        download.setup(httpsBase() + "/" + via + "/chapter-" + via + ".mp3", "7", "章", nullptr, nullptr, false);
        QSignalSpy done(&download, &DownObject::signalDownFinished);
        QSignalSpy failed(&download, &DownObject::signalDownFailed);
        QVERIFY(download.start());
        // Exactly one of the two signals must arrive, either success or failure.
        QTRY_VERIFY_WITH_TIMEOUT(done.size() + failed.size() == 1, 20000);
        QCOMPARE(done.size(), followed ? 1 : 0);
        if (!followed)
            QVERIFY2(failed.at(0).at(1).toString().contains(QStringLiteral("拒绝从 https 跳转到 http")),
                     qPrintable(failed.at(0).at(1).toString()));
        // The count is zero in both rows: "down" is refused, and "same" is served by /real/ over
        // https.
        QCOMPARE(plain.requestCount(), 0);
    }

    void cover_data() { targets_data(); }
    void cover()
    {
        QFETCH(QString, via);
        QFETCH(bool, followed);
        DownImageHttp::setSiteBase(httpsBase());
        // Each row gets its own cache folder, so a cover stored by one row cannot satisfy the
        // other.
        DownImageHttp::setCacheRoot(folder.path() + "/covers-" + via);
        DownImageHttp worker;
        worker.init();
        QSignalSpy answered(&worker, &DownImageHttp::signal_DownImageOk);
        worker.addDownList("/" + via + "/cover.png");
        // An empty queue means the worker has finished with the request, whether it succeeded or
        // failed.
        QTRY_VERIFY_WITH_TIMEOUT(worker.queue().isEmpty(), 20000);
        QCOMPARE(answered.size(), followed ? 1 : 0);
        QCOMPARE(QFileInfo::exists(DownImageHttp::cacheFile("/" + via + "/cover.png")), followed);
        QCOMPARE(plain.requestCount(), 0);
    }

    void chapter_data() { targets_data(); }
    void chapter()
    {
        QFETCH(QString, via);
        QFETCH(bool, followed);
        // The engine's side: a plain request to the relay's loopback address.
        const auto relay = WebStreamRelay::shared();
        QNetworkAccessManager engine;
        std::unique_ptr<QNetworkReply> reply(
            engine.get(QNetworkRequest(QUrl(relay->relayAddress(httpsBase() + "/" + via + "/1.mp3")))));
        QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 20000);
        // The relay answers 502 when it refuses to follow the redirect to http.
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), followed ? 200 : 502);
        QCOMPARE(plain.requestCount(), 0);
    }
};

QTEST_MAIN(TestNoDowngrade)
#include "tst_nodowngrade.moc"
