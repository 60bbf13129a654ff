/*
 * Tests the catalogue rules that need no network. RankingLayout places ranking replies and
 * narrators in a shared table, category XML is grouped into headed groups of radio rows, and
 * CategoryPager assembles 60-book pages from 10-book server pages. Ranking replies are generated
 * XML. Server pages are simulated by appending the book numbers each would hold, so the pager loop
 * runs as a panel drives it: restart, then afterReply after each page until no request is left.
 */
#include "CategoryPager.h"
#include "CategoryTree.h"
#include "RankingLayout.h"

#include <QTest>

namespace {

// Books 1..books, each with id and title T<id>, score id%10 and an image path; books = 0 gives an
// empty list element.
QString rankingXml(int books)
{
    QString xml = QStringLiteral("<list>");
    for (int k = 1; k <= books; ++k)
        xml += QStringLiteral("<book><id>%1</id><title>T%1</title><score>%2</score><image>/c/%1.png</image></book>")
                   .arg(k)
                   .arg(k % 10);
    return xml + QStringLiteral("</list>");
}

// "row,column:text" of every cell, in the order written.
QStringList describe(const QList<RankingCell> &cells)
{
    QStringList out;
    for (const RankingCell &c : cells)
        out << QStringLiteral("%1,%2:%3").arg(c.row).arg(c.column).arg(c.text);
    return out;
}

} // namespace

class TestCatalogueLogic : public QObject
{
    Q_OBJECT

private slots:
    void rankingBlocks_data()
    {
        QTest::addColumn<QStringList>("replies");  // "name:books" or "name:error" / "name:garbage"
        QTest::addColumn<QStringList>("headers");  // header cell of each good reply, "row,column:name"
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("counter");
        // A block takes a header row, a row per book and one more, so A's three books fill rows
        // 0..4. Left halves head at column 2 and right halves at column 6. The first reply has a
        // block to itself, whose right half stays for the narrators. Later replies pair up: B left
        // and C right at row 5, D and E at row 10, 15 rows in all.
        QTest::newRow("five good replies")
            << QStringList{"A:3", "B:3", "C:3", "D:3", "E:3"}
            << QStringList{"0,2:A", "5,2:B", "5,6:C", "10,2:D", "10,6:E"} << 15 << 6;
        // Error and garbage replies add no cells and no rows. With two books a block is four rows,
        // so B and C share row 4 and eight rows result.
        QTest::newRow("an error reply takes no place")
            << QStringList{"A:2", "X:error", "B:2", "Y:garbage", "C:2"}
            << QStringList{"0,2:A", "4,2:B", "4,6:C"} << 8 << 4;
        QTest::newRow("only errors") << QStringList{"X:error", "Y:garbage"} << QStringList{} << 0 << 0;
    }

    void rankingBlocks()
    {
        QFETCH(QStringList, replies);
        QFETCH(QStringList, headers);
        QFETCH(int, rows);
        QFETCH(int, counter);
        RankingLayout layout;
        QStringList written;
        for (const QString &reply : replies) {
            const QString name = reply.section(QLatin1Char(':'), 0, 0);
            const QString what = reply.section(QLatin1Char(':'), 1);
            // An error reply carries good XML, so only the error flag keeps it out; garbage is
            // refused for its text alone.
            const QList<RankingCell> cells = what == QLatin1String("error") ? layout.addReply(name, rankingXml(2), true)
                                             : what == QLatin1String("garbage")
                                                 ? layout.addReply(name, QStringLiteral("not xml"), false)
                                                 : layout.addReply(name, rankingXml(what.toInt()), false);
            for (const RankingCell &cell : cells) {
                QVERIFY2(cell.row < layout.rowCount(), qPrintable(describe({cell}).join(QString())));
                if (cell.kind == RankingCell::Header)
                    written << describe({cell});
            }
        }
        QCOMPARE(written, headers);
        QCOMPARE(layout.rowCount(), rows);
        QCOMPARE(layout.counter(), counter);
    }

    // The right half of a block holds no more books than the left half has rows for.
    void rankingCellsOfOneBlock()
    {
        RankingLayout layout;
        layout.addReply(QStringLiteral("A"), rankingXml(1), false); // rows 0..2
        layout.addReply(QStringLiteral("B"), rankingXml(2), false); // opens rows 3..6
        // C lands in the right half of B's block, which has rows 4..6 for books, so only three of
        // its five books are placed. Each has its title at column 6, its number at 4 and its score
        // at 7, and no rows are added.
        const QList<RankingCell> right = layout.addReply(QStringLiteral("C"), rankingXml(5), false);
        QCOMPARE(describe(right), (QStringList{"3,6:C", "4,6:T1", "4,4:1.", "4,7:1", "5,6:T2", "5,4:2.", "5,7:2",
                                               "6,6:T3", "6,4:3.", "6,7:3"}));
        QCOMPARE(right.at(1).bookId, QStringLiteral("1"));
        QCOMPARE(layout.rowCount(), 7);
    }

