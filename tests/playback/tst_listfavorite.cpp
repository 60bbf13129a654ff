/*
 * Exercises the favourites list: adding books without starting playback, moving between chapters
 * across book boundaries, and clearing the list. initTestCase serves a generated 60-second MP3
 * from a loopback HTTP fixture, so playsAndClearStops can reach the Playing state.
 * addListsWithoutPlaying uses site-relative and made-up addresses and checks only where the engine
 * points, never that it plays. Each test builds its own RecordingHost and ListFavorite, so
 * counters and tree contents never carry from one test to the next.
 */
#include "Globals.h"
#include "HttpFixture.h"
#include "ListFavorite.h"
#include "RecordingHost.h"
#include "TestAudio.h"
#include "TestBooks.h"
#include "VLCPlayer.h"

#include <QAction>
#include <QTreeWidget>
#include <QtTest>

using TestBooks::book;

class TestListFavorite : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void addListsWithoutPlaying();
    void playsAndClearStops();

private:
    // Absolute address of the served MP3; set in initTestCase and used both as the chapter address
    // and as the favourite's key.
    QString longFile;
    // Kept for the whole run so the route answers in every test.
    std::unique_ptr<HttpFixture> http;
};

void TestListFavorite::initTestCase()
{
    TestAudio::useSilentEngine();
    // Sixty seconds is long enough for the engine to stay in Playing while the checks after the
    // double-click run.
    QVERIFY(TestAudio::makeMp3(QStringLiteral("long.mp3"), 60));
    http = std::make_unique<HttpFixture>();
    HttpFixture::Reply reply;
    reply.contentType = "audio/mpeg";
    reply.body = TestAudio::readAll(QStringLiteral("long.mp3"));
    http->route("/long.mp3", reply);
    longFile = http->baseUrl() + QStringLiteral("/long.mp3");
}

void TestListFavorite::addListsWithoutPlaying()
{
    RecordingHost host;
    ListFavorite list;
    list.slotAddFavoriteList(QStringLiteral("./a/1.mp3"), QStringLiteral("甲"),
                             book(QStringLiteral("甲"), QStringLiteral("1"),
                                  {QStringLiteral("一,./a/1.mp3"), QStringLiteral("二,./a/2.mp3"), QString()}));
    // Same address as the first favourite, so this book is expected to be dropped; the two-item
    // tree and 乙 at index 1 below depend on that.
    list.slotAddFavoriteList(QStringLiteral("./a/1.mp3"), QStringLiteral("别名"),
                             book(QStringLiteral("别名"), QStringLiteral("9"), {QStringLiteral("一,./a/1.mp3")}));
    list.slotAddFavoriteList(QStringLiteral("http://h/b.mp3"), QStringLiteral("乙"),
                             book(QStringLiteral("乙"), QStringLiteral("2"), {QStringLiteral("三,http://h/b.mp3")}));
    QCOMPARE(list.tree()->topLevelItemCount(), 2);
    QCOMPARE(list.tree()->topLevelItem(1)->text(0), QStringLiteral("乙"));
    QCOMPARE(list.bookList().size(), 2);
    // Worked count: 甲 gives 一 and 二 (its trailing empty entry is no chapter) and 乙 gives 三, so 3
    // items, and the last carries IndexRole 2.
    QCOMPARE(list.playOrder().size(), 3);
    QCOMPARE(list.playOrder()[2]->data(0, PlayListBase::IndexRole).toInt(), 2);
    // Adding favourites must not stop other players, report a play state to the host, start the
    // engine, select a row or expand a book.
    QCOMPARE(host.stopAllCount, 0);
    QVERIFY(host.playStates.isEmpty());
    QCOMPARE(list.engine()->state(), 0);
    QVERIFY(!list.tree()->currentItem());
    QVERIFY(!list.tree()->topLevelItem(0)->isExpanded());

    QStringList texts;
    // A book item's menu is expected to hold exactly two actions, in this order.
    for (QAction *a : list.prepareContextMenu(list.tree()->topLevelItem(0)))
        texts << a->text();
    QCOMPARE(texts, (QStringList{QStringLiteral("下载全集"), QStringLiteral("转到作品页")}));

    // Site-relative chapters play from the site.
    list.itemDoubleClicked(list.playOrder()[1], 0);
    // The "./a/2.mp3" address is joined to g_siteBase with the leading dot dropped.
    QCOMPARE(list.engine()->location(), g_siteBase + QStringLiteral("/a/2.mp3"));
    QCOMPARE(list.currentChapterIndex(), 1);
    // The next item crosses from 甲's last chapter into 乙's only one at index 2.
    QCOMPARE(list.nextChapterItem(), list.playOrder()[2]);
    list.nextChapter();
    QCOMPARE(list.engine()->location(), QStringLiteral("http://h/b.mp3"));
    list.previousChapter();
    QCOMPARE(list.engine()->location(), g_siteBase + QStringLiteral("/a/2.mp3"));
}

void TestListFavorite::playsAndClearStops()
{
    RecordingHost host;
    ListFavorite list;
    list.slotAddFavoriteList(longFile, QStringLiteral("甲"), book(QStringLiteral("甲"), QStringLiteral("1"), {QStringLiteral("一,") + longFile}));
    list.itemDoubleClicked(list.playOrder()[0], 0);
    QTRY_COMPARE_WITH_TIMEOUT(list.engine()->state(), int(VLCPlayer::Playing), 10000);
    // The only chapter has no successor.
    QVERIFY(!list.nextChapterItem());

    list.slotClearList();
    QCOMPARE(list.engine()->state(), int(VLCPlayer::Stopped));
    QCOMPARE(list.tree()->topLevelItemCount(), 0);
    QVERIFY(list.playOrder().isEmpty());
    QVERIFY(list.titleList().isEmpty());
    // The chapter index returns to 0 along with the emptied tree and lists.
    QCOMPARE(list.currentChapterIndex(), 0);
    // After a clear the same favourite can be listed again.
    list.slotAddFavoriteList(longFile, QStringLiteral("甲"), book(QStringLiteral("甲"), QStringLiteral("1"), {QStringLiteral("一,") + longFile}));
    // A count of 1 shows the clear also forgot the address, which would otherwise be rejected as a
    // duplicate.
    QCOMPARE(list.tree()->topLevelItemCount(), 1);
}

QTEST_MAIN(TestListFavorite)
#include "tst_listfavorite.moc"
