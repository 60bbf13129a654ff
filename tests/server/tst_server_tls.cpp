/*
 * Runs the catalogue client and the web API client against a TLS server whose certificate comes
 * from a test authority. initTestCase makes that authority once and points AURELO_CA_FILE at its
 * file. Each data row then builds a server certificate of one kind and starts a server that logs
 * requests to its own file. It makes one catalogue call and one sign-in, stops the server, and
 * reads the log to check which requests arrived.
 */
#include "AureloService.h"
#include "PersonalService.h"
#include "ServerHarness.h"
#include "TestAuthority.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

// The player's catalogue client and web API client against the stand-in serving TLS. A
// certificate from the trusted test authority works; an expired one, one for another host,
// one from an unknown authority and a self-signed one each end the call with its reason,
// and the stand-in never sees a request (least of all the sign-in with its password).
class TestServerTls : public QObject
{
    Q_OBJECT
    TestAuthority authority;
    // Holds each row's request log and the server data folder; it is removed together with the
    // test object.
    QTemporaryDir data;

private slots:
    void initTestCase()
    {
        QVERIFY2(authority.make(), qPrintable(authority.error()));
        // Set before any client exists in this process. The trusted row can only succeed if the
        // clients accept certificates from this authority.
        qputenv("AURELO_CA_FILE", authority.authorityFile().toLocal8Bit());
        AureloService::setTimeouts(10000, 10000);
    }

    void certificates_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("reason"); // empty: the calls succeed
        QTest::newRow("trusted") << int(TestAuthority::Good) << QString();
        QTest::newRow("expired") << int(TestAuthority::Expired) << QStringLiteral("证书已过期");
        QTest::newRow("wrong host") << int(TestAuthority::WrongHost) << QStringLiteral("证书与服务器地址不符");
        QTest::newRow("unknown authority") << int(TestAuthority::UnknownAuthority)
                                           << QStringLiteral("证书不是受信任的机构签发的");
        QTest::newRow("self-signed") << int(TestAuthority::SelfSigned) << QStringLiteral("证书是自签名的");
    }

    void certificates()
    {
        QFETCH(int, kind);
        QFETCH(QString, reason);
        const TestAuthority::Pair pair = authority.server(TestAuthority::Kind(kind));
        QVERIFY2(!pair.cert.isEmpty(), qPrintable(authority.error()));
        // The kind number in the file name gives each row its own log in the shared folder, so no
        // row reads another row's requests.
        const QString log = data.path() + QStringLiteral("/requests-%1.log").arg(kind);
        ServerProcess server;
        QVERIFY2(server.startTls(pair.cert, pair.key, {"--request-log", log}, data.path() + "/data"),
                 qPrintable(server.errorText()));
        QVERIFY(server.siteBase().startsWith("https://"));

        // The catalogue.
        auto *catalogue = new AureloService;
        catalogue->setEndpoint(server.soapEndpoint());
        bool ended = false, isError = false;
        QString res;
        ServiceFailure failure;
        connect(catalogue, &AureloService::ended_GetClassList, this,
                [&, catalogue](const QString &r, bool e, const QString &) {
                    ended = true;
                    res = r;
                    isError = e;
                    failure = catalogue->failure();
                });
        QVERIFY(catalogue->start_GetClassList());
        QTRY_VERIFY_WITH_TIMEOUT(ended, 20000);
        // An error is expected exactly when the row names a reason.
        QCOMPARE(isError, !reason.isEmpty());
        if (reason.isEmpty()) {
            QVERIFY(!res.isEmpty());
        } else {
            QCOMPARE(failure.kind, ServiceFailure::Network);
            // The catalogue's failure text puts the row's reason directly after a fixed prefix, so
            // the match includes that prefix.
            QVERIFY2(failure.reason().contains(QStringLiteral("证书无法验证（") + reason), qPrintable(failure.reason()));
        }

        // The sign-in.
        PersonalService web;
        web.setApiBase(server.siteBase() + "/index.php?s=Home/Json/");
        QSignalSpy signedIn(&web, &PersonalService::loginFinished);
        QSignalSpy failed(&web, &PersonalService::signalRequestFailed);
        web.login("demo", "demo123");
        // Exactly one of the two signals must have fired. Both firing also fails the wait, because
        // the sum would be 2.
        QTRY_VERIFY_WITH_TIMEOUT(signedIn.size() + failed.size() == 1, 20000);
        if (reason.isEmpty()) {
            QVERIFY(web.loggedIn());
        } else {
            QCOMPARE(failed.size(), 1);
            // The ServiceFailure travels as argument 1 of the failure signal; argument 0 is not
            // checked.
            const auto why = failed.at(0).at(1).value<ServiceFailure>();
            QCOMPARE(why.kind, ServiceFailure::Network);
            QVERIFY2(why.reason().contains(reason), qPrintable(why.reason()));
        }

        // Stopping first lets the server finish writing its log before it is read; exit code 0
        // means a clean shutdown.
        QCOMPARE(server.stop(), 0);
        QFile file(log);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray lines = file.readAll();
        if (reason.isEmpty()) {
            // With a trusted certificate, both the sign-in and the catalogue call must appear in
            // the log.
            QVERIFY2(lines.contains("web doLogin") && lines.contains("soap GetClassList"), lines.constData());
        } else {
            QVERIFY2(lines.isEmpty(), lines.constData()); // nothing reached the stand-in
        }
    }
};

QTEST_GUILESS_MAIN(TestServerTls)
#include "tst_server_tls.moc"