    void narratorCells_data()
    {
        QTest::addColumn<int>("rankingBooks"); // -1: no ranking yet
        QTest::addColumn<int>("narrators");
        QTest::addColumn<QStringList>("cells");
        QTest::newRow("no ranking block yet") << -1 << 3 << QStringList{};
        QTest::newRow("two to a row") << 10 << 3 << QStringList{"0,6:热门主播", "1,6:N0", "1,7:N1", "2,6:N2"};
        // Narrators fill columns 6 and 7 of the first block's rows, two to a row, and never add
        // rows: one book leaves rows 1 and 2, room for four of the eight.
        QTest::newRow("not grown for them") << 1 << 8 << QStringList{"0,6:热门主播", "1,6:N0", "1,7:N1", "2,6:N2", "2,7:N3"};
        QStringList twenty{"0,6:热门主播"};
        for (int i = 0; i < 20; ++i)
            twenty << QStringLiteral("%1,%2:N%3").arg(1 + i / 2).arg(6 + i % 2).arg(i);
        // Of 25 narrators only the first 20 are placed, in rows 1..10.
        QTest::newRow("at most twenty") << 10 << 25 << twenty;
    }

    void narratorCells()
    {
        QFETCH(int, rankingBooks);
        QFETCH(int, narrators);
        QFETCH(QStringList, cells);
        RankingLayout layout;
        // With no ranking block, nothing is placed, not even the heading.
        if (rankingBooks >= 0)
            layout.addReply(QStringLiteral("A"), rankingXml(rankingBooks), false);
        QStringList names;
        for (int i = 0; i < narrators; ++i)
            names << QStringLiteral("N%1").arg(i);
        QCOMPARE(describe(layout.narratorCells(names)), cells);
    }

    void categoryGrouping()
    {
        const QString xml = QStringLiteral(
            "<classes>"
            "<c><className>小说-|玄幻</className><classIndex>1</classIndex><classCount>66</classCount></c>"
            "<c><className>小说-|言情</className><classIndex>2</classIndex><classCount>0</classCount></c>"
            "<c><className>小说-|历史</className><classIndex>3</classIndex><classCount>8</classCount></c>"
            "<c><className>小说-|推理</className><classIndex>4</classIndex><classCount>6</classCount></c>"
            "<c><className>评书-|单田芳</className><classIndex>5</classIndex><classCount>x</classCount></c>"
            "<c><className>小说-|武侠</className><classIndex>6</classIndex><classCount>2</classCount></c>"
            "<c><className>小说-|科幻</className><classIndex>7</classIndex><classCount>1</classCount></c>"
            "</classes>");
        QList<ClassRecord> records;
        QVERIFY(readClassList(xml, &records));
        // Groups follow runs of equal prefixes in list order, so the 小说 classes after 评书 form a
        // third group rather than joining the first.
        const QList<CategoryGroup> groups = groupClasses(records);
        QCOMPARE(groups.size(), 3);
        QCOMPARE(groups.at(0).name, QStringLiteral("小说"));
        // The total adds every count in the group, 66+0+8+6 = 80, while the zero-count 言情 gets no
        // place in classes or radio rows.
        QCOMPARE(groups.at(0).total, 80);
        QCOMPARE(groups.at(0).classes.at(1), (SubCategory{QStringLiteral("历史"), 8, 3}));
        // Radio labels come two to a row with a leading space, and an odd count is padded with an
        // empty label.
        QCOMPARE(groups.at(0).radioRows(),
                 (QList<QStringList>{{" 玄幻", " 历史"}, {" 推理", ""}}));
        QCOMPARE(groups.at(1).name, QStringLiteral("评书")); // no class offered: a heading alone
        // Its one class has the non-numeric count "x" and gives no radio row.
        QVERIFY(groups.at(1).radioRows().isEmpty());
        QCOMPARE(groups.at(2).radioRows(), (QList<QStringList>{{" 武侠", " 科幻"}}));
    }

    // Loads a page the way the panel does, against a category whose server pages hold
    // 10 books each up to classCount; returns the server pages fetched.
    void pageAssembly_data()
    {
        QTest::addColumn<int>("classCount");
        QTest::addColumn<int>("page");
        QTest::addColumn<QList<int>>("fetched");
        QTest::addColumn<int>("books");
        QTest::addColumn<int>("firstBook");
        // Every load starts with server page 1. A later page p then asks for server pages from
        // 6(p-1)+1 onward, up to six of them or up to the last book.
        QTest::newRow("25, page 1") << 25 << 1 << QList<int>{1, 2, 3} << 25 << 1;
        QTest::newRow("65, page 1") << 65 << 1 << QList<int>{1, 2, 3, 4, 5, 6} << 60 << 1;
        QTest::newRow("65, page 2") << 65 << 2 << QList<int>{1, 7} << 5 << 61;
        QTest::newRow("130, page 2") << 130 << 2 << QList<int>{1, 7, 8, 9, 10, 11, 12} << 60 << 61;
        QTest::newRow("130, page 3") << 130 << 3 << QList<int>{1, 13} << 10 << 121;
    }

