// The web site of aurelo-server: JSON API actions, account pages, served files and the
// guards against bad input.

#include "ServerHarness.h"

#include <QJsonArray>
#include <QUrl>
#include <QtTest>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Percent-encodes a whole value, so &, %, spaces or quotes inside a keyword or user name cannot
// split or alter the query or form parameters.
QByteArray encoded(const QString &text)
{
    return QUrl::toPercentEncoding(text);
}

// Returns the user's deruvo balance, or -1 when the reply has no deruvo key, as happens for an
// unknown user (see balanceAndPrice).
int balanceOf(quint16 port, const QByteArray &user)
{
    return apiCall(port, "getDD&username=" + user).value("deruvo").toInt(-1);
}

// A book of the sample catalogue whose price lies in [low, high].
QByteArray bookPricedBetween(quint16 port, int low, int high)
{
    // Tries ids 1 to 199 in order and returns the first whose rs lies in the inclusive range. For
    // example, low = high = 0 finds the first free book. An empty array means no match, and
    // callers check for that.
    for (int id = 1; id < 200; ++id) {
        const QJsonObject reply = apiCall(port, "getPrice&target_id=" + QByteArray::number(id));
        const QJsonValue price = reply.value("rs");
        // An undefined rs means the id is unknown. A present but non-numeric rs reads as 0 through
        // toInt and would count as free.
        if (!price.isUndefined() && price.toInt() >= low && price.toInt() <= high)
            return QByteArray::number(id);
    }
    return {};
}

QSet<QString> boughtIds(quint16 port, const QByteArray &user)
{
    QSet<QString> ids;
    for (const QJsonValue &entry :
         apiCall(port, "getBuyHistory&username=" + user).value("buyhistory").toArray())
        ids.insert(entry.toObject().value("target_id").toVariant().toString());
    return ids;
}

} // namespace

class TestServerWeb : public QObject
{
    Q_OBJECT

private:
    // One server shared by every slot, and Qt runs slots in declaration order. Purchases, marks
    // and comments made by earlier slots are still present for later ones, so reordering slots can
    // change results.
    ServerProcess m_server;
    quint16 port() const { return m_server.httpPort(); }

private slots:
    void initTestCase() { QVERIFY2(m_server.start(), qPrintable(m_server.errorText())); }
    // Exit code 0 shows the server shut down cleanly after every request the suite made.
    void cleanupTestCase() { QCOMPARE(m_server.stop(), 0); }

    void login_data()
    {
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<bool>("ok");
        QTest::newRow("demo account") << QByteArray("username=demo&password=demo123") << true;
        QTest::newRow("wrong password") << QByteArray("username=demo&password=demo124") << false;
        QTest::newRow("unknown user") << QByteArray("username=nobody&password=demo123") << false;
        // The quote and the comment marker must be treated as part of the name, so no user is
        // found.
        QTest::newRow("injection attempt") << QByteArray("username=demo'--&password=x") << false;
        // %64 decodes to d and %31%32 to 12. The server must decode the values before comparing,
        // giving demo / demo123.
        QTest::newRow("percent-encoded") << QByteArray("username=%64emo&password=demo%31%323") << true;
    }

    void login()
    {
        QFETCH(QByteArray, query);
        QFETCH(bool, ok);
        HttpReply raw;
        const QJsonObject reply = apiCall(port(), "doLogin&" + query, &raw);
        QCOMPARE(raw.status, 200);
        QVERIFY(raw.body.endsWith('}')); // the player appends a "}" to anything else
        // status is the text "true" or "false", not a JSON boolean.
        QCOMPARE(reply.value("status").toString(), QString(ok ? "true" : "false"));
        if (!ok) {
            QVERIFY(!reply.value("info").toString().isEmpty());
            QVERIFY(!reply.contains("user"));
            return;
        }
        const QJsonObject user = reply.value("user").toObject();
        QCOMPARE(user.value("username").toString(), QString("demo"));
        // In the sample data, demo is the account with id 1.
        QCOMPARE(user.value("id").toInt(), 1);
        QVERIFY(user.value("jifen").toInt() > 0);
        QVERIFY(user.value("createtime").toDouble() > 0);
        for (const char *key : {"email", "last_login", "dengji"})
            QVERIFY2(user.contains(key), key);
    }

