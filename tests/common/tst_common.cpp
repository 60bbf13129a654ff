#include "Globals.h"
#include "HttpFixture.h"
#include "MessageBoxHelper.h"

#include <QApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>
#include <memory>

class TestCommon : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void constants()
    {
        QCOMPARE(g_version, QStringLiteral("v1.07"));
        QVERIFY(!g_siteBase.endsWith(QLatin1Char('/')));
        QCOMPARE(g_apiBase, g_siteBase + QStringLiteral("/index.php?s=Home/Json/"));
        QVERIFY(g_serviceNs.endsWith(QLatin1Char('/')));
    }

    void presetAnswersAreUsedInOrderThenDefault()
    {
        MessageBoxHelper::presetAnswers({QMessageBox::No, QMessageBox::Yes});
        MessageBoxHelper::setDefaultAnswer(QMessageBox::No);
        QCOMPARE(MessageBoxHelper::question(nullptr, "提示", "a"), QMessageBox::No);
        QCOMPARE(MessageBoxHelper::question(nullptr, "提示", "b"), QMessageBox::Yes);
        QCOMPARE(MessageBoxHelper::question(nullptr, "提示", "c"), QMessageBox::No);
        // An answer the box does not offer falls back to its affirmative button.
        QCOMPARE(MessageBoxHelper::information(nullptr, "错误", "d"), QMessageBox::Ok);
        const auto shown = MessageBoxHelper::shown();
        QCOMPARE(shown.size(), 4);
        QCOMPARE(shown[3].title, QStringLiteral("错误"));
        QCOMPARE(shown[3].text, QStringLiteral("d"));
        MessageBoxHelper::reset();
        QVERIFY(MessageBoxHelper::shown().isEmpty());
    }

    void environmentAnswers()
    {
        qputenv("AURELO_MESSAGEBOX_ANSWER", "no");
        QCOMPARE(MessageBoxHelper::question(nullptr, "提示", "确定退出吗？"), QMessageBox::No);
        QCOMPARE(MessageBoxHelper::information(nullptr, "提示", "x"), QMessageBox::Ok);
        qunsetenv("AURELO_MESSAGEBOX_ANSWER");
        MessageBoxHelper::reset();
    }

    void fixtureServesAndRecords()
    {
        HttpFixture fixture;
        HttpFixture::Reply reply;
        reply.body = "hello";
        fixture.route("/a", reply);
        QNetworkAccessManager nam;
        std::unique_ptr<QNetworkReply> r(nam.get(QNetworkRequest(QUrl(fixture.baseUrl() + "/a?x=1"))));
        QSignalSpy finished(r.get(), &QNetworkReply::finished);
        QVERIFY(finished.wait(5000));
        QCOMPARE(r->readAll(), QByteArray("hello"));
        QCOMPARE(fixture.requestCount(), 1);
        QCOMPARE(fixture.requests().first().target, QByteArray("/a?x=1"));

        std::unique_ptr<QNetworkReply> missing(nam.get(QNetworkRequest(QUrl(fixture.baseUrl() + "/b"))));
        QSignalSpy finished2(missing.get(), &QNetworkReply::finished);
        QVERIFY(finished2.wait(5000));
        QCOMPARE(missing->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 404);
    }
};

QTEST_MAIN(TestCommon)
#include "tst_common.moc"
