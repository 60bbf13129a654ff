#include "AureloService.h"
#include "DownImageHttp.h"
#include "HttpFixture.h"
#include "InlineNotice.h"
#include "MyTableWidget.h"
#include "OnlinePanel.h"
#include "PersonalService.h"
#include "RetryBackoff.h"
#include "RunAgain.h"
#include "ServerHarness.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <memory>

// The catalogue panel when the service is away: the notice over its content area names what
// failed and why, "重试" asks again at once, the back-off asks again by itself, and the panel
// fills without a restart once the service answers. The service addresses are read when the
// program starts, so the test runs itself again with addresses where nothing listens yet;
// the stand-in is started on those ports later.

namespace {

const char *const kHttpPort = "AURELO_NOTICE_TEST_HTTP_PORT";
const char *const kSoapPort = "AURELO_NOTICE_TEST_SOAP_PORT";

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

enum Trigger
{
    AtStart,
    Search,
    Album
};

} // namespace

Q_DECLARE_METATYPE(Trigger)

class TestCatalogueNotice : public QObject
{
    Q_OBJECT

    std::unique_ptr<OnlinePanel> makePanel()
    {
        auto panel = std::make_unique<OnlinePanel>();
        panel->show();
        return panel;
    }

private slots:
    void initTestCase() { DownImageHttp::setCacheRoot(QDir::currentPath() + QStringLiteral("/SongImage")); }

    void cleanup()
    {
        AureloService::setDefaultEndpoint(QString());
        RetryBackoff::setDelays(2000, 60000);
    }

    void backOffDoublesUpToAMinute()
    {
        RetryBackoff backoff;
        QList<int> delays;
        for (int i = 0; i < 8; ++i) {
            delays << backoff.nextDelayMs();
            backoff.schedule();
            QVERIFY(backoff.isScheduled());
            backoff.cancel();
        }
        QCOMPARE(delays, (QList<int>{2000, 4000, 8000, 16000, 32000, 60000, 60000, 60000}));
        backoff.reset();
        QCOMPARE(backoff.nextDelayMs(), 2000);
        QVERIFY(!backoff.isScheduled());
    }

    void noticeNamesTheFailure_data()
    {
        QTest::addColumn<Trigger>("trigger");
        QTest::addColumn<int>("status"); // 0: nothing listens; else the catalogue's error status
        QTest::addColumn<int>("view");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("reasonPart");
        QTest::addColumn<QString>("failed");
        QTest::newRow("class list, service down")
            << AtStart << 0 << int(OnlinePanel::RankingView) << QStringLiteral("无法连接服务器")
            << QStringLiteral("网络错误") << QStringLiteral("classes");
        QTest::newRow("rankings, error status")
            << AtStart << 503 << int(OnlinePanel::RankingView) << QStringLiteral("加载失败")
            << QStringLiteral("503") << QStringLiteral("ranking:点击排行榜");
        QTest::newRow("search answer, site down")
            << Search << 0 << int(OnlinePanel::BookListView) << QStringLiteral("无法连接服务器")
            << QStringLiteral("网络错误") << QStringLiteral("search");
        QTest::newRow("album for the book page, service down")
            << Album << 0 << int(OnlinePanel::DetailsView) << QStringLiteral("无法连接服务器")
            << QStringLiteral("网络错误") << QStringLiteral("album");
        QTest::newRow("album for the book page, error status")
            << Album << 503 << int(OnlinePanel::DetailsView) << QStringLiteral("加载失败")
            << QStringLiteral("503") << QStringLiteral("album");
    }

    void noticeNamesTheFailure()
    {
        QFETCH(Trigger, trigger);
        QFETCH(int, status);
        QFETCH(int, view);
        QFETCH(QString, title);
        QFETCH(QString, reasonPart);
        QFETCH(QString, failed);
        // No try by itself during the test: what is seen is the first failure.
        RetryBackoff::setDelays(600000, 600000);
        HttpFixture fixture;
        if (status != 0) {
            fixture.fallback([status](const HttpFixture::Request &) {
                HttpFixture::Reply reply;
                reply.status = status;
                reply.body = "service unavailable";
                return reply;
            });
            AureloService::setDefaultEndpoint(fixture.baseUrl() +
                                              QStringLiteral("/AureloServiceAndroid.asmx"));
        }
        auto panel = makePanel();
        InlineNotice *notice = panel->notice();
        if (trigger == Search) {
            // The start-up failures are answered first; the search's is the one shown.
            QTRY_VERIFY(panel->failedRequests().contains(QStringLiteral("classes")));
            panel->findChild<QLineEdit *>(QStringLiteral("searchEdit"))->setText(QStringLiteral("三国"));
            panel->findChild<QPushButton *>(QStringLiteral("searchButton"))->click();
        } else if (trigger == Album) {
            panel->slot_JumpToDownPage(QStringLiteral("1"));
            // The page says its book is on the way rather than showing nothing or the last one.
            QCOMPARE(panel->currentView(), int(OnlinePanel::DetailsView));
            QVERIFY(notice->isVisible());
            QVERIFY(notice->isLoading());
            QCOMPARE(notice->title(), QStringLiteral("正在加载…"));
        }
        QTRY_VERIFY_WITH_TIMEOUT(panel->failedRequests().contains(failed), 20000);
        QCOMPARE(panel->currentView(), view);
        QVERIFY(notice->isVisible());
        QVERIFY(!notice->isLoading());
        QCOMPARE(notice->title(), title);
        QVERIFY2(notice->reason().contains(reasonPart), qPrintable(notice->reason()));
        QCOMPARE(notice->toolTip(), notice->reason());
        QPushButton *retry = notice->retryButton();
        QVERIFY(retry->isVisible() && retry->isEnabled());
        QCOMPARE(retry->text(), QStringLiteral("重试"));
        QCOMPARE(retry->accessibleName(), QStringLiteral("重试"));
        // The notice lies over the content area, above the views.
        QCOMPARE(notice->geometry(),
                 panel->findChild<QWidget *>(QStringLiteral("stackedWidget"))->geometry());
        QVERIFY(panel->retryBackoff()->isScheduled());
    }