    void passwordsAreNotStoredInClear()
    {
        QFile db(m_server.dataDir() + "/aurelo.db");
        QVERIFY(db.open(QIODevice::ReadOnly));
        // Reads the raw database file; the sample password must not appear in it as plain bytes.
        QVERIFY(!db.readAll().contains("demo123"));
    }

    void balanceAndPrice()
    {
        // xiaoming starts at 5. buyFailures, freeBookCostsNothing and presents compare against
        // this same figure, so no slot may leave a charge on that account.
        QCOMPARE(balanceOf(port(), "xiaoming"), 5);
        const QJsonObject unknown = apiCall(port(), "getDD&username=nobody");
        QCOMPARE(unknown.value("status").toString(), QString("false"));
        QVERIFY(!unknown.contains("deruvo")); // the buy flow tells replies apart by this key
        // A known book answers with rs and never with deruvo, so a price reply cannot be taken for
        // a balance reply; an unknown id answers without rs.
        QVERIFY(apiCall(port(), "getPrice&target_id=5").contains("rs"));
        QVERIFY(!apiCall(port(), "getPrice&target_id=5").contains("deruvo"));
        QVERIFY(!apiCall(port(), "getPrice&target_id=424242").contains("rs"));
    }

    void buyDeductsOnceThenReportsBought()
    {
        // A price of 10 to 60 makes the deduction visible; the next lines check that tingke can
        // afford it.
        const QByteArray book = bookPricedBetween(port(), 10, 60);
        QVERIFY(!book.isEmpty());
        const int price = apiCall(port(), "getPrice&target_id=" + book).value("rs").toInt();
        const int before = balanceOf(port(), "tingke");
        QVERIFY(before >= price);

        const QJsonObject first = apiCall(port(), "doBuy&username=tingke&bookid=" + book);
        QCOMPARE(first.value("status").toString(), QString("true"));
        QCOMPARE(balanceOf(port(), "tingke"), before - price);
        QVERIFY(boughtIds(port(), "tingke").contains(QString::fromLatin1(book)));

        // Buying the same book again must not charge a second time, and the reply's msg marks it
        // as already bought.
        const QJsonObject again = apiCall(port(), "doBuy&username=tingke&bookid=" + book);
        QCOMPARE(again.value("msg").toString(), QString("已经购买"));
        QCOMPARE(balanceOf(port(), "tingke"), before - price);
    }

    // Eight threads buy the same book for demo at once. Exactly one may succeed, the other seven
    // must get the already-bought msg, and the price is charged once. A reply matching neither
    // case raises neither counter, so the counts then fail.
    void concurrentBuysDeductOnce()
    {
        const QByteArray book = bookPricedBetween(port(), 10, 60);
        const int price = apiCall(port(), "getPrice&target_id=" + book).value("rs").toInt();
        const int before = balanceOf(port(), "demo");
        // Atomic, because eight threads increment these counters.
        std::atomic<int> bought{0}, already{0};
        std::vector<std::thread> buyers;
        // The port is read here once; the threads use only this copy, not m_server.
        const quint16 p = port();
        for (int i = 0; i < 8; ++i)
            buyers.emplace_back([&] {
                const QJsonObject reply = apiCall(p, "doBuy&username=demo&bookid=" + book);
                if (reply.value("status").toString() == "true")
                    ++bought;
                else if (reply.value("msg").toString() == QString("已经购买"))
                    ++already;
            });
        for (auto &buyer : buyers)
            buyer.join();
        QCOMPARE(bought.load(), 1);
        QCOMPARE(already.load(), 7);
        QCOMPARE(balanceOf(port(), "demo"), before - price);
    }

    void buyFailures_data()
    {
        QTest::addColumn<QByteArray>("user");
        QTest::addColumn<QByteArray>("book");
        // "expensive" is a marker that buyFailures replaces with a book priced 10 to 60, above
        // xiaoming's balance of 5.
        QTest::newRow("balance too low") << QByteArray("xiaoming") << QByteArray("expensive");
        QTest::newRow("unknown user") << QByteArray("nobody") << QByteArray("expensive");
        QTest::newRow("unknown book") << QByteArray("xiaoming") << QByteArray("424242");
        // Decodes to 1 OR 1=1; an id that is not a number must be refused, not matched against the
        // catalogue.
        QTest::newRow("book id not a number") << QByteArray("xiaoming") << QByteArray("1%20OR%201=1");
    }

