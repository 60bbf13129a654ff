/*
 * Table-driven Qt tests for the free reader functions behind the catalogue's XML and the web API's
 * JSON. They cover chapter lines split into a title and an address, cover and chapter addresses
 * normalised, and albums, book lists and class lists read into records. They also cover reply
 * bodies cleaned before JSON parsing, and loosely typed JSON values read as text, numbers and
 * status flags. Each *_data slot supplies rows that the slot of the same name fetches and checks
 * with QTEST. The time zone is fixed in initTestCase before any other slot runs, so the formatted
 * time strings hold on any machine.
 */
#include "BookEntity.h"
#include "CataloguePayloads.h"
#include "Globals.h"

#include <QTest>
#include <ctime>

// Chapter, cover and address rules, the catalogue's XML payloads and the web API's JSON
// payloads as read into records.
class TestPayloads : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs once before every other slot. Every expected time string depends on it:
    // formatBookTime(1700000000) gives "2023-11-15 06:13:20" and time 0 gives "1970-01-01
    // 08:00:00", eight hours ahead of UTC.
    void initTestCase()
    {
        // Fixed local time zone (UTC+8) for the time rules.
        qputenv("TZ", "CST-8");
#ifdef Q_OS_WIN
        // The Windows C runtime spells the same call with a leading underscore.
        _tzset();
#else
        tzset();
#endif
    }

    // The accepted shape is exactly one comma between title and address. A second comma, as in
    // "上,下,./3.mp3", rejects the line rather than splitting it at either comma, and every rejected
    // line gives an empty title and address.
    void chapterEntry_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("isChapter");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("address");
        QTest::newRow("http address") << "第一章,http://x/1.mp3" << true << "第一章" << "http://x/1.mp3";
        QTest::newRow("relative address") << "第二章,./a/2.mp3" << true << "第二章" << "./a/2.mp3";
        QTest::newRow("empty line") << "" << false << "" << "";
        QTest::newRow("comma in title") << "上,下,./3.mp3" << false << "" << "";
        QTest::newRow("no comma") << "只有标题" << false << "" << "";
    }

    void chapterEntry()
    {
        QFETCH(QString, line);
        const ChapterEntry entry = readChapterEntry(line);
        QTEST(entry.isChapter, "isChapter");
        QTEST(entry.title, "title");
        QTEST(entry.address, "address");
    }

    // Only values beginning with "./" or "/" give a path, and the leading dot is dropped, so both
    // forms give "/uploads/a.jpg". A full http address, an empty value and a bare relative path
    // all give an empty path.
    void coverPath_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("path");
        QTest::newRow("leading dot") << "./uploads/a.jpg" << "/uploads/a.jpg";
        QTest::newRow("same without dot") << "/uploads/a.jpg" << "/uploads/a.jpg";
        QTest::newRow("full address") << "http://x/uploads/a.jpg" << "";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("bare relative") << "uploads/a.jpg" << "";
    }

    void coverPath()
    {
        QFETCH(QString, value);
        QTEST(normaliseCoverPath(value), "path");
    }

    // http and https addresses pass through unchanged, and "./" is joined onto g_siteBase without
    // its dot. Unlike coverPath, a bare absolute path such as "/book/1.mp3" resolves to nothing.
    void chapterAddress_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("resolved");
        QTest::newRow("http") << "http://cdn/1.mp3" << "http://cdn/1.mp3";
        QTest::newRow("https") << "https://cdn/1.mp3" << "https://cdn/1.mp3";
        QTest::newRow("dot") << "./book/1.mp3" << g_siteBase + "/book/1.mp3";
        QTest::newRow("absolute path") << "/book/1.mp3" << "";
        QTest::newRow("empty") << "" << "";
    }

    void chapterAddress()
    {
        QFETCH(QString, address);
        QTEST(resolveChapterAddress(address), "resolved");
    }

    // A default-built book is empty with all counters at zero, and firstChapterAddress on a book
    // with no chapters gives an empty string rather than failing.
    void defaultBook()
    {
        const BookEntity book;
        QVERIFY(book.id.isEmpty() && book.title.isEmpty() && book.chapters.isEmpty());
        QCOMPARE(book.time, 0);
        QCOMPARE(book.childCount, 0);
        QCOMPARE(book.price, 0);
        QCOMPARE(firstChapterAddress(book), QString());
    }

    // The album of the typical reply: every field, the time rule, and the three-line path
    // with an empty middle line.
    void album()
    {
        // The <extra> element matches no field and must be skipped rather than fail the read. The
        // path text splits on "\n" into three entries, the empty middle one included.
        const QString xml = QStringLiteral(
            "<NewDataSet><Table>"
            "<id>1024</id><click>3301</click><title>三体</title><time>1700000000</time>"
            "<commentCount>12</commentCount><childCount>3</childCount><price>20</price>"
            "<author>刘慈欣</author><studio>星河</studio><score>9.5</score><intro>简介</intro>"
            "<classname>科幻</classname><path>第一章,http://cdn/1.mp3\n\n第三章,./b/3.mp3</path>"
            "<image>./uploads/1024.jpg</image><extra>ignored</extra>"
            "</Table></NewDataSet>");
        BookEntity book;
        QVERIFY(readAlbum(xml, &book));
        QCOMPARE(book.id, QStringLiteral("1024"));
        QCOMPARE(book.click, QStringLiteral("3301"));
        QCOMPARE(book.title, QStringLiteral("三体"));
        // The time is read as whole seconds; with the UTC+8 zone set in initTestCase, 1700000000
        // (2023-11-14 22:13:20 UTC) prints eight hours later.
        QCOMPARE(book.time, 1700000000);
        QCOMPARE(formatBookTime(book.time), QStringLiteral("2023-11-15 06:13:20"));
        QCOMPARE(book.commentCount, QStringLiteral("12"));
        QCOMPARE(book.childCount, 3);
        QCOMPARE(book.price, 20);
        QCOMPARE(book.author, QStringLiteral("刘慈欣"));
        QCOMPARE(book.studio, QStringLiteral("星河"));
        QCOMPARE(book.score, QStringLiteral("9.5"));
        QCOMPARE(book.intro, QStringLiteral("简介"));
        QCOMPARE(book.classname, QStringLiteral("科幻"));
        QCOMPARE(book.coverPath, QStringLiteral("/uploads/1024.jpg"));
        QCOMPARE(book.chapters.size(), 3);
        // An empty line stays in the chapter list so indexes keep their place, but it reads as no
        // chapter.
        QVERIFY(!readChapterEntry(book.chapters.at(1)).isChapter);
        // firstChapterAddress returns the first line's address as written, without resolving it.
        QCOMPARE(firstChapterAddress(book), QStringLiteral("http://cdn/1.mp3"));
        // The third line's "./b/3.mp3" becomes g_siteBase + "/b/3.mp3" once resolved.
        QCOMPARE(resolveChapterAddress(readChapterEntry(book.chapters.at(2)).address), g_siteBase + "/b/3.mp3");
    }

    // Here the root and record elements are named "r" and "t" rather than as in the typical reply,
    // and the read still succeeds. Bad numbers fall back to 0 instead of failing: "x" and the
    // fraction "12.5" both give 0. A missing time of 0 formats as the epoch shifted to UTC+8.
    void albumMissingAndMalformedFields()
    {
        BookEntity book;
        QVERIFY(readAlbum(QStringLiteral("<r><t><id>5</id><childCount>x</childCount><price>12.5</price></t></r>"),
                          &book));
        QCOMPARE(book.id, QStringLiteral("5"));
        QCOMPARE(book.time, 0);
        QCOMPARE(formatBookTime(book.time), QStringLiteral("1970-01-01 08:00:00"));
        QCOMPARE(book.childCount, 0);
        QCOMPARE(book.price, 0);
        QCOMPARE(book.title, QString());
        QCOMPARE(firstChapterAddress(book), QString());
    }

    // Several records: each field keeps the last record's value; chapters add up in order.
    void albumSeveralRecords()
    {
        // A field missing from the last record does not keep an earlier record's value. Record "a"
        // has price 5 and record "b" has none, and the result is 0. Chapters from both records are
        // appended in document order.
        BookEntity book;
        QVERIFY(readAlbum(QStringLiteral("<r>"
                                         "<a><id>1</id><title>上</title><price>5</price><path>甲,./1.mp3</path></a>"
                                         "<b><id>2</id><title>下</title><path>乙,./2.mp3\n丙,./3.mp3</path></b>"
                                         "</r>"),
                          &book));
        QCOMPARE(book.id, QStringLiteral("2"));
        QCOMPARE(book.title, QStringLiteral("下"));
        QCOMPARE(book.price, 0);
        QCOMPARE(book.chapters, (QStringList{"甲,./1.mp3", "乙,./2.mp3", "丙,./3.mp3"}));
        // The first chapter comes from the first record, "./1.mp3", still unresolved.
        QCOMPARE(firstChapterAddress(book), QStringLiteral("./1.mp3"));
    }

    // An empty string, plain text and a document with an unclosed root all count as unparsable.
    void unparsableXmlYieldsNothing_data()
    {
        QTest::addColumn<QString>("xml");
        QTest::newRow("empty") << "";
        QTest::newRow("not xml") << "服务器错误";
        QTest::newRow("unclosed") << "<r><a><id>1</id></a>";
    }

    void unparsableXmlYieldsNothing()
    {
        QFETCH(QString, xml);
        BookEntity book;
        // The preset title checks that a failed readAlbum leaves the entity as it was.
        book.title = QStringLiteral("kept");
        QVERIFY(!readAlbum(xml, &book));
        QCOMPARE(book.title, QStringLiteral("kept"));
        // readBookList, by contrast, empties the list it was given even when it fails: one default
        // record goes in and none comes out.
        QList<BookRecord> books{BookRecord{}};
        QVERIFY(!readBookList(xml, &books));
        QVERIFY(books.isEmpty());
        QList<ClassRecord> classes;
        QVERIFY(!readClassList(xml, &classes));
    }

    // All four rows fit one rule. The group is the text before the first "-", or the whole value
    // when there is none. The name starts two characters after that dash, so "a-|b-c" gives "b-c"
    // and "相声-" gives an empty name. With no dash (position -1) the name starts at the second
    // character, so "评书" gives "书".
    void className_data()
    {
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("name");
        QTest::newRow("group and class") << "有声小说-|玄幻奇幻" << "有声小说" << "玄幻奇幻";
        QTest::newRow("no dash") << "评书" << "评书" << "书";
        QTest::newRow("dash at end") << "相声-" << "相声" << "";
        QTest::newRow("second dash kept") << "a-|b-c" << "a" << "b-c";
    }

    void className()
    {
        QFETCH(QString, className);
        QString group, name;
        splitClassName(className, &group, &name);
        QTEST(group, "group");
        QTEST(name, "name");
    }

    // Numeric fields that are not whole numbers read as 0: classCount "many" and classIndex "x".
    // offered() is true for the first record (count 30), false for count 0 and false for the third
    // record, whose count is -1.
    void classList()
    {
        QList<ClassRecord> classes;
        QVERIFY(readClassList(QStringLiteral("<x>"
                                             "<c><className>小说-|言情</className><classIndex>12</classIndex><classCount>30</classCount></c>"
                                             "<c><className>小说-|武侠</className><classIndex>13</classIndex><classCount>many</classCount></c>"
                                             "<c><className>曲艺-|相声</className><classIndex>x</classIndex><classCount>-1</classCount></c>"
                                             "</x>"),
                              &classes));
        QCOMPARE(classes.size(), 3);
        QCOMPARE(classes[0].group, QStringLiteral("小说"));
        QCOMPARE(classes[0].name, QStringLiteral("言情"));
        QCOMPARE(classes[0].index, 12);
        QVERIFY(classes[0].offered());
        QCOMPARE(classes[1].count, 0);
        QVERIFY(!classes[1].offered());
        QCOMPARE(classes[2].index, 0);
        QVERIFY(!classes[2].offered());
    }

    // Each child of the root is one record, whatever its element name, and an attribute on the
    // record element does not disturb the read. A record without <score> gets an empty score. An
    // http image gives an empty coverPath, as normaliseCoverPath does.
    void bookList()
    {
        QList<BookRecord> books;
        QVERIFY(readBookList(QStringLiteral("<list><a><id>1</id><title>甲</title><score>8.0</score><image>./c/1.jpg</image></a>"
                                            "<b x=\"1\"><id>2</id><title>乙</title><image>http://x/2.jpg</image></b></list>"),
                             &books));
        QCOMPARE(books.size(), 2);
        QCOMPARE(books[0].id, QStringLiteral("1"));
        QCOMPARE(books[0].score, QStringLiteral("8.0"));
        QCOMPARE(books[0].coverPath, QStringLiteral("/c/1.jpg"));
        QCOMPARE(books[1].title, QStringLiteral("乙"));
        QCOMPARE(books[1].score, QString());
        QCOMPARE(books[1].coverPath, QString());
    }

    // --- JSON -----------------------------------------------------------------------------

    void cleaning_data()
    {
        // The byte order mark is removed even after leading text, and that text is kept ("\r\n"
        // stays). Trailing whitespace is trimmed, and a missing final "}" is appended even to
        // non-JSON. So "<html>" becomes "<html>}", which then fails to parse.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("cleaned");
        QTest::addColumn<bool>("parses");
        QTest::newRow("plain") << QByteArray("{\"status\":true}") << "{\"status\":true}" << true;
        QTest::newRow("BOM before {") << QByteArray("\xEF\xBB\xBF{\"a\":1}") << "{\"a\":1}" << true;
        QTest::newRow("BOM after text") << QByteArray("\r\n\xEF\xBB\xBF{\"a\":1}") << "\r\n{\"a\":1}" << true;
        QTest::newRow("final } missing") << QByteArray("{\"a\":[1,2]") << "{\"a\":[1,2]}" << true;
        QTest::newRow("line break after }") << QByteArray("{\"a\":1}\r\n") << "{\"a\":1}" << true;
        QTest::newRow("spaces, } missing") << QByteArray("{\"a\":1 \n") << "{\"a\":1}" << true;
        QTest::newRow("not json") << QByteArray("<html>") << "<html>}" << false;
        QTest::newRow("UTF-8 text") << QByteArray("{\"u\":\"听书\"}") << "{\"u\":\"听书\"}" << true;
    }

    void cleaning()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, cleaned);
        // cleanJsonReply takes the raw reply bytes and returns text; the UTF-8 row checks that
        // Chinese text survives the conversion.
        const QString text = cleanJsonReply(body);
        QCOMPARE(text, cleaned);
        QJsonObject object;
        QTEST(parseJsonObject(text, &object), "parses");
    }

    // jsonText gives numbers and strings as text, "true" for a boolean and an empty string for
    // null or an absent key. jsonNumber accepts whole numbers and strings of digits, and gives 0
    // for a fraction, other text, null, an absent key or a boolean. jsonStatus is true only for
    // boolean true or the exact string "true"; "TRUE", 1 and a missing key all give false.
    void textForm_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("number");
        QTest::addColumn<bool>("status");
        QTest::newRow("number") << "{\"v\":20,\"status\":true}" << "20" << 20 << true;
        QTest::newRow("string number") << "{\"v\":\"20\",\"status\":\"true\"}" << "20" << 20 << true;
        QTest::newRow("large number") << "{\"v\":1700000000}" << "1700000000" << 1700000000 << false;
        QTest::newRow("fraction") << "{\"v\":2.5,\"status\":false}" << "2.5" << 0 << false;
        QTest::newRow("text") << "{\"v\":\"abc\",\"status\":\"false\"}" << "abc" << 0 << false;
        QTest::newRow("null") << "{\"v\":null,\"status\":\"TRUE\"}" << "" << 0 << false;
        QTest::newRow("absent") << "{}" << "" << 0 << false;
        QTest::newRow("bool") << "{\"v\":true,\"status\":1}" << "true" << 0 << false;
    }

    void textForm()
    {
        QFETCH(QString, json);
        QJsonObject object;
        QVERIFY(parseJsonObject(json, &object));
        QTEST(jsonText(object.value(QStringLiteral("v"))), "text");
        QTEST(jsonNumber(object.value(QStringLiteral("v"))), "number");
        QTEST(jsonStatus(object), "status");
    }

    // Fields arrive as strings or numbers. "jifen" as "150" reads as 150, and the times are read
    // as 64-bit seconds whether sent as a number (createtime) or a string (last_login).
    void loginUser()
    {
        QJsonObject o;
        QVERIFY(parseJsonObject(QStringLiteral("{\"status\":\"true\",\"user\":{\"id\":\"7\",\"username\":\"听友\","
                                               "\"jifen\":\"150\",\"email\":\"a@b.c\",\"createtime\":1700000000,"
                                               "\"last_login\":\"1700003600\",\"dengji\":\"3\"}}"),
                                &o));
        const UserInfo u = readLoginUser(o);
        QCOMPARE(u.id, QStringLiteral("7"));
        QCOMPARE(u.username, QStringLiteral("听友"));
        QCOMPARE(u.jifen, 150);
        QCOMPARE(u.email, QStringLiteral("a@b.c"));
        QCOMPARE(u.createtime, Q_INT64_C(1700000000));
        QCOMPARE(u.lastLogin, Q_INT64_C(1700003600));
        QCOMPARE(u.dengji, QStringLiteral("3"));
        // localTimeFromSeconds yields a local time that, converted back to UTC, is the same
        // instant as the raw epoch seconds.
        QCOMPARE(localTimeFromSeconds(u.createtime).toUTC(), QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC));
    }

    // A false status with msg "已经购买" still counts as success; a false status with an empty msg
    // fails whatever "info" says.
    void buyReply_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("succeeded");
        QTest::newRow("status true") << "{\"status\":true}" << true;
        QTest::newRow("bought before") << "{\"status\":\"false\",\"msg\":\"已经购买\"}" << true;
        QTest::newRow("failed") << "{\"status\":\"false\",\"msg\":\"\",\"info\":\"听豆不足\"}" << false;
    }

    void buyReply()
    {
        QFETCH(QString, json);
        QJsonObject o;
        QVERIFY(parseJsonObject(json, &o));
        QTEST(readBuyReply(o).succeeded(), "succeeded");
    }

    // A "comment" that is the string "null", an empty array or no key at all each give an empty
    // list. createtime is read from a string or a number.
    void comments_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<int>("count");
        QTest::newRow("null text") << "{\"status\":\"true\",\"comment\":\"null\"}" << 0;
        QTest::newRow("empty array") << "{\"status\":\"true\",\"comment\":[]}" << 0;
        QTest::newRow("absent") << "{\"status\":\"false\"}" << 0;
        QTest::newRow("two") << "{\"status\":\"true\",\"comment\":[{\"createtime\":\"1700000000\",\"username\":\"甲\","
                                "\"content\":\"好\"},{\"createtime\":5,\"username\":\"乙\",\"content\":\"妙\"}]}"
                             << 2;
    }

    void comments()
    {
        QFETCH(QString, json);
        QFETCH(int, count);
        QJsonObject o;
        QVERIFY(parseJsonObject(json, &o));
        const QList<CommentRecord> list = readComments(o);
        QCOMPARE(list.size(), count);
        if (count == 2) {
            QCOMPARE(list[0].createtime, Q_INT64_C(1700000000));
            QCOMPARE(list[0].username, QStringLiteral("甲"));
            QCOMPARE(list[1].createtime, Q_INT64_C(5));
            QCOMPARE(list[1].content, QStringLiteral("妙"));
        }
    }

    // One reply object feeds every reader, each picking its own key. "buyhistory" and "collection"
    // are read separately, and the "list" array serves search results, presents and hot casts
    // alike. Ids, scores and prices are accepted as numbers or strings, and an empty "book" array
    // gives no ids.
    void listsOfTheWebApi()
    {
        QJsonObject o;
        QVERIFY(parseJsonObject(
            QStringLiteral("{\"status\":\"true\","
                           "\"buyhistory\":[{\"target_id\":12,\"title\":\"甲\",\"score\":\"9\",\"thumb\":\"./t/12.jpg\"}],"
                           "\"collection\":[{\"target_id\":\"3\"},{\"target_id\":4}],"
                           "\"list\":[{\"id\":8,\"title\":\"乙\",\"score\":7,\"thumb\":\"/t/8.jpg\",\"name\":\"鲜花\","
                           "\"price\":\"20\",\"username\":\"播音\",\"book\":[{\"id\":1},{\"id\":\"2\"}]},"
                           "{\"id\":\"9\",\"price\":20,\"book\":[]}]}"),
            &o));
        const QList<BoughtBook> bought = readBuyHistory(o);
        QCOMPARE(bought.size(), 1);
        QCOMPARE(bought[0].targetId, QStringLiteral("12"));
        QCOMPARE(bought[0].coverPath, QStringLiteral("/t/12.jpg"));
        QCOMPARE(readFavouriteIds(o), (QStringList{"3", "4"}));
        const QList<BookRecord> found = readSearchResults(o);
        QCOMPARE(found.size(), 2);
        QCOMPARE(found[0].id, QStringLiteral("8"));
        QCOMPARE(found[0].score, QStringLiteral("7"));
        QCOMPARE(found[0].coverPath, QStringLiteral("/t/8.jpg"));
        const QList<PresentRecord> presents = readPresentList(o);
        QCOMPARE(presents[0].name, QStringLiteral("鲜花"));
        QCOMPARE(presents[0].price, 20);
        QCOMPARE(presents[1].price, 20);
        const QList<CastRecord> casts = readHotCast(o);
        QCOMPARE(casts[0].username, QStringLiteral("播音"));
        QCOMPARE(casts[0].bookIds, (QStringList{"1", "2"}));
        QVERIFY(casts[1].bookIds.isEmpty());
    }
};

// QTEST_MAIN creates the application object and runs the private slots in declaration order, each
// *_data slot just before its test.
QTEST_MAIN(TestPayloads)
#include "tst_payloads.moc"
