#include "AureloService.h"
#include "CListModel.h"
#include "Globals.h"
#include "HttpFixture.h"
#include "MyTableWidget.h"
#include "OnlinePanel.h"
#include "SongDetailsWidget.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>
#include <memory>

namespace {

// The catalogue service's answer to GetAlbum for the id the request names: a book titled
// "书<id>" with three chapter entries, the middle one empty.
HttpFixture::Reply albumAnswer(const HttpFixture::Request &request, int delayMs)
{
    const QString id = QRegularExpression(QStringLiteral("<ns1:id>(\\d+)</ns1:id>"))
                           .match(QString::fromUtf8(request.body))
                           .captured(1);
    const QByteArray payload = "<d><r><id>" + id.toUtf8() + "</id><title>书" + id.toUtf8() +
                               "</title><path>一,./1.mp3\n\n二,./2.mp3</path></r></d>";
    HttpFixture::Reply reply;
    reply.contentType = "application/soap+xml; charset=utf-8";
    reply.body = "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                 "<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\"><soap:Body>"
                 "<GetAlbumResponse xmlns=\"" + g_serviceNs.toUtf8() + "\"><GetAlbumResult>" + payload +
                 "</GetAlbumResult></GetAlbumResponse></soap:Body></soap:Envelope>";
    reply.delayMs = delayMs;
    return reply;
}

QString json(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace

// Catalogue requests stay bounded and in order: answers that arrive after the listener
// moved on are recognised by their request and dropped.
class TestOrderlyRequests : public QObject
{
    Q_OBJECT

    HttpFixture catalogue;
    std::atomic<int> delayMs{600};
    std::unique_ptr<OnlinePanel> panel;

    // Album requests only: the panel's own start (class list, rankings) may be asked again by
    // its retries meanwhile, as the fixture answers those with an album.
    int albumRequests() const
    {
        int count = 0;
        for (const HttpFixture::Request &request : catalogue.requests())
            count += request.body.contains(":GetAlbum>") ? 1 : 0;
        return count;
    }

    QStringList titles() const
    {
        QStringList out;
        for (const BookListItem &item : panel->bookList())
            out << item.title;
        return out;
    }

    // A narrator with ten books in the ranking table; returns the cell to click.
    QModelIndex narratorCell(const QString &name, int firstId)
    {
        QJsonArray books;
        for (int id = firstId; id < firstId + 10; ++id)
            books << QJsonObject{{"id", QString::number(id)}};
        panel->slot_getHotCastFinished(
            json({{"status", "true"}, {"list", QJsonArray{QJsonObject{{"username", name}, {"book", books}}}}}), true);
        panel->slot_showHotCast();
        const int index = int(panel->hotCasts().size()) - 1;
        return panel->rankingTable()->model()->index(1 + index / 2, 6 + index % 2);
    }

private slots:
    void initTestCase()
    {
        catalogue.fallback([this](const HttpFixture::Request &request) { return albumAnswer(request, delayMs); });
        AureloService::setDefaultEndpoint(catalogue.baseUrl() + QStringLiteral("/AureloServiceAndroid.asmx"));
        AureloService::setTimeouts(3000, 3000);
        panel = std::make_unique<OnlinePanel>();
        // A ranking block, so that the narrators have rows to go in.
        QString records;
        for (int k = 1; k <= 10; ++k)
            records += QStringLiteral("<r><id>%1</id><title>榜%1</title><score>9</score></r>").arg(k);
        panel->OnGetRankingList(QStringLiteral("<d>%1</d>").arg(records), false, QString());
        QTRY_VERIFY_WITH_TIMEOUT(catalogue.requestCount() >= 6, 10000); // the panel's own start
        QTest::qWait(delayMs + 300);
    }

    void cleanupTestCase() { panel.reset(); }

    // Four albums at a time whatever the count; a second click gives up the first click's
    // requests and queue; an answer of an earlier list never joins the shown one.
    void narratorAlbumsAreBoundedAndCurrent()
    {
        catalogue.clearRequests();
        const QModelIndex first = narratorCell(QStringLiteral("甲"), 100);
        const QModelIndex second = narratorCell(QStringLiteral("乙"), 200);
        emit panel->rankingTable()->clicked(first);
        QTRY_COMPARE_WITH_TIMEOUT(albumRequests(), OnlinePanel::kNarratorRequestsInFlight, 5000);
        QTest::qWait(200);
        QCOMPARE(albumRequests(), OnlinePanel::kNarratorRequestsInFlight);

        emit panel->rankingTable()->clicked(second);
        QTRY_COMPARE_WITH_TIMEOUT(titles().size(), 10, 20000);
        QTest::qWait(delayMs + 300);
        QStringList expected;
        for (int id = 200; id < 210; ++id)
            expected << QStringLiteral("书%1").arg(id);
        QStringList shown = titles();
        shown.sort();
        QCOMPARE(shown, expected);
        // Eight of the first click's books were never asked for.
        QCOMPARE(albumRequests(), OnlinePanel::kNarratorRequestsInFlight + 10);
    }

    // A narrator's albums still coming when a search result is shown stay out of it.
    void searchResultIsNotJoinedByLateAlbums()
    {
        const QModelIndex cell = narratorCell(QStringLiteral("丙"), 300);
        emit panel->rankingTable()->clicked(cell);
        QTRY_VERIFY_WITH_TIMEOUT(albumRequests() > 0, 5000);
        QJsonObject hit{{"id", "9"}, {"title", "搜到的书"}, {"score", "8"}, {"thumb", ""}};
        panel->slotSearchFinished(json({{"status", "true"}, {"list", QJsonArray{hit}}}), true);
        QTest::qWait(2 * delayMs + 500);
        QCOMPARE(titles(), QStringList{QStringLiteral("搜到的书")});
    }

    // The page shows the album of the book opened last, with its empty chapter entries;
    // an album that arrives after the page was left is not shown.
    void albumForTheShownPageOnly()
    {
        delayMs = 0;
        panel->slot_JumpToDownPage(QStringLiteral("401"));
        QTRY_COMPARE_WITH_TIMEOUT(SongDetailsWidget::instance()->currentBook().id, QStringLiteral("401"), 5000);
        QCOMPARE(SongDetailsWidget::instance()->currentBook().chapters,
                 (QStringList{QStringLiteral("一,./1.mp3"), QString(), QStringLiteral("二,./2.mp3")}));

        delayMs = 600;
        panel->slot_JumpToDownPage(QStringLiteral("402"));
        panel->slot_JumpToDownPage(QStringLiteral("403"));
        QTRY_COMPARE_WITH_TIMEOUT(SongDetailsWidget::instance()->currentBook().id, QStringLiteral("403"), 5000);
        QTest::qWait(delayMs + 300);
        QCOMPARE(SongDetailsWidget::instance()->currentBook().id, QStringLiteral("403"));

        panel->slot_JumpToDownPage(QStringLiteral("404"));
        panel->OnReturnRankingList();
        QTest::qWait(delayMs + 500);
        QCOMPARE(SongDetailsWidget::instance()->currentBook().id, QStringLiteral("403"));
        delayMs = 600;
    }

    // The highlighted item is never one the table has deleted.
    void highlightFollowsReplacedCells()
    {
        MyTableWidget table;
        table.setRowCount(3);
        table.setItem(1, 2, new QTableWidgetItem(QStringLiteral("旧")));
        table.OnTableMove(table.model()->index(1, 2));
        QVERIFY(table.highlighted() == table.item(1, 2));
        auto *replacement = new QTableWidgetItem(QStringLiteral("新"));
        table.setItem(1, 2, replacement); // deletes the highlighted item
        QVERIFY(table.highlighted() == nullptr);
        table.OnTableMove(table.model()->index(2, 6)); // must not touch the deleted item
        QCOMPARE(replacement->font().underline(), false);
        table.OnTableMove(table.model()->index(1, 2));
        QVERIFY(table.highlighted() == replacement);
        QCOMPARE(replacement->font().underline(), true);
        table.setRowCount(0);
        QVERIFY(table.highlighted() == nullptr);
        table.OnTableMove(table.model()->index(0, 0));
    }
};

QTEST_MAIN(TestOrderlyRequests)
#include "tst_orderlyrequests.moc"