    void buyFailures()
    {
        QFETCH(QByteArray, user);
        QFETCH(QByteArray, book);
        if (book == "expensive")
            book = bookPricedBetween(port(), 10, 60);
        // The balance is always read for xiaoming, even in the unknown-user row, to show that a
        // failed buy charges nobody.
        const int before = balanceOf(port(), "xiaoming");
        const QJsonObject reply = apiCall(port(), "doBuy&username=" + user + "&bookid=" + book);
        QCOMPARE(reply.value("status").toString(), QString("false"));
        QVERIFY(!reply.value("info").toString().isEmpty());
        // A refusal must not look like the already-bought reply that the repeat-buy slots expect.
        QVERIFY(reply.value("msg").toString() != QString("已经购买"));
        QCOMPARE(balanceOf(port(), "xiaoming"), before);
        // xiaoming owns no book at this point in the run, so any entry means a refused buy was
        // still recorded.
        QVERIFY(boughtIds(port(), "xiaoming").isEmpty());
    }

    void freeBookCostsNothing()
    {
        const QByteArray book = bookPricedBetween(port(), 0, 0);
        QVERIFY(!book.isEmpty());
        QCOMPARE(apiCall(port(), "doBuy&username=xiaoming&bookid=" + book).value("status").toString(),
                 QString("true"));
        // Still 5: buying a book priced 0 succeeds without charging.
        QCOMPARE(balanceOf(port(), "xiaoming"), 5);
    }

    void comments()
    {
        // Book 2 has no sample comments.
        QCOMPARE(apiCall(port(), "getComment&bookid=2&page=0&no=10000").value("comment").toString(),
                 QString("null"));
        // Holds &, spaces and %, which would break a form body unless encoded.
        const QString text = QString::fromUtf8("好听 & 精彩 100%");
        const HttpReply posted =
            httpPost(port(), "/index.php?s=Home/Json/postComment", "application/x-www-form-urlencoded",
                     "username=demo&target_id=2&content=" + encoded(text));
        QCOMPARE(QJsonDocument::fromJson(posted.body).object().value("status").toString(), QString("true"));
        // The player sends the content as raw UTF-8 without escaping.
        const HttpReply raw =
            httpPost(port(), "/index.php?s=Home/Json/postComment", "application/x-www-form-urlencoded",
                     "username=demo&target_id=2&content=" + QString::fromUtf8("第二条").toUtf8());
        QCOMPARE(QJsonDocument::fromJson(raw.body).object().value("status").toString(), QString("true"));

        const QJsonArray list =
            apiCall(port(), "getComment&bookid=2&page=0&no=10000").value("comment").toArray();
        // Exactly the two posts above, since book 2 starts with none.
        QCOMPARE(list.size(), 2);
        QSet<QString> contents;
        for (const QJsonValue &c : list) {
            QCOMPARE(c.toObject().value("username").toString(), QString("demo"));
            QVERIFY(c.toObject().value("createtime").toDouble() > 0);
            contents.insert(c.toObject().value("content").toString());
        }
        // Compared as a set, because the listing's order is not checked.
        QCOMPARE(contents, (QSet<QString>{text, QString::fromUtf8("第二条")}));

        const HttpReply stranger =
            httpPost(port(), "/index.php?s=Home/Json/postComment", "application/x-www-form-urlencoded",
                     "username=nobody&target_id=2&content=x");
        QCOMPARE(QJsonDocument::fromJson(stranger.body).object().value("status").toString(),
                 QString("false"));
    }

