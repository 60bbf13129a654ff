/*
 * Drives the account panel against a scripted local HTTP fixture and checks that failed answers
 * leave what the panel already shows unchanged. initTestCase routes a PNG head picture and a 404
 * path, and answers every other path with a JSON failure status. It also points the shared
 * PersonalService at the fixture's web API. Tests then hand the panel finished replies or reply
 * text, and inspect its label, its signals, its favourites and the requests the fixture recorded.
 */
#include "AureloService.h"
#include "CListModel.h"
#include "FavouriteAlbums.h"
#include "HttpFixture.h"
#include "PersonalService.h"
#include "UserPanel.h"
#include "WebApiRequest.h"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>

using WebApiRequest::actionOf;

namespace {

// A 20x10 blue PNG made in memory; the panel is expected to show it at 150x150, so that size
// cannot come from the source image.
QByteArray pngBytes()
{
    QImage image(20, 10, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

// The account panel's answers that fail: the head picture and the marked books.
class TestAccountAnswers : public QObject
{
    Q_OBJECT

    HttpFixture site;
    QNetworkAccessManager manager;

    QNetworkReply *fetch(const QString &address)
    {
        // Waits up to 5 s, so the panel is normally handed a reply that has already finished.
        QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(address)));
        QSignalSpy done(reply, &QNetworkReply::finished);
        done.wait(5000);
        return reply;
    }

private slots:
    void initTestCase()
    {
        HttpFixture::Reply head;
        head.contentType = "image/png";
        head.body = pngBytes();
        site.route("/head.png", head);
        HttpFixture::Reply missing;
        missing.status = 404;
        site.route("/gone.png", missing);
        HttpFixture::Reply failed;
        failed.contentType = "text/html; charset=utf-8";
        failed.body = R"({"status":"false"})";
        // Every path not routed above, including each API action under the base set next, gets
        // status "false".
        site.fallback([failed](const HttpFixture::Request &) { return failed; });
        // PersonalService is one shared instance, so this base holds for every test in the run.
        PersonalService::instance()->setApiBase(site.baseUrl() + QStringLiteral("/index.php?s=Home/Json/"));
    }

    void headPictureErrorKeepsThePicture_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("not found") << "/gone.png";
        QTest::newRow("connection refused") << "http://127.0.0.1:1/head.png";
    }

    // A head picture that fails writes "reply error" and leaves the picture shown before.
    void headPictureErrorKeepsThePicture()
    {
        QFETCH(QString, address);
        if (address.startsWith(QLatin1Char('/')))
            address.prepend(site.baseUrl());
        UserPanel panel;
        auto *label = panel.findChild<QLabel *>(QStringLiteral("headIconLabel"));
        panel.replyFinished(fetch(site.baseUrl() + QStringLiteral("/head.png")));
        QTRY_COMPARE(label->pixmap().size(), QSize(150, 150));
        // A different pixmap gets a different cache key, so an equal key afterwards means the
        // earlier picture is still shown.
        const qint64 shown = label->pixmap().cacheKey();

        // QTest fails the test unless this debug message is emitted, and keeps the message out of
        // the log.
        QTest::ignoreMessage(QtDebugMsg, "reply error");
        panel.replyFinished(fetch(address));
        QTest::qWait(200);
        QCOMPARE(label->pixmap().cacheKey(), shown);
    }

    // A favourite whose album request cannot start (no id) leaves no request behind.
    void refusedFavouriteRequestIsReleased()
    {
        UserPanel panel;
        panel.favouriteAlbums()->add({QString()});
        // step runs by hand instead of on the pacing timer; next reaching 1 shows the empty id was
        // passed over.
        panel.favouriteAlbums()->step();
        QCOMPARE(panel.favouriteAlbums()->next(), 1);
        QVERIFY(panel.albumRequest() == nullptr);
    }

    // A failed marked-books answer leaves the favourites and the bought books as they were
    // and asks for no bought books.
    void failedMarkedBooksChangesNothing()
    {
        UserPanel panel;
        panel.slotGetBuyHistoryFinished(
            R"({"status":"true","buyhistory":[{"target_id":"5","title":"已买","score":"9","thumb":""}]})", true);
        QCOMPARE(panel.purchases().size(), 1);
        QSignalSpy cleared(&panel, &UserPanel::signalClearFavoriteList);
        QSignalSpy added(&panel, &UserPanel::signalAddFavoriteList);
        site.clearRequests();
        panel.showLogin(R"({"status":"true","user":{"id":"1","username":"听友","jifen":"3"}})");
        QTRY_VERIFY_WITH_TIMEOUT(site.requestCount() >= 1, 5000);
        // The extra half second lets any follow-up request that the failed answer would cause
        // reach the fixture.
        QTest::qWait(500);
        QStringList actions;
        for (const auto &request : site.requests())
            actions << actionOf(request.target);
        // Only the marked-books action was asked for, so its failure must not lead to a
        // bought-books request.
        QCOMPARE(actions, QStringList{QStringLiteral("getMark")});
        QCOMPARE(cleared.count(), 0);
        QCOMPARE(added.count(), 0);
        QVERIFY(panel.favouriteAlbums()->ids().isEmpty());
        QCOMPARE(panel.purchases().size(), 1);
        QCOMPARE(panel.purchases().first().title, QStringLiteral("已买"));
    }
};

QTEST_MAIN(TestAccountAnswers)
#include "tst_accountanswers.moc"
