/*
 * Checks the widget-free helpers: ChapterGrid placing chapter entries in rows of five cells,
 * BookFacts formatting a book and cutting text at 80 characters, AccountSummary reading a login
 * reply, and FavouriteAlbums spacing its album requests in time. No widget is built, so the
 * GUI-less test main is enough.
 */
#include "AccountSummary.h"
#include "BookFacts.h"
#include "CataloguePayloads.h"
#include "ChapterGrid.h"
#include "FavouriteAlbums.h"
#include "Globals.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

// The widget-free rules behind the book page and the account panel.
class TestBookPageLogic : public QObject
{
    Q_OBJECT
private slots:
    void chapterGrid();
    void shortened_data();
    void shortened();
    void bookFacts();
    void accountSummary();
    void accountSummaryRejectsText();
    void favouritesArePaced();
};

void TestBookPageLogic::chapterGrid()
{
    // Ten entries: a plain chapter, no comma, two commas, an empty line, and one ending
    // with its only comma (a chapter without a playable address).
    const QStringList entries{QStringLiteral("一,./a/1.mp3"), QStringLiteral("无逗号"),
                              QStringLiteral("二,三,./a/x.mp3"), QString(),
                              QStringLiteral("四,"),           QStringLiteral("五,http://h/5.mp3"),
                              QStringLiteral("六,./a/6.mp3"),  QStringLiteral("七,./a/7.mp3"),
                              QStringLiteral("八,./a/8.mp3"),  QStringLiteral("九,x/9.mp3")};
    // Each entry keeps the cell of its index, row index/5 and column index%5, even when it yields
    // no chapter. The entries without a comma, with two commas or empty leave gaps at 0:1 to 0:3,
    // and "四," at index 4 lands at 0:4 with an empty address.
    const ChapterGrid grid = ChapterGrid::fromEntries(entries);
    QCOMPARE(grid.rows, 3);
    QStringList seen;
    for (const ChapterCell &c : grid.chapters)
        seen << QStringLiteral("%1:%2 %3=%4").arg(c.row).arg(c.column).arg(c.title, c.url);
    QCOMPARE(seen, (QStringList{QStringLiteral("0:0 一=./a/1.mp3"), QStringLiteral("0:4 四="),
                                QStringLiteral("1:0 五=http://h/5.mp3"), QStringLiteral("1:1 六=./a/6.mp3"),
                                QStringLiteral("1:2 七=./a/7.mp3"), QStringLiteral("1:3 八=./a/8.mp3"),
                                QStringLiteral("1:4 九=x/9.mp3")}));
    // Ten entries give three rows above, and even no entries give one row.
    QCOMPARE(ChapterGrid::fromEntries({}).rows, 1);
}

void TestBookPageLogic::shortened_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    const QString eighty = QString(80, QChar(u'书'));
    const QString emoji = QStringLiteral("\U0001F4DA"); // two UTF-16 units
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("exactly 80") << eighty << eighty;
    // One character over the limit: the first 80 are kept and "..." follows.
    QTest::newRow("81") << eighty + QStringLiteral("尾") << eighty + QStringLiteral("...");
    // 79 plain characters, then characters outside the Basic Multilingual Plane: the 80th
    // character is kept whole.
    QTest::newRow("80th outside BMP") << QString(79, QChar(u'a')) + emoji + emoji
                                      << QString(79, QChar(u'a')) + emoji + QStringLiteral("...");
    // Length is counted in characters, not UTF-16 units: 80 emoji are 160 units and are still
    // shown whole.
    QTest::newRow("80 outside BMP shown whole") << emoji.repeated(80) << emoji.repeated(80);
    QTest::newRow("81 outside BMP") << emoji.repeated(81) << emoji.repeated(80) + QStringLiteral("...");
}

void TestBookPageLogic::shortened()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(BookFacts::shortened(text), shown);
}