    // Form bodies far past a few kilobytes, escaped, raw or multipart, reach the site whole.
    void longComment_data()
    {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("content");
        QTest::addColumn<bool>("ok");
        const QString review = QString::fromUtf8("这本书的演播非常精彩").repeated(500); // 5,000 characters
        const QByteArray fields = "username=demo&target_id=3&content=";
        const QByteArray form = "application/x-www-form-urlencoded";
        QTest::newRow("escaped") << form << fields + encoded(review) << review << true;
        QTest::newRow("raw UTF-8") << form << fields + review.toUtf8() << review << true;
        const QByteArray boundary = "aurelo-boundary";
        QByteArray multipart;
        // Builds a multipart body by hand. Each field gets a boundary line, a Content-Disposition
        // header naming it, a blank line and its value. A boundary ending in -- closes the body.
        for (const auto &[name, value] : {std::pair<QByteArray, QByteArray>{"username", "demo"},
                                          {"target_id", "3"},
                                          {"content", review.toUtf8()}})
            multipart += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" +
                         value + "\r\n";
        multipart += "--" + boundary + "--\r\n";
        QTest::newRow("multipart") << "multipart/form-data; boundary=" + boundary << multipart << review << true;
        // 20,001 copies of one character, one past the limit in the row name. The post is refused,
        // and longComment checks it never appears in the list.
        const QString tooLong = QString(20001, QChar(0x597d));
        QTest::newRow("past 20,000 characters") << form << fields + encoded(tooLong) << tooLong << false;
    }

    void longComment()
    {
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(QString, content);
        QFETCH(bool, ok);
        const HttpReply posted = httpPost(port(), "/index.php?s=Home/Json/postComment", contentType, body);
        // Even the refused row answers 200; the refusal shows only in the JSON status.
        QCOMPARE(posted.status, 200);
        QCOMPARE(QJsonDocument::fromJson(posted.body).object().value("status").toString(),
                 QString(ok ? "true" : "false"));
        bool found = false;
        for (const QJsonValue &c :
             apiCall(port(), "getComment&bookid=3&page=0&no=10000").value("comment").toArray())
            found = found || c.toObject().value("content").toString() == content;
        QCOMPARE(found, ok);
    }

    // Paging values of any size read as values within range; the service never fails.
    void pagingValuesCannotOverflow_data()
    {
        QTest::addColumn<QByteArray>("query");
        // 2147483647 × 10000 is about 2.1e13, far past a 32-bit int.
        QTest::newRow("page times count past 32 bits") << QByteArray("page=2147483647&no=10000");
        QTest::newRow("page past 64 bits") << QByteArray("page=99999999999999999999999&no=10");
        QTest::newRow("negative") << QByteArray("page=-2147483648&no=-5");
        // Values that are not numbers must read as some in-range number rather than cause an
        // error.
        QTest::newRow("not numbers") << QByteArray("page=x&no=y");
    }

    void pagingValuesCannotOverflow()
    {
        QFETCH(QByteArray, query);
        HttpReply raw;
        const QJsonObject reply = apiCall(port(), "getComment&bookid=1&" + query, &raw);
        QCOMPARE(raw.status, 200);
        // Only the presence of the comment key is required, not what it holds.
        QVERIFY(reply.contains("comment"));
    }

    void favouritesAndHistory()
    {
        QJsonArray marked = apiCall(port(), "getMark&username=demo").value("collection").toArray();
        QCOMPARE(marked.size(), 3);
        // The sample data gives demo three marks, the first for book 3.
        QCOMPARE(marked.at(0).toObject().value("target_id").toInt(), 3);
        QCOMPARE(apiCall(port(), "getMark&username=nobody").value("status").toString(), QString("false"));
        QCOMPARE(apiCall(port(), "getBuyHistory&username=nobody").value("status").toString(),
                 QString("false"));
        // Marking adds a book once; unknown books are refused.
        QCOMPARE(apiCall(port(), "doMark&username=tingke&bookid=9").value("status").toString(),
                 QString("true"));
        // Marking book 9 a second time is refused as a duplicate.
        QCOMPARE(apiCall(port(), "doMark&username=tingke&bookid=9").value("status").toString(),
                 QString("false"));
        QCOMPARE(apiCall(port(), "doMark&username=tingke&bookid=424242").value("status").toString(),
                 QString("false"));
        // tingke now has exactly the one mark added above.
        marked = apiCall(port(), "getMark&username=tingke").value("collection").toArray();
        QCOMPARE(marked.size(), 1);
        QCOMPARE(marked.at(0).toObject().value("target_id").toInt(), 9);
        const QJsonArray bought =
            apiCall(port(), "getBuyHistory&username=demo").value("buyhistory").toArray();
        // At least two, since earlier slots may add to demo's purchases.
        QVERIFY(bought.size() >= 2);
        for (const QJsonValue &b : bought)
            for (const char *key : {"target_id", "title", "score", "thumb"})
                QVERIFY2(b.toObject().contains(key), key);
    }