    void pageAssembly()
    {
        QFETCH(int, classCount);
        QFETCH(int, page);
        QFETCH(QList<int>, fetched);
        QFETCH(int, books);
        QFETCH(int, firstBook);
        CategoryPager pager;
        pager.selectCategory(SubCategory{QStringLiteral("c"), classCount, 9});
        pager.setPage(page);
        QList<int> list; // book numbers
        QList<int> pages;
        // Server pages are asked for one at a time, and each request is checked as current and for
        // class index 9.
        std::optional<CategoryPager::Request> request = pager.restart();
        while (request) {
            QVERIFY(pager.isCurrent(*request));
            QCOMPARE(request->classIndex, 9);
            pages << request->serverPage;
            // Appends what server page s holds, books 10s-9 up to min(classCount, 10s): page 7 of
            // 65 gives 61..65.
            for (int n = 10 * request->serverPage - 9; n <= std::min(classCount, 10 * request->serverPage); ++n)
                list << n;
            // For page 2 of 65, server page 1 yields 10 books. The list is then cleared and server
            // page 7 is asked for, which yields books 61..65 and ends the requests.
            const CategoryPager::Next next = pager.afterReply(int(list.size()));
            if (next.clearList)
                list.clear();
            request = next.request;
            QVERIFY(pages.size() < 20);
        }
        QCOMPARE(pages, fetched);
        QCOMPARE(int(list.size()), books);
        QCOMPARE(list.value(0), firstBook);
    }

    void pageButtons_data()
    {
        QTest::addColumn<int>("classCount"); // 0: no category
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<int>("newPage");
        // Page counts follow 60 books a page: 25 books make one page, 65 make two and 130 make
        // three. A button that would leave that range returns false and keeps the page.
        QTest::newRow("next on the last page") << 65 << 2 << int(CategoryPager::NextPage) << false << 2;
        QTest::newRow("previous on page 1") << 65 << 1 << int(CategoryPager::PreviousPage) << false << 1;
        QTest::newRow("first on page 1") << 65 << 1 << int(CategoryPager::FirstPage) << false << 1;
        QTest::newRow("last of one page") << 25 << 1 << int(CategoryPager::LastPage) << false << 1;
        QTest::newRow("next") << 65 << 1 << int(CategoryPager::NextPage) << true << 2;
        QTest::newRow("last") << 130 << 1 << int(CategoryPager::LastPage) << true << 3;
        QTest::newRow("previous") << 130 << 3 << int(CategoryPager::PreviousPage) << true << 2;
        QTest::newRow("first") << 130 << 3 << int(CategoryPager::FirstPage) << true << 1;
        QTest::newRow("no category") << 0 << 1 << int(CategoryPager::NextPage) << false << 1;
    }

    void pageButtons()
    {
        QFETCH(int, classCount);
        QFETCH(int, page);
        QFETCH(int, button);
        QFETCH(bool, changed);
        QFETCH(int, newPage);
        CategoryPager pager;
        if (classCount > 0)
            pager.selectCategory(SubCategory{QStringLiteral("c"), classCount, 1});
        pager.setPage(page);
        QCOMPARE(pager.turnPage(CategoryPager::PageButton(button)), changed);
        QCOMPARE(pager.page(), newPage);
    }

    void orderKeepsThePage()
    {
        CategoryPager pager;
        QVERIFY(!pager.setOrder(2)); // no category: nothing to load
        pager.selectCategory(SubCategory{QStringLiteral("c"), 130, 1});
        QCOMPARE(pager.order(), 1);
        pager.setPage(2);
        // setOrder returns true only when the order changes with a category chosen; the page stays
        // 2 and the next restart carries the new order.
        QVERIFY(pager.setOrder(3));
        QVERIFY(!pager.setOrder(3));
        QCOMPARE(pager.page(), 2);
        QCOMPARE(pager.restart().order, 3);
    }

    // A reply of an earlier load is stale, even when the category, page and order it was
    // asked for are current again (page 2, then 3, then 2 before the first replies came).
    void earlierLoadsAreStale()
    {
        CategoryPager pager;
        pager.selectCategory(SubCategory{QStringLiteral("c"), 200, 1});
        pager.setPage(2);
        const CategoryPager::Request first = pager.restart();
        pager.setPage(3);
        const CategoryPager::Request second = pager.restart();
        pager.setPage(2);
        const CategoryPager::Request third = pager.restart();
        // first and third ask for the same category, page and order, yet only the latest restart
        // is current, so isCurrent tells loads apart by more than those fields.
        QVERIFY(!pager.isCurrent(first));
        QVERIFY(!pager.isCurrent(second));
        QVERIFY(pager.isCurrent(third));
    }
};

QTEST_GUILESS_MAIN(TestCatalogueLogic)
#include "tst_cataloguelogic.moc"