void TestBookPageLogic::bookFacts()
{
    BookEntity book;
    book.title = QStringLiteral("书");
    book.childCount = 12;
    book.price = 20;
    book.time = 0;
    book.intro = QString(81, QChar(u'x'));
    const BookFacts facts = BookFacts::of(book);
    QCOMPARE(facts.childCount, QStringLiteral("12"));
    QCOMPARE(facts.price, QStringLiteral("20"));
    // The update time is the local time of the seconds count, in yyyy-MM-dd hh:mm:ss form.
    QCOMPARE(facts.updateTime, QDateTime::fromSecsSinceEpoch(0).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    // An 81-character intro is cut the same way, to 80 characters plus "...", 83 units.
    QCOMPARE(facts.intro.size(), 83);
}

void TestBookPageLogic::accountSummary()
{
    AccountSummary summary;
    // The id arrives as a JSON number rather than a string, and still ends up as uid=7 in the head
    // picture address.
    QVERIFY(AccountSummary::fromLoginReply(
        QStringLiteral(R"({"status":"true","user":{"id":7,"username":"demo","jifen":"500","email":"d@x",)"
                       R"("createtime":0,"last_login":"1767000000","dengji":"3"}})"),
        &summary));
    QCOMPARE(summary.nameAndEmail, QStringLiteral("demo(d@x)"));
    QCOMPARE(summary.balance, QStringLiteral("500"));
    QCOMPARE(summary.grade, QStringLiteral("3"));
    const QLocale locale;
    QCOMPARE(summary.registered, locale.toString(QDateTime::fromSecsSinceEpoch(0).toLocalTime(), QLocale::ShortFormat));
    QVERIFY(summary.registered.contains(QLatin1String("70")));
    // last_login is a string of seconds and goes through the shared short date formatter.
    QCOMPARE(summary.lastLogin, formatShortDateTime(1767000000));
    QCOMPARE(summary.headPictureAddress(), g_accountBase + QStringLiteral("/index.php?g=Home&m=Login&a=thumb&uid=7"));
}

void TestBookPageLogic::accountSummaryRejectsText()
{
    AccountSummary summary;
    summary.grade = QStringLiteral("kept");
    // Text that is not JSON is refused, and the summary keeps its earlier values.
    QVERIFY(!AccountSummary::fromLoginReply(QStringLiteral("<html>"), &summary));
    QCOMPARE(summary.grade, QStringLiteral("kept"));
}

void TestBookPageLogic::favouritesArePaced()
{
    FavouriteAlbums pacer;
    QStringList asked;
    QList<qint64> at;
    QElapsedTimer clock;
    // Each requested id is recorded with the milliseconds since the ids were added.
    connect(&pacer, &FavouriteAlbums::requestAlbum, this, [&](const QString &id) {
        asked << id;
        at << clock.elapsed();
    });
    clock.start();
    pacer.add({QStringLiteral("3"), QStringLiteral("12"), QStringLiteral("20")});
    QTRY_VERIFY_WITH_TIMEOUT(!pacer.isRunning(), 3000);
    QCOMPARE(asked, (QStringList{QStringLiteral("3"), QStringLiteral("12"), QStringLiteral("20")}));
    // The first request comes at least 280 ms after add, and each following one at least as long
    // after the one before.
    QVERIFY2(at[0] >= 280, qPrintable(QString::number(at[0])));
    QVERIFY(at[1] - at[0] >= 280 && at[2] - at[1] >= 280);

    // A later login adds its ids behind the old ones; only the new ones are asked for.
    asked.clear();
    pacer.add({QStringLiteral("3"), QStringLiteral("44")});
    QTRY_VERIFY_WITH_TIMEOUT(!pacer.isRunning(), 3000);
    QCOMPARE(asked, (QStringList{QStringLiteral("3"), QStringLiteral("44")}));
    // The repeated "3" is queued again rather than merged: next counts 3 earlier ids plus 2 new
    // ones, giving 5.
    QCOMPARE(pacer.next(), 5);
}

QTEST_GUILESS_MAIN(TestBookPageLogic)
#include "tst_bookpagelogic.moc"