    void search_data()
    {
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<bool>("found");
        QTest::newRow("chinese title word") << QString::fromUtf8("星辰") << true;
        QTest::newRow("narrator") << QString::fromUtf8("周建龙") << true;
        // % must match a literal percent sign, not act as a match-anything pattern.
        QTest::newRow("wildcard is literal") << QString("%") << false;
        // A quoted always-true condition must not widen the result.
        QTest::newRow("quote") << QString("' OR '1'='1") << false;
        QTest::newRow("nothing") << QString::fromUtf8("不存在的书名") << false;
    }

    void search()
    {
        QFETCH(QString, keyword);
        QFETCH(bool, found);
        const QJsonObject reply = apiCall(port(), "doSearch&q=" + encoded(keyword));
        // A search with no hits still answers status true; only the list tells found from not
        // found.
        QCOMPARE(reply.value("status").toString(), QString("true"));
        const QJsonArray list = reply.value("list").toArray();
        QCOMPARE(!list.isEmpty(), found);
        for (const QJsonValue &b : list)
            for (const char *key : {"id", "title", "score", "thumb"})
                QVERIFY2(b.toObject().contains(key), key);
    }

    void presents()
    {
        const QJsonArray list = apiCall(port(), "getPressentList").value("list").toArray();
        QVERIFY(list.size() >= 6);
        for (const QJsonValue &p : list) {
            QString thumb = p.toObject().value("thumb").toString();
            // A thumb given as ./path is turned into /path so it can be requested directly.
            if (thumb.startsWith('.'))
                thumb.remove(0, 1);
            QCOMPARE(httpGet(port(), thumb.toUtf8()).status, 200);
        }
        // The charge for typeid 1 must equal the price of the list's first entry.
        const int cheapest = list.at(0).toObject().value("price").toInt();
        const int before = balanceOf(port(), "demo");
        QCOMPARE(apiCall(port(), "doPressent&username=demo&bookid=4&typeid=1").value("status").toString(),
                 QString("true"));
        QCOMPARE(balanceOf(port(), "demo"), before - cheapest);
        // Too dear for a balance of 5, and an unknown present.
        QCOMPARE(apiCall(port(), "doPressent&username=xiaoming&bookid=4&typeid=6").value("status").toString(),
                 QString("false"));
        QCOMPARE(apiCall(port(), "doPressent&username=demo&bookid=4&typeid=99").value("status").toString(),
                 QString("false"));
        QCOMPARE(balanceOf(port(), "xiaoming"), 5);
    }

    void narrators()
    {
        const QJsonArray list = apiCall(port(), "get_hot_cast").value("list").toArray();
        QVERIFY(list.size() >= 3);
        for (const QJsonValue &n : list) {
            QVERIFY(!n.toObject().value("username").toString().isEmpty());
            QVERIFY(!n.toObject().value("book").toArray().isEmpty());
            // Each narrator needs at least one book with a positive id.
            QVERIFY(n.toObject().value("book").toArray().at(0).toObject().value("id").toInt() > 0);
        }
    }

    void unknownActionsAndRoutes()
    {
        HttpReply raw;
        QCOMPARE(apiCall(port(), "dropTables", &raw).value("status").toString(), QString("false"));
        // An unknown action still gets a JSON body with status false, but with HTTP 404.
        QCOMPARE(raw.status, 404);
        // The Json actions answer only under the Home module; other modules give 404.
        QCOMPARE(httpGet(port(), "/index.php?s=Other/Json/doLogin").status, 404);
    }