    void retryAsksAgainAtOnce()
    {
        RetryBackoff::setDelays(600000, 600000);
        HttpFixture fixture;
        fixture.fallback([](const HttpFixture::Request &) {
            HttpFixture::Reply reply;
            reply.status = 503;
            return reply;
        });
        AureloService::setDefaultEndpoint(fixture.baseUrl() + QStringLiteral("/AureloServiceAndroid.asmx"));
        auto panel = makePanel();
        // The class list and the five rankings fail.
        QTRY_COMPARE_WITH_TIMEOUT(fixture.requestCount(), 6, 20000);
        QTRY_COMPARE(panel->failedRequests().filter(QStringLiteral("ranking:")).size(), 5);
        QTRY_VERIFY(panel->failedRequests().contains(QStringLiteral("classes")));
        panel->notice()->retryButton()->click();
        // Each is asked again at once, and fails again: the notice stays, its button usable.
        QTRY_COMPARE_WITH_TIMEOUT(fixture.requestCount(), 12, 20000);
        QTRY_COMPARE(panel->failedRequests().filter(QStringLiteral("ranking:")).size(), 5);
        QVERIFY(panel->notice()->isVisible());
        QTRY_VERIFY(panel->notice()->retryButton()->isEnabled());
    }

    // The stand-in comes up 5 s after the panel: the notice is there first, then the panel
    // fills by itself, with no restart and no click.
    void fillsByItselfWhenTheServiceComesUp()
    {
        RetryBackoff::setDelays(500, 2000);
        auto panel = makePanel();
        QElapsedTimer clock;
        clock.start();
        QTRY_VERIFY_WITH_TIMEOUT(panel->notice()->isVisible() && !panel->notice()->isLoading(), 15000);
        QCOMPARE(panel->notice()->title(), QStringLiteral("无法连接服务器"));
        QVERIFY(panel->categories().isEmpty());

        ServerProcess server;
        bool started = false;
        QTimer::singleShot(qMax<qint64>(0, 5000 - clock.elapsed()), [&] {
            started = server.start({QStringLiteral("--http-port"), qEnvironmentVariable(kHttpPort),
                                    QStringLiteral("--soap-port"), qEnvironmentVariable(kSoapPort)});
        });
        QTRY_VERIFY_WITH_TIMEOUT(started, 90000);
        MyTableWidget *table = panel->rankingTable();
        QTRY_VERIFY_WITH_TIMEOUT(!panel->categories().isEmpty() && table->rowCount() > 10 &&
                                     table->item(0, 6) &&
                                     table->item(0, 6)->text() == QStringLiteral("热门主播"),
                                 60000);
        QTRY_VERIFY(panel->failedRequests().isEmpty());
        QVERIFY(!panel->notice()->isVisible());
        QCOMPARE(panel->retryBackoff()->nextDelayMs(), RetryBackoff::firstDelayMs());
    }
};

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty(kSoapPort)) {
        // Addresses where nothing listens; the stand-in comes there later.
        QCoreApplication app(argc, argv);
        const QString http = QString::number(freePort());
        const QString soap = QString::number(freePort());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QLatin1String(kHttpPort), http);
        env.insert(QLatin1String(kSoapPort), soap);
        env.insert(QStringLiteral("AURELO_SITE_BASE"), QStringLiteral("http://127.0.0.1:") + http);
        env.insert(QStringLiteral("AURELO_ACCOUNT_BASE"), QStringLiteral("http://127.0.0.1:") + http);
        env.insert(QStringLiteral("AURELO_CATALOGUE_URL"),
                   QStringLiteral("http://127.0.0.1:%1/AureloServiceAndroid.asmx").arg(soap));
        return runAgainWith(env);
    }
    QApplication app(argc, argv);
    TestCatalogueNotice test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_cataloguenotice.moc"
