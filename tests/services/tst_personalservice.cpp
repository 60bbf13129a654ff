/*
 * Drives PersonalService against a local HTTP fixture whose fallback handler answers each request
 * from a table of canned replies keyed by action, or with a 404. Before every test, init clears
 * that table and the records of message boxes and opened pages, then builds a fresh service
 * pointed at the fixture; cleanup destroys it again. The helpers signIn and signInOwning bring the
 * service into a signed-in state, the second also with bought ids. Both then clear the recorded
 * requests, so each test sees only its own traffic. Tests check the request targets and bodies the
 * fixture recorded, the signals emitted, the questions asked through MessageBoxHelper or an
 * installed ServicePrompt, and the pages sent to the URL handler.
 */
#include "Globals.h"
#include "HttpFixture.h"
#include "MessageBoxHelper.h"
#include "PersonalService.h"
#include "ServicePrompt.h"
#include "UrlCatcher.h"

#include <QDesktopServices>
#include <QMutex>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include "WebApiRequest.h"
#include <QUrl>
#include <QUrlQuery>
#include <memory>

using WebApiRequest::actionOf;
using WebApiRequest::queryValue;

namespace {

} // namespace

class TestPersonalService : public QObject
{
    Q_OBJECT
private:
    HttpFixture m_fixture;
    // The fixture's fallback reads m_replies while tests write it, and both sides take this mutex.
    QMutex m_mutex;
    QMap<QString, HttpFixture::Reply> m_replies; // by action
    // Rebuilt in init for every test so sign-in state, balance and bought ids never carry over
    // between tests.
    std::unique_ptr<PersonalService> m_service;
    // Registered as the handler for the "http" scheme, so a page the service opens is recorded
    // here rather than shown.
    UrlCatcher m_browser;

    // Sets the canned reply for one action. QMap::insert replaces an earlier reply for the same
    // action, which lets a test change an answer between calls.
    void reply(const QString &action, const QByteArray &body, int status = 200)
    {
        HttpFixture::Reply r;
        r.status = status;
        r.contentType = "text/html; charset=utf-8";
        r.body = body;
        QMutexLocker lock(&m_mutex);
        m_replies.insert(action, r);
    }

    // Turns every recorded request into its action name, in the order the fixture received them,
    // for comparison with an expected call sequence.
    QStringList recordedActions() const
    {
        QStringList list;
        for (const auto &req : m_fixture.requests())
            list << actionOf(req.target);
        return list;
    }

    void signIn(const QString &name = QStringLiteral("听友"), int points = 0)
    {
        // The points go in unquoted, so "jifen" arrives as a JSON number here.
        reply(QStringLiteral("doLogin"), QStringLiteral("{\"status\":\"true\",\"user\":{\"username\":\"%1\",\"jifen\":%2}}")
                                             .arg(name)
                                             .arg(points)
                                             .toUtf8());
        QSignalSpy done(m_service.get(), &PersonalService::loginFinished);
        m_service->login(name, QStringLiteral("pw"));
        QVERIFY(done.wait(5000));
        QVERIFY(m_service->loggedIn());
        // Clearing afterwards keeps the doLogin request out of every later requestCount and
        // recordedActions check.
        m_fixture.clearRequests();
    }