    void servedFiles_data()
    {
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::newRow("cover") << QByteArray("/uploads/cover/4.png") << 200 << QByteArray("image/png");
        QTest::newRow("chapter") << QByteArray("/audio/3/1.mp3") << 200 << QByteArray("audio/mpeg");
        // A leading ./ or a doubled slash must resolve to the same file as /audio/4/1.mp3.
        QTest::newRow("chapter joined with a ./ address")
            << QByteArray("/./audio/4/1.mp3") << 200 << QByteArray("audio/mpeg");
        QTest::newRow("chapter with doubled slash")
            << QByteArray("//audio/4/1.mp3") << 200 << QByteArray("audio/mpeg");
        QTest::newRow("site root") << QByteArray("/") << 200 << QByteArray("text/html");
        QTest::newRow("chapter past the end") << QByteArray("/audio/3/99.mp3") << 404 << QByteArray();
        QTest::newRow("chapter of unknown book") << QByteArray("/audio/424242/1.mp3") << 404 << QByteArray();
        QTest::newRow("head picture")
            << QByteArray("/index.php?g=Home&m=Login&a=thumb&uid=1") << 200 << QByteArray("image/png");
        QTest::newRow("head picture unknown user")
            << QByteArray("/index.php?g=Home&m=Login&a=thumb&uid=999") << 404 << QByteArray();
        QTest::newRow("registration page") << QByteArray("/Login/reg") << 200 << QByteArray("text/html");
        QTest::newRow("top-up page") << QByteArray("/User/Pay/index") << 200 << QByteArray("text/html");
        QTest::newRow("update archive")
            << QByteArray("/update/aurelo-update.zip") << 200 << QByteArray("application/zip");
        // Plain, percent-encoded (%2e is a dot, %2f a slash) and mid-path parent steps, and a
        // doubled slash before a system path, must all stay inside the served folder and give 404.
        QTest::newRow("parent folder") << QByteArray("/../aurelo.db") << 404 << QByteArray();
        QTest::newRow("encoded parent folder") << QByteArray("/%2e%2e/aurelo.db") << 404 << QByteArray();
        QTest::newRow("parent inside path") << QByteArray("/uploads/../../aurelo.db") << 404 << QByteArray();
        QTest::newRow("encoded slashes") << QByteArray("/clips/..%2f..%2faurelo.db") << 404 << QByteArray();
        QTest::newRow("absolute path") << QByteArray("//etc/passwd") << 404 << QByteArray();
    }

    void servedFiles()
    {
        QFETCH(QByteArray, target);
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        const HttpReply reply = httpGet(port(), target);
        QCOMPARE(reply.status, status);
        if (status == 200) {
            QVERIFY(reply.header("content-type").startsWith(contentType));
            QVERIFY(!reply.body.isEmpty());
        } else {
            // A refused path must not leak the database, whose file starts with the text "SQLite
            // format".
            QVERIFY(!reply.body.contains("SQLite format"));
        }
    }

    void chapterIsPlayableMp3()
    {
        const QByteArray body = httpGet(port(), "/audio/4/2.mp3").body;
        QVERIFY(body.size() > 1000);
        const bool id3 = body.startsWith("ID3");
        // Accepts either an ID3 tag or an MPEG frame sync: 0xFF followed by a byte with its top
        // three bits set (mask 0xE0).
        const bool frame = uchar(body.at(0)) == 0xFF && (uchar(body.at(1)) & 0xE0) == 0xE0;
        QVERIFY(id3 || frame);
    }

    void advertisementList()
    {
        const HttpReply reply = httpGet(port(), "/ggpic/ad.txt");
        QCOMPARE(reply.status, 200);
        // Three lines of position^image^link. Trimming first means a final line end adds no empty
        // line.
        const QList<QByteArray> lines = reply.body.trimmed().split('\n');
        QCOMPARE(lines.size(), 3);
        const QList<QByteArray> positions = {"main", "mid", "personal"};
        for (int i = 0; i < 3; ++i) {
            const QList<QByteArray> fields = lines.at(i).split('^');
            QCOMPARE(fields.size(), 3);
            QCOMPARE(fields.at(0), positions.at(i));
            const QByteArray prefix = m_server.siteBase().toUtf8();
            QVERIFY(fields.at(1).startsWith(prefix));
            // Strips the site base to get a path, so <base>/ggpic/main.png becomes
            // /ggpic/main.png, and that image must be served.
            QCOMPARE(httpGet(port(), fields.at(1).mid(prefix.size())).status, 200);
        }
    }

    void versionFile()
    {
        const HttpReply reply = httpGet(port(), "/update/version.txt");
        QCOMPARE(reply.status, 200);
        const QList<QByteArray> lines = reply.body.split('\n');
        QCOMPARE(lines.size(), 2); // the archive name is last, without a line terminator
        QCOMPARE(lines.at(0), QByteArray("v1.07"));
        // The second line names the archive under /update/; ZIP files begin with "PK".
        const HttpReply archive = httpGet(port(), "/update/" + lines.at(1));
        QCOMPARE(archive.status, 200);
        QVERIFY(archive.body.startsWith("PK"));
    }

