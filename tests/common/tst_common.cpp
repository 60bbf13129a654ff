/*
 * Checks the shared constants, the message-box helper used for unattended runs, and the local HTTP
 * fixture that other suites serve from. The helper answers questions from a preset queue and then
 * a default, or from the AURELO_MESSAGEBOX_ANSWER environment variable, and keeps a record of what
 * it was asked. Tests that set any of these call reset afterwards, so the next test starts empty.
 * realBoxIsPlainText lets a real box open, which is why this suite needs a widget application.
 */
#include "Globals.h"
#include "HttpFixture.h"
#include "MessageBoxHelper.h"

#include <QApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <memory>

class TestCommon : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void constants()
    {
        // The version string is pinned. The site base must lack a trailing slash so that appending
        // the API path gives exactly one slash, while the service namespace must end in one.
        QCOMPARE(g_version, QStringLiteral("v1.07"));
        QVERIFY(!g_siteBase.endsWith(QLatin1Char('/')));
        QCOMPARE(g_apiBase, g_siteBase + QStringLiteral("/index.php?s=Home/Json/"));
        QVERIFY(g_serviceNs.endsWith(QLatin1Char('/')));
    }

    void presetAnswersAreUsedInOrderThenDefault()
    {
        // Presets are used in order, No then Yes. The third question finds the queue empty and
        // gets the default, No.
        MessageBoxHelper::presetAnswers({QMessageBox::No, QMessageBox::Yes});
        MessageBoxHelper::setDefaultAnswer(QMessageBox::No);
        QCOMPARE(MessageBoxHelper::question(nullptr, "提示", "a"), QMessageBox::No);
        QCOMPARE(MessageBoxHelper::question(nullptr, "提示", "b"), QMessageBox::Yes);
        QCOMPARE(MessageBoxHelper::question(nullptr, "提示", "c"), QMessageBox::No);
        // A notice with OK alone takes its only button.
        QCOMPARE(MessageBoxHelper::information(nullptr, "错误", "d"), QMessageBox::Ok);
        // Every box is recorded, the notice included, so there are four entries, the last with the
        // title and text passed in.
        const auto shown = MessageBoxHelper::shown();
        QCOMPARE(shown.size(), 4);
        QCOMPARE(shown[3].title, QStringLiteral("错误"));
        QCOMPARE(shown[3].text, QStringLiteral("d"));
        MessageBoxHelper::reset();
        QVERIFY(MessageBoxHelper::shown().isEmpty());
    }

    void environmentAnswers()
    {
        // With the variable set to no, a question answers No. A notice still answers Ok, its only
        // button.
        qputenv("AURELO_MESSAGEBOX_ANSWER", "no");
        QCOMPARE(MessageBoxHelper::question(nullptr, "提示", "确定退出吗？"), QMessageBox::No);
        QCOMPARE(MessageBoxHelper::information(nullptr, "提示", "x"), QMessageBox::Ok);
        // Unset before reset so later tests fall back to presets or to real boxes.
        qunsetenv("AURELO_MESSAGEBOX_ANSWER");
        MessageBoxHelper::reset();
    }

    // An answer the box does not offer never confirms it: the box takes its safe choice.
    void unofferedAnswerTakesTheSafeChoice_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("expected");
        const int yesNo = QMessageBox::Yes | QMessageBox::No;
        const int okCancel = QMessageBox::Ok | QMessageBox::Cancel;
        const int yesNoCancel = yesNo | QMessageBox::Cancel;
        // When the named button is not offered, the result is No if No is offered and Cancel
        // otherwise. A lone Ok is taken whatever the answer.
        QTest::newRow("ok on a purchase question") << QByteArray("ok") << yesNo << int(QMessageBox::No);
        QTest::newRow("ok on yes/no/cancel") << QByteArray("ok") << yesNoCancel << int(QMessageBox::No);
        QTest::newRow("yes on ok/cancel") << QByteArray("yes") << okCancel << int(QMessageBox::Cancel);
        QTest::newRow("no on ok/cancel") << QByteArray("no") << okCancel << int(QMessageBox::Cancel);
        QTest::newRow("offered yes") << QByteArray("yes") << yesNo << int(QMessageBox::Yes);
        QTest::newRow("offered ok") << QByteArray("ok") << okCancel << int(QMessageBox::Ok);
        QTest::newRow("notice") << QByteArray("no") << int(QMessageBox::Ok) << int(QMessageBox::Ok);
    }

    void unofferedAnswerTakesTheSafeChoice()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, buttons);
        QFETCH(int, expected);
        qputenv("AURELO_MESSAGEBOX_ANSWER", answer);
        const auto got = MessageBoxHelper::question(nullptr, "提示", "确定购买吗？",
                                                    QMessageBox::StandardButtons(QMessageBox::StandardButton(buttons)));
        // The environment and the record are cleared before comparing, because a failing QCOMPARE
        // returns at once and would leave them set for the next row.
        qunsetenv("AURELO_MESSAGEBOX_ANSWER");
        MessageBoxHelper::reset();
        QCOMPARE(int(got), expected);
    }

    void unattendedRecordStaysBounded()
    {
        qputenv("AURELO_MESSAGEBOX_ANSWER", "no");
        // After 3000 notices, the record must hold at most 1000 entries yet end with the newest,
        // 2999, so the oldest entries are the ones dropped.
        for (int i = 0; i < 3000; ++i)
            MessageBoxHelper::information(nullptr, "提示", QString::number(i));
        qunsetenv("AURELO_MESSAGEBOX_ANSWER");
        const auto shown = MessageBoxHelper::shown();
        MessageBoxHelper::reset();
        QVERIFY(shown.size() <= 1000);
        QCOMPARE(shown.last().text, QStringLiteral("2999"));
    }

    // A real box shows its text (which may carry the service's words) as plain text.
    void realBoxIsPlainText()
    {
        MessageBoxHelper::reset();
        // Markup and an img tag must come back unchanged, with PlainText format, so none of it is
        // interpreted.
        const QString text = QStringLiteral("<b>失败</b><img src=\"file:///etc/hostname\">");
        QString shown;
        int format = -1;
        // The zero-delay timer fires once the modal box's own event loop runs. It reads the box
        // and closes it with Ok. If no box is open it does nothing, and the comparisons below
        // fail.
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            shown = box->text();
            format = box->textFormat();
            box->done(QMessageBox::Ok);
        });
        // information returns only after the timer has closed the box, so shown and format are
        // filled by then.
        QCOMPARE(MessageBoxHelper::information(nullptr, QStringLiteral("提示"), text), QMessageBox::Ok);
        QCOMPARE(shown, text);
        QCOMPARE(format, int(Qt::PlainText));
    }

    void fixtureServesAndRecords()
    {
        HttpFixture fixture;
        HttpFixture::Reply reply;
        reply.body = "hello";
        fixture.route("/a", reply);
        QNetworkAccessManager nam;
        // The reply is deleted by its unique_ptr when the test ends, not left for the manager.
        std::unique_ptr<QNetworkReply> r(nam.get(QNetworkRequest(QUrl(fixture.baseUrl() + "/a?x=1"))));
        QSignalSpy finished(r.get(), &QNetworkReply::finished);
        QVERIFY(finished.wait(5000));
        QCOMPARE(r->readAll(), QByteArray("hello"));
        QCOMPARE(fixture.requestCount(), 1);
        // The recorded target is the path with its query, exactly as sent.
        QCOMPARE(fixture.requests().first().target, QByteArray("/a?x=1"));

        std::unique_ptr<QNetworkReply> missing(nam.get(QNetworkRequest(QUrl(fixture.baseUrl() + "/b"))));
        QSignalSpy finished2(missing.get(), &QNetworkReply::finished);
        QVERIFY(finished2.wait(5000));
        // A path with no route and no fallback is answered 404.
        QCOMPARE(missing->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 404);
    }
};

// QTEST_MAIN, not the GUI-less form, gives the real box an application to open in.
QTEST_MAIN(TestCommon)
#include "tst_common.moc"