    // Sign in, then let one purchase-history reply fill the bought ids.
    void signInOwning(const QStringList &ids)
    {
        signIn();
        QStringList items;
        // Ids go through as given, duplicates included, which boughtIdsWithoutDuplicates relies
        // on.
        for (const QString &id : ids)
            items << QStringLiteral("{\"target_id\":\"%1\"}").arg(id);
        reply(QStringLiteral("getBuyHistory"),
              "{\"status\":\"true\",\"buyhistory\":[" + items.join(QLatin1Char(',')).toUtf8() + "]}");
        QSignalSpy done(m_service.get(), &PersonalService::signalGetBuyHistoryFinished);
        m_service->getBuyHistory();
        QVERIFY(done.wait(5000));
        m_fixture.clearRequests();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Registered once for the whole test case. Each request is matched by the action in its
        // target, and an action with no canned reply gets the 404.
        m_fixture.fallback([this](const HttpFixture::Request &req) {
            QMutexLocker lock(&m_mutex);
            HttpFixture::Reply notFound;
            notFound.status = 404;
            return m_replies.value(actionOf(req.target), notFound);
        });
        // QDesktopServices calls the named slot of m_browser for every http page opened from now
        // on.
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &m_browser, "open");
    }

    // Removes the handler so QDesktopServices keeps no pointer to m_browser after the test case.
    void cleanupTestCase() { QDesktopServices::unsetUrlHandler(QStringLiteral("http")); }

    void init()
    {
        MessageBoxHelper::reset();
        // Any question a test did not preset is answered Yes unless that test sets another
        // default.
        MessageBoxHelper::setDefaultAnswer(QMessageBox::Yes);
        m_browser.opened.clear();
        {
            QMutexLocker lock(&m_mutex);
            m_replies.clear();
        }
        m_service = std::make_unique<PersonalService>();
        // The fixture's base plus the same "/index.php?s=Home/Json/" prefix that the request
        // targets are later checked against.
        m_service->setApiBase(m_fixture.baseUrl() + QStringLiteral("/index.php?s=Home/Json/"));
        m_fixture.clearRequests();
    }

    void cleanup() { m_service.reset(); }

    // The shared instance is a different object from m_service, so setApiBase on the test's
    // service leaves the shared one at g_apiBase.
    void instanceIsShared()
    {
        QVERIFY(PersonalService::instance());
        QCOMPARE(PersonalService::instance(), PersonalService::instance());
        QCOMPARE(PersonalService::instance()->apiBase(), g_apiBase);
    }

    // "signalled" says whether loginFinished fires at all. A boolean or text status, a byte order
    // mark, a missing final brace and a trailing line break all still sign in, and "jifen" as
    // string or number gives balance 88. A wrong password signals but stays signed out, while a
    // non-JSON reply signals nothing.
    void loginReplies_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("signalled");
        QTest::addColumn<bool>("loggedIn");
        const QByteArray ok = "{\"status\":true,\"user\":{\"username\":\"听友\",\"jifen\":\"88\"}}";
        QTest::newRow("status boolean") << ok << true << true;
        QTest::newRow("status text") << QByteArray("{\"status\":\"true\",\"user\":{\"username\":\"听友\",\"jifen\":88}}")
                                     << true << true;
        QTest::newRow("wrong password") << QByteArray("{\"status\":\"false\",\"msg\":\"密码错误\"}") << true << false;
        QTest::newRow("BOM before {") << "\xEF\xBB\xBF" + ok << true << true;
        QTest::newRow("final } missing")
            << QByteArray("{\"user\":{\"username\":\"听友\",\"jifen\":88},\"status\":\"true\"") << true << true;
        QTest::newRow("line break after }") << ok + "\r\n" << true << true;
        QTest::newRow("not JSON") << QByteArray("<html>error</html>") << false << false;
    }

    void loginReplies()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, signalled);
        QFETCH(bool, loggedIn);
        reply(QStringLiteral("doLogin"), body);
        QSignalSpy done(m_service.get(), &PersonalService::loginFinished);
        m_service->login(QStringLiteral("听友"), QStringLiteral("pw"));
        // Waits until the request reaches the fixture, so the later waits measure only the reply
        // handling.
        QTRY_COMPARE(m_fixture.requestCount(), 1);
        if (signalled)
            QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 5000);
        else
            QTest::qWait(300);
        QCOMPARE(done.count(), signalled ? 1 : 0);
        QCOMPARE(m_service->loggedIn(), loggedIn);
        QCOMPARE(m_service->userName(), loggedIn ? QStringLiteral("听友") : QString());
        QCOMPARE(m_service->balance(), loggedIn ? 88 : 0);
        if (signalled)
            QVERIFY(done.at(0).at(0).toString().startsWith(QLatin1Char('{')));
    }

    // A later sign-in signs out first, whatever its outcome.
    void loginResetsState()
    {
        signInOwning({QStringLiteral("5")});
        QCOMPARE(m_service->boughtIds(), QStringList{QStringLiteral("5")});
        reply(QStringLiteral("doLogin"), "{\"status\":\"false\"}");
        QSignalSpy done(m_service.get(), &PersonalService::loginFinished);
        m_service->login(QStringLiteral("x"), QStringLiteral("y"));
        // Checked straight after login returns, before any reply: the old sign-in and bought ids
        // are cleared synchronously.
        QVERIFY(!m_service->loggedIn());
        QVERIFY(m_service->boughtIds().isEmpty());
        QVERIFY(done.wait(5000));
        QVERIFY(!m_service->loggedIn());
        QCOMPARE(m_service->userName(), QString());
    }

    // Values keep "&", "#", "+", "%", spaces and Chinese text intact.
    void valuesArePercentEncoded()
    {
        reply(QStringLiteral("doLogin"), "{\"status\":\"false\"}");
        const QString user = QStringLiteral("a&b=c");
        const QString password = QStringLiteral("p#+%&x 听书");
        m_service->login(user, password);
        QTRY_COMPARE(m_fixture.requestCount(), 1);
        const QByteArray target = m_fixture.requests().at(0).target;
        // The action comes first in the query, directly followed by the username.
        QVERIFY2(target.startsWith("/index.php?s=Home/Json/doLogin&username="), target.constData());
        QCOMPARE(queryValue(target, QStringLiteral("username")), user);
        QCOMPARE(queryValue(target, QStringLiteral("password")), password);
        // Exactly three items (s, username and password) show that "&", "=", "#" and "+" in the
        // values were encoded rather than splitting the query.
        QCOMPARE(QUrlQuery(QUrl(QString::fromUtf8(target))).queryItems().size(), 3);
    }

    // Signed out, getDD sends no request and emits nothing; the 300 ms wait gives a stray request
    // or signal time to appear.
    void getDDWhileSignedOutSendsNothing()
    {
        QSignalSpy balance(m_service.get(), &PersonalService::signalUpdateDerUvo);
        m_service->getDD();
        QTest::qWait(300);
        QCOMPARE(m_fixture.requestCount(), 0);
        QCOMPARE(balance.count(), 0);
    }

    void getDDUpdatesBalance()
    {
        // Signing in with 5 points makes the later 321 visibly replace the login balance.
        signIn(QStringLiteral("听友"), 5);
        reply(QStringLiteral("getDD"), "{\"deruvo\":\"321\"}");
        QSignalSpy balance(m_service.get(), &PersonalService::signalUpdateDerUvo);
        m_service->getDD();
        QVERIFY(balance.wait(5000));
        // "deruvo" arrives as the string "321" and is read as the number 321.
        QCOMPARE(balance.at(0).at(0).toInt(), 321);
        QCOMPARE(m_service->balance(), 321);
        QCOMPARE(queryValue(m_fixture.requests().at(0).target, QStringLiteral("username")), QStringLiteral("听友"));
    }

    // Each action: its request and its completion signal with the reply's status.
    void actions_data()
    {
        // Selects which service call the switch in actions makes.
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("query"); // expected "key=value" pairs after the action, decoded
        // Stored as a SIGNAL() string because QSignalSpy also accepts a signature string, which
        // lets one row name any of the seven signals.
        QTest::addColumn<QByteArray>("signal");
        // getComment adds fixed page=0 and no=10000 after the book id; doPressent sends username,
        // bookid and typeid in that order.
        QTest::newRow("getComment") << 0 << "getComment" << "bookid=12&page=0&no=10000"
                                    << QByteArray(SIGNAL(signalGetCommentFinished(QString, bool)));
        QTest::newRow("getBuyHistory") << 1 << "getBuyHistory" << "username=听友"
                                       << QByteArray(SIGNAL(signalGetBuyHistoryFinished(QString, bool)));
        QTest::newRow("getMark") << 2 << "getMark" << "username=听友"
                                 << QByteArray(SIGNAL(signalGetFavoriteFinished(QString, bool)));
        // The search text must come back decoded exactly, spaces and "&" included.
        QTest::newRow("doSearch") << 3 << "doSearch" << "q=三体 & more"
                                  << QByteArray(SIGNAL(signalSearchFinished(QString, bool)));
        QTest::newRow("doPressent") << 4 << "doPressent" << "username=听友&bookid=12&typeid=3"
                                    << QByteArray(SIGNAL(signalDoPresentFinished(QString, bool)));
        QTest::newRow("getPressentList") << 5 << "getPressentList" << ""
                                         << QByteArray(SIGNAL(signalGetPressentListFinished(QString, bool)));
        QTest::newRow("get_hot_cast") << 6 << "get_hot_cast" << ""
                                      << QByteArray(SIGNAL(sig_getHotCastFinished(QString, bool)));
    }

    void actions()
    {
        QFETCH(int, which);
        QFETCH(QString, action);
        QFETCH(QString, query);
        QFETCH(QByteArray, signal);
        signIn();
        // Each action runs twice, first with status as the string "true" and then as boolean
        // false, so both spellings are checked.
        for (const QByteArray &status : {QByteArray("\"true\""), QByteArray("false")}) {
            m_fixture.clearRequests();
            // The trailing "\n" must be trimmed: the text compared below has none.
            reply(action, "{\"status\":" + status + "}\n");
            QSignalSpy done(m_service.get(), signal.constData());
            switch (which) {
            case 0: m_service->getComment(QStringLiteral("12")); break;
            case 1: m_service->getBuyHistory(); break;
            case 2: m_service->getFavorite(); break;
            case 3: m_service->search(QStringLiteral("三体 & more")); break;
            case 4: m_service->sendPresent(QStringLiteral("12"), QStringLiteral("3")); break;
            case 5: m_service->getPresentList(); break;
            case 6: m_service->getHotCast(); break;
            }
            QVERIFY(done.wait(5000));
            // The second signal argument is the status read from the reply.
            QCOMPARE(done.at(0).at(1).toBool(), status == "\"true\"");
            // The first argument is the cleaned reply text.
            QCOMPARE(done.at(0).at(0).toString(), QStringLiteral("{\"status\":%1}").arg(QString::fromUtf8(status)));
            const HttpFixture::Request req = m_fixture.requests().at(0);
            QCOMPARE(req.method, QByteArray("GET"));
            QCOMPARE(actionOf(req.target), action);
            QStringList pairs;
            const auto items = QUrlQuery(QUrl(QString::fromUtf8(req.target))).queryItems(QUrl::FullyDecoded);
            // Item 0 is the action selector, so only the pairs after it are compared.
            for (int i = 1; i < items.size(); ++i) // item 0 is s=Home/Json/<action>
                pairs << items[i].first + QLatin1Char('=') + items[i].second;
            QCOMPARE(pairs.join(QLatin1Char('&')), query);
        }
    }

    void postComment()
    {
        // A "+" in the username must survive as "+" rather than decode to a space.
        signIn(QStringLiteral("a+b"));
        reply(QStringLiteral("postComment"), "{\"status\":\"true\"}");
        QSignalSpy done(m_service.get(), &PersonalService::signalCommentFinished);
        m_service->postComment(QStringLiteral("好书 & 100% 推荐+"), QStringLiteral("12"));
        QVERIFY(done.wait(5000));
        QCOMPARE(done.at(0).at(1).toBool(), true);
        const HttpFixture::Request req = m_fixture.requests().at(0);
        QCOMPARE(req.method, QByteArray("POST"));
        // A POST carries only the action in its target; all values go in the body.
        QCOMPARE(req.target, QByteArray("/index.php?s=Home/Json/postComment"));
        QCOMPARE(req.headers.value("content-type"), QByteArray("application/x-www-form-urlencoded"));
        const QUrlQuery form(QString::fromUtf8(req.body));
        // Three form fields with username first; "&", "%" and "+" in the content are encoded, so
        // they do not split or change the body.
        QCOMPARE(form.queryItems().size(), 3);
        QCOMPARE(form.queryItems().at(0).first, QStringLiteral("username"));
        QCOMPARE(form.queryItemValue(QStringLiteral("username"), QUrl::FullyDecoded), QStringLiteral("a+b"));
        QCOMPARE(form.queryItemValue(QStringLiteral("target_id")), QStringLiteral("12"));
        QCOMPARE(form.queryItemValue(QStringLiteral("content"), QUrl::FullyDecoded), QStringLiteral("好书 & 100% 推荐+"));
    }

    void boughtIdsWithoutDuplicates()
    {
        // The first history reply brings 3, 4 and 3; the second brings 4 and 7. Together they give
        // 3, 4, 7: duplicates within and across replies are dropped and first-seen order is kept.
        signInOwning({QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("3")});
        reply(QStringLiteral("getBuyHistory"), "{\"status\":\"true\",\"buyhistory\":[{\"target_id\":4},{\"target_id\":7}]}");
        QSignalSpy done(m_service.get(), &PersonalService::signalGetBuyHistoryFinished);
        m_service->getBuyHistory();
        QVERIFY(done.wait(5000));
        QCOMPARE(m_service->boughtIds(), (QStringList{"3", "4", "7"}));
        // A failed history reply adds nothing.
        reply(QStringLiteral("getBuyHistory"), "{\"status\":\"false\",\"buyhistory\":[{\"target_id\":9}]}");
        m_service->getBuyHistory();
        // The same spy waits for its second emission.
        QVERIFY(done.wait(5000));
        QCOMPARE(done.last().at(1).toBool(), false);
        // The failed reply is still signalled, but id 9 from its array is not added.
        QCOMPARE(m_service->boughtIds().size(), 3);
    }

    // Two requests in flight on one instance: each reply is read by its own request's kind.
    void overlappingRepliesAreReadByTheirOwnKind()
    {
        HttpFixture::Reply slow;
        slow.body = "{\"status\":\"true\",\"comment\":\"null\"}";
        // The comment reply is held for 400 ms, so the search reply, sent second, arrives first.
        slow.delayMs = 400;
        {
            QMutexLocker lock(&m_mutex);
            m_replies.insert(QStringLiteral("getComment"), slow);
        }
        reply(QStringLiteral("doSearch"), "{\"status\":\"true\",\"list\":[]}");
        QSignalSpy comments(m_service.get(), &PersonalService::signalGetCommentFinished);
        QSignalSpy found(m_service.get(), &PersonalService::signalSearchFinished);
        m_service->getComment(QStringLiteral("1"));
        m_service->search(QStringLiteral("x"));
        QTRY_COMPARE_WITH_TIMEOUT(comments.count() + found.count(), 2, 5000);
        QCOMPARE(comments.count(), 1);
        QCOMPARE(found.count(), 1);
        // Each signal carries its own reply's body, so neither reply was read as the other kind.
        QVERIFY(comments.at(0).at(0).toString().contains(QStringLiteral("comment")));
        QVERIFY(found.at(0).at(0).toString().contains(QStringLiteral("list")));
    }

    void networkErrorEmitsNothing()
    {
        // An HTTP 500 whose body would otherwise mean success.
        reply(QStringLiteral("getPressentList"), "{\"status\":\"true\"}", 500);
        QSignalSpy done(m_service.get(), &PersonalService::signalGetPressentListFinished);
        m_service->getPresentList();
        QTRY_COMPARE(m_fixture.requestCount(), 1);
        QTest::qWait(300);
        // Neither a completion signal nor its false status follows an HTTP error.
        QCOMPARE(done.count(), 0);
    }

    // Every request ends: its completion signal, or the failure signal with the request's
    // kind and why.
    void failureEndsWithAReason_data()
    {
        QTest::addColumn<int>("status"); // 0: nothing listens
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("reasonPart");
        QTest::newRow("error status") << 500 << QByteArray("{\"status\":\"true\"}")
                                      << int(ServiceFailure::HttpStatus) << QStringLiteral("HTTP 500");
        QTest::newRow("unreadable answer") << 200 << QByteArray("<html>maintenance</html>")
                                           << int(ServiceFailure::BadAnswer) << QStringLiteral("无法读取");
        // The "网络错误" part and the different title mark a connection failure, apart from the other
        // two kinds.
        QTest::newRow("no connection") << 0 << QByteArray() << int(ServiceFailure::Network)
                                       << QStringLiteral("网络错误");
    }

    void failureEndsWithAReason()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, kind);
        QFETCH(QString, reasonPart);
        if (status == 0) {
            // Listening on port 0 takes a free local port; the probe is destroyed at the end of
            // this block, so nothing accepts connections there when the search is sent.
            QTcpServer probe;
            probe.listen(QHostAddress::LocalHost, 0);
            m_service->setApiBase(QStringLiteral("http://127.0.0.1:%1/index.php?s=Home/Json/").arg(probe.serverPort()));
        } else {
            reply(QStringLiteral("doSearch"), body, status);
        }
        QSignalSpy done(m_service.get(), &PersonalService::signalSearchFinished);
        QSignalSpy failed(m_service.get(), &PersonalService::signalRequestFailed);
        m_service->search(QStringLiteral("书"));
        // QTRY_COMPARE polls with its default timeout, long enough for the refused connection to
        // be reported.
        QTRY_COMPARE(failed.count(), 1);
        // The first argument names the request kind, which is Search for this call.
        QCOMPARE(failed.at(0).at(0).value<PersonalService::RequestKind>(), PersonalService::Search);
        const ServiceFailure failure = failed.at(0).at(1).value<ServiceFailure>();
        QCOMPARE(int(failure.kind), kind);
        QVERIFY2(failure.reason().contains(reasonPart), qPrintable(failure.reason()));
        // The title depends only on the kind: one for connection failures, another for HTTP and
        // unreadable answers.
        QCOMPARE(failure.title(), kind == ServiceFailure::Network ? QStringLiteral("无法连接服务器")
                                                                   : QStringLiteral("加载失败"));
        QCOMPARE(done.count(), 0);
        // Failures reach listeners only through the signal; no message box is shown.
        QVERIFY(MessageBoxHelper::shown().isEmpty());
    }

    // The service asks through the installed prompt, never with a box of its own.
    void buyQuestionsGoThroughThePrompt()
    {
        // Records every message and declines every confirmation.
        struct Recorder : ServicePrompt
        {
            QStringList told;
            void inform(const QString &title, const QString &text) override { told << title + QLatin1Char('/') + text; }
            bool confirm(const QString &title, const QString &text) override
            {
                told << title + QLatin1Char('/') + text;
                return false;
            }
        } recorder;
        ServicePrompt::install(&recorder);
        signInOwning({QStringLiteral("12")});
        QSignalSpy bought(m_service.get(), &PersonalService::doBuyFinished);
        m_service->buyBook(QStringLiteral("12"));
        // Removed right after buyBook, since the already-bought path asks and signals before
        // buyBook returns.
        ServicePrompt::install(nullptr);
        // The only question asked is the already-bought notice.
        QCOMPARE(recorder.told, QStringList{QStringLiteral("提示/已购买过，不需再次购买！")});
        QCOMPARE(bought.count(), 1);
        QVERIFY(MessageBoxHelper::shown().isEmpty());
    }

    void buyBookAlreadyBought()
    {
        signInOwning({QStringLiteral("12")});
        QSignalSpy bought(m_service.get(), &PersonalService::doBuyFinished);
        m_service->buyBook(QStringLiteral("12"));
        // Counted without waiting: the already-bought answer is emitted synchronously.
        QCOMPARE(bought.count(), 1);
        // An empty text with success true.
        QCOMPARE(bought.at(0).at(0).toString(), QString());
        QCOMPARE(bought.at(0).at(1).toBool(), true);
        const auto boxes = MessageBoxHelper::shown();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].title, QStringLiteral("提示"));
        QCOMPARE(boxes[0].text, QStringLiteral("已购买过，不需再次购买！"));
        // Time for any stray request to reach the fixture; none should be sent for a book already
        // owned.
        QTest::qWait(200);
        QCOMPARE(m_fixture.requestCount(), 0);
    }

    void buyFlow_data()
    {
        QTest::addColumn<QString>("price");
        QTest::addColumn<int>("balance");
        QTest::addColumn<QList<QMessageBox::StandardButton>>("answers");
        QTest::addColumn<QByteArray>("doBuyReply");
        QTest::addColumn<QStringList>("questions");
        QTest::addColumn<QStringList>("requests");
        // For "requests", checks stops after getDD and getPrice; buys adds doBuy.
        QTest::addColumn<int>("outcome"); // -1 no signal, 0 failure, 1 success
        QTest::addColumn<bool>("topUp");

        const QString confirm20 = QStringLiteral("需要扣除20听豆,是否购买？");
        const QStringList checks = {"getDD", "getPrice"};
        const QStringList buys = {"getDD", "getPrice", "doBuy"};
        const QByteArray ok = "{\"status\":\"true\"}";
        using B = QList<QMessageBox::StandardButton>;
        // A price of 0 skips the question. A price equal to the balance is enough. When the
        // balance is short, the purchase is still confirmed first and then a top-up is offered,
        // and accepting it opens the pay page. An empty price sends no doBuy and asks nothing.
        QTest::newRow("free book buys without asking")
            << "0" << 0 << B{} << ok << QStringList{} << buys << 1 << false;
        QTest::newRow("price equal to balance, confirmed")
            << "20" << 20 << B{QMessageBox::Yes} << ok << QStringList{confirm20} << buys << 1 << false;
        QTest::newRow("confirmation declined")
            << "20" << 20 << B{QMessageBox::No} << ok << QStringList{confirm20} << checks << -1 << false;
        QTest::newRow("too little, top-up accepted")
            << "20" << 19 << B{QMessageBox::Yes, QMessageBox::Yes} << ok
            << QStringList{confirm20, QStringLiteral("听豆不够，当前听豆为19是否进入充值？")} << checks << -1 << true;
        QTest::newRow("too little, top-up declined")
            << "20" << 19 << B{QMessageBox::Yes, QMessageBox::No} << ok
            << QStringList{confirm20, QStringLiteral("听豆不够，当前听豆为19是否进入充值？")} << checks << -1 << false;
        QTest::newRow("purchase refused")
            << "20" << 50 << B{QMessageBox::Yes} << QByteArray("{\"status\":\"false\",\"info\":\"失败\"}")
            << QStringList{confirm20} << buys << 0 << false;
        // A refused purchase signals false, but the "已经购买" message signals true.
        QTest::newRow("bought before counts as success")
            << "20" << 50 << B{QMessageBox::Yes} << QByteArray("{\"status\":\"false\",\"msg\":\"已经购买\"}")
            << QStringList{confirm20} << buys << 1 << false;
        QTest::newRow("no price") << "" << 50 << B{} << ok << QStringList{} << checks << -1 << false;
    }

    void buyFlow()
    {
        QFETCH(QString, price);
        QFETCH(int, balance);
        QFETCH(QList<QMessageBox::StandardButton>, answers);
        QFETCH(QByteArray, doBuyReply);
        QFETCH(QStringList, questions);
        QFETCH(QStringList, requests);
        QFETCH(int, outcome);
        QFETCH(bool, topUp);

        signIn();
        // The balance goes as a JSON number and the price, below, as a quoted string.
        reply(QStringLiteral("getDD"), QStringLiteral("{\"deruvo\":%1}").arg(balance).toUtf8());
        reply(QStringLiteral("getPrice"), QStringLiteral("{\"rs\":\"%1\"}").arg(price).toUtf8());
        reply(QStringLiteral("doBuy"), doBuyReply);
        // Preset answers are used in order; setting the default to No makes any further question
        // decline.
        MessageBoxHelper::presetAnswers(answers);
        MessageBoxHelper::setDefaultAnswer(QMessageBox::No);

        QSignalSpy bought(m_service.get(), &PersonalService::doBuyFinished);
        m_service->buyBook(QStringLiteral("12"));
        // Read straight after buyBook returns, before any reply has arrived.
        QCOMPARE(m_service->requestKind(), PersonalService::BuyCheck);
        // Waits for exactly the requests this row expects, so a missing or extra one fails here or
        // below.
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture.requestCount(), requests.size(), 5000);
        if (outcome >= 0)
            QTRY_COMPARE_WITH_TIMEOUT(bought.count(), 1, 5000);
        else
            QTest::qWait(300);
        QCOMPARE(recordedActions(), requests);
        // The balance is whatever getDD reported during the buy.
        QCOMPARE(m_service->balance(), balance);
        QCOMPARE(m_service->currentBookId(), QStringLiteral("12"));
        const auto reqs = m_fixture.requests();
        QCOMPARE(queryValue(reqs[0].target, QStringLiteral("username")), QStringLiteral("听友"));
        // getPrice names the book as target_id, and doBuy below uses username and bookid.
        QCOMPARE(queryValue(reqs[1].target, QStringLiteral("target_id")), QStringLiteral("12"));
        if (reqs.size() > 2) {
            QCOMPARE(queryValue(reqs[2].target, QStringLiteral("username")), QStringLiteral("听友"));
            QCOMPARE(queryValue(reqs[2].target, QStringLiteral("bookid")), QStringLiteral("12"));
        }

        QStringList shown;
        for (const auto &box : MessageBoxHelper::shown()) {
            QCOMPARE(box.title, QStringLiteral("提示"));
            shown << box.text;
        }
        QCOMPARE(shown, questions);
        QCOMPARE(bought.count(), outcome >= 0 ? 1 : 0);
        if (outcome >= 0) {
            QCOMPARE(bought.at(0).at(1).toBool(), outcome == 1);
            // The purchase signal carries the doBuy reply body as sent.
            QCOMPARE(bought.at(0).at(0).toString(), QString::fromUtf8(doBuyReply));
        }
        QCOMPARE(m_browser.opened.size(), topUp ? 1 : 0);
        if (topUp)
            QCOMPARE(m_browser.opened.at(0), QUrl(g_accountBase + QStringLiteral("/User/Pay/index")));
    }

    // A balance that is not a whole number is unknown, not 0: it is not shown, it neither
    // opens the top-up page nor refuses the buy; the service decides.
    void balanceThatIsNoNumberIsUnknown_data()
    {
        QTest::addColumn<QByteArray>("deruvo");
        QTest::newRow("word") << QByteArray("\"abc\"");
        QTest::newRow("fraction") << QByteArray("12.5");
        QTest::newRow("number and word") << QByteArray("\"25听豆\"");
    }

    void balanceThatIsNoNumberIsUnknown()
    {
        QFETCH(QByteArray, deruvo);
        // Signing in with 5 points gives a known balance to start from.
        signIn(QStringLiteral("听友"), 5);
        QVERIFY(m_service->balanceKnown());
        reply(QStringLiteral("getDD"), "{\"deruvo\":" + deruvo + "}");
        reply(QStringLiteral("getPrice"), "{\"rs\":\"20\"}");
        reply(QStringLiteral("doBuy"), "{\"status\":\"true\"}");
        QSignalSpy shownBalance(m_service.get(), &PersonalService::signalUpdateDerUvo);
        m_service->getDD();
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture.requestCount(), 1, 5000);
        QTest::qWait(200);
        // A balance that is no whole number is not reported through the signal.
        QCOMPARE(shownBalance.count(), 0);
        QVERIFY(!m_service->balanceKnown());

        m_fixture.clearRequests();
        MessageBoxHelper::presetAnswers({QMessageBox::Yes});
        MessageBoxHelper::setDefaultAnswer(QMessageBox::Yes);
        QSignalSpy bought(m_service.get(), &PersonalService::doBuyFinished);
        m_service->buyBook(QStringLiteral("12"));
        QTRY_COMPARE_WITH_TIMEOUT(bought.count(), 1, 5000);
        // The purchase still runs all three requests.
        QCOMPARE(recordedActions(), (QStringList{"getDD", "getPrice", "doBuy"}));
        QStringList shown;
        for (const auto &box : MessageBoxHelper::shown())
            shown << box.text;
        // Only the price question is asked, with no top-up offer.
        QCOMPARE(shown, QStringList{QStringLiteral("需要扣除20听豆,是否购买？")});
        QVERIFY(m_browser.opened.isEmpty());
    }

    // After a purchase the bought ids and then the balance are refreshed.
    void purchaseRefreshesIdsAndBalance()
    {
        signIn();
        reply(QStringLiteral("getDD"), "{\"deruvo\":30}");
        // A price of 0 means no question is asked.
        reply(QStringLiteral("getPrice"), "{\"rs\":0}");
        reply(QStringLiteral("doBuy"), "{\"status\":true}");
        reply(QStringLiteral("getBuyHistory"), "{\"status\":true,\"buyhistory\":[{\"target_id\":\"12\"}]}");
        QSignalSpy balance(m_service.get(), &PersonalService::signalUpdateDerUvo);
        m_service->buyBook(QStringLiteral("12"));
        // The balance signal comes last in a chain of five requests, hence the longer wait.
        QVERIFY(balance.wait(8000));
        // Confirms the order: the purchase, then bought ids, then balance.
        QCOMPARE(recordedActions(), (QStringList{"getDD", "getPrice", "doBuy", "getBuyHistory", "getDD"}));
        QCOMPARE(m_service->boughtIds(), QStringList{QStringLiteral("12")});
        QCOMPARE(balance.at(0).at(0).toInt(), 30);
    }
};

QTEST_MAIN(TestPersonalService)
#include "tst_personalservice.moc"