    void registrationAndTopUp()
    {
        const auto form = [&](const QByteArray &path, const QByteArray &body) {
            return httpPost(port(), path, "application/x-www-form-urlencoded", body);
        };
        QVERIFY(form("/Login/reg",
                     "username=" + encoded(QString::fromUtf8("新听众")) + "&password=secret1&email=a%40b.c")
                    .body.contains("注册成功"));
        // Registering the same name a second time fails.
        QVERIFY(form("/Login/reg", "username=" + encoded(QString::fromUtf8("新听众")) + "&password=other11")
                    .body.contains("注册失败"));
        const QJsonObject login =
            apiCall(port(), "doLogin&username=" + encoded(QString::fromUtf8("新听众")) + "&password=secret1");
        QCOMPARE(login.value("status").toString(), QString("true"));
        const int start = login.value("user").toObject().value("jifen").toInt();
        const QByteArray user = encoded(QString::fromUtf8("新听众"));
        // The top-up of 30 is checked through deruvo against the jifen value from login, so both
        // must report the same figure.
        QVERIFY(form("/User/Pay/index", "username=" + user + "&password=secret1&amount=30")
                    .body.contains("充值成功"));
        // A wrong password refuses the top-up, so the balance rises by only 30.
        QVERIFY(form("/User/Pay/index", "username=" + user + "&password=wrong&amount=30")
                    .body.contains("充值失败"));
        QCOMPARE(balanceOf(port(), user), start + 30);
    }

    void hugeBodyRefused()
    {
        const HttpReply reply =
            httpPost(port(), "/index.php?s=Home/Json/postComment", "application/x-www-form-urlencoded",
                     QByteArray(3 * 1024 * 1024, 'a'));
        QCOMPARE(reply.status, 413);
        QCOMPARE(apiCall(port(), "getPressentList").value("status").toString(), QString("true"));
    }

    void restartKeepsStateAndTakesPublicBase()
    {
        // Two servers of its own on one data folder, separate from m_server.
        ServerProcess first;
        QVERIFY2(first.start(), qPrintable(first.errorText()));
        const QByteArray book = bookPricedBetween(first.httpPort(), 10, 60);
        QCOMPARE(apiCall(first.httpPort(), "doBuy&username=tingke&bookid=" + book).value("status").toString(),
                 QString("true"));
        const int balance = balanceOf(first.httpPort(), "tingke");
        // Stopped before the second server starts on the same data folder, so the purchase must be
        // read back from disk.
        QCOMPARE(first.stop(), 0);

        ServerProcess second;
        // --public-base replaces the address written into the ad.txt links.
        QVERIFY2(second.start({"--public-base", "http://media.example:9000/"}, first.dataDir()),
                 qPrintable(second.errorText()));
        QCOMPARE(balanceOf(second.httpPort(), "tingke"), balance);
        QVERIFY(boughtIds(second.httpPort(), "tingke").contains(QString::fromLatin1(book)));
        QVERIFY(httpGet(second.httpPort(), "/ggpic/ad.txt")
                    .body.startsWith("main^http://media.example:9000/ggpic/"));
        QCOMPARE(second.stop(), 0);
    }

    // Eight threads each sign in and fetch a cover and a chapter; all eight must get every answer.
    void concurrentClients()
    {
        std::atomic<int> answered{0};
        std::vector<std::thread> clients;
        const quint16 p = port();
        for (int i = 0; i < 8; ++i)
            clients.emplace_back([&] {
                const bool login =
                    apiCall(p, "doLogin&username=demo&password=demo123").value("status").toString() == "true";
                const bool cover = httpGet(p, "/uploads/cover/1.png").status == 200;
                const bool chapter = httpGet(p, "/audio/1/1.mp3").status == 200;
                if (login && cover && chapter)
                    ++answered;
            });
        for (auto &client : clients)
            client.join();
        QCOMPARE(answered.load(), 8);
    }
};

QTEST_GUILESS_MAIN(TestServerWeb)
#include "tst_server_web.moc"
