/*
 * Exercises the history list: starting books, saving to and reloading from the history file,
 * resuming at a stored second, moving through chapters across books, deleting, whole-book
 * downloads, pause and seek requests, and handling of addresses that must not play or streams that
 * hang or break. initTestCase starts one loopback HTTP fixture with fixed routes (a 120-second
 * MP3, a 3-second one for every unrouted path, a delayed copy, a 404 and a stalling /api) and
 * points PersonalService at it. Each test starts with no ZRRecord folder and a new RecordingHost,
 * and tests that need a stored history write it with HistoryFile::save before building the list.
 * Most checks poll with QTRY because the list writes the file on its own writer thread and the
 * engine opens streams on its own.
 */
#include "Globals.h"
#include "HttpFixture.h"
#include "ListHistory.h"
#include "MessageBoxHelper.h"
#include "PersonalService.h"
#include "RecordingHost.h"
#include "TestAudio.h"
#include "TestBooks.h"
#include "VLCPlayer.h"

#include <QAction>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

using TestBooks::book;

class TestListHistory : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void startBook_data();
    void startBook();
    void fileFollowsTheList();
    void bookStartedBeforeTheFileIsRead();
    void resume_data();
    void resume();
    void unreadableFileStartsEmpty_data();
    void unreadableFileStartsEmpty();
    void playOrderCrossesBooks();
    void deleteRenumbersAndForgets();
    void contextMenuAndWholeBookDownload_data();
    void contextMenuAndWholeBookDownload();
    void pauseAndResumeRequests();
    void unplayableChapterStaysPut_data();
    void unplayableChapterStaysPut();
    void resumeWaitsForTheStream();
    void seekAfterPauseBelongsToThePausedChapter();
    void newBookWhileAStreamHangs();
    void eachBookKeepsItsPlace();
    void brokenStreamIsReopenedOnce_data();
    void brokenStreamIsReopenedOnce();

private:
    // Reads the AddressRole of each child of a book item in tree order; several tests compare this
    // with the expected chapter addresses.
    static QStringList addresses(const QTreeWidgetItem *bookItem);
    // Loads a list from the history file now in place.
    std::unique_ptr<ListHistory> loadedList(int expectedBooks);
    // Valid only once initTestCase has created http.
    QString url(const QString &path) const { return http->baseUrl() + path; }

    // Holds the generated MP3 files for the whole run.
    QTemporaryDir dir;
    QString longFile; // address of a two-minute chapter on the loopback server
    QString shortFile; // a three-second one
    // One fixture for the whole run; tests that need other behaviour (a hanging address, a
    // connection that breaks off) build a local HttpFixture.
    std::unique_ptr<HttpFixture> http;
    // Recreated in init and reset in cleanup, so stopAllCount, playStates, loginPrompts and
    // downloads are counted per test.
    std::unique_ptr<RecordingHost> host;
};

QStringList TestListHistory::addresses(const QTreeWidgetItem *bookItem)
{
    QStringList list;
    // Only direct children are read, which matches the two-level book and chapter tree the tests
    // build.
    for (int i = 0; i < bookItem->childCount(); ++i)
        list << bookItem->child(i)->data(0, PlayListBase::AddressRole).toString();
    return list;
}

void TestListHistory::initTestCase()
{
    TestAudio::useSilentEngine();
    QVERIFY(dir.isValid());
    // Relative to the working directory, as is the ZRRecord folder the lists write.
    QDir().mkpath(QStringLiteral("skin")); // the lists' background
    QVERIFY(QImage(4, 4, QImage::Format_ARGB32).save(QStringLiteral("skin/curr.png")));
    QVERIFY(TestAudio::makeMp3(dir.filePath(QStringLiteral("long.mp3")), 120));
    QVERIFY(TestAudio::makeMp3(dir.filePath(QStringLiteral("short.mp3")), 3));
    // Read once and captured by value in the fallback lambda below, so the replies do not read dir
    // later.
    const QByteArray shortBytes = TestAudio::readAll(dir.filePath(QStringLiteral("short.mp3")));
    http = std::make_unique<HttpFixture>();
    longFile = url(QStringLiteral("/long.mp3"));
    shortFile = url(QStringLiteral("/short.mp3"));
    HttpFixture::Reply longReply;
    longReply.contentType = "audio/mpeg";
    longReply.body = TestAudio::readAll(dir.filePath(QStringLiteral("long.mp3")));
    http->route("/long.mp3", longReply);
    // The same 120-second body under a second path gives eachBookKeepsItsPlace two distinct long
    // chapters.
    http->route("/b/long.mp3", longReply);
    longReply.delayMs = 3000;
    // /slow/long.mp3 answers after 3000 ms, which resumeWaitsForTheStream relies on.
    http->route("/slow/long.mp3", longReply);
    HttpFixture::Reply missing;
    missing.status = 404;
    // A stream that the engine is handed but cannot open, used by unplayableChapterStaysPut.
    http->route("/missing.mp3", missing);
    // Every unrouted path, such as /a/1.mp3 or /b/2.mp3, gets the 3-second MP3, which is why
    // chapters built from such paths end on their own and run into the next one.
    http->fallback([shortBytes](const HttpFixture::Request &) {
        HttpFixture::Reply reply;
        reply.contentType = "audio/mpeg";
        reply.body = shortBytes;
        return reply;
    });
    HttpFixture::Reply stall;
    stall.stall = true;
    http->route("/api", stall);
    // The buy flow must not answer by itself: the tests answer it.
    PersonalService::instance()->setApiBase(url(QStringLiteral("/api?")));
}

void TestListHistory::init()
{
    // Each test starts without a history file unless it writes one itself.
    QDir(QStringLiteral("ZRRecord")).removeRecursively();
    host = std::make_unique<RecordingHost>();
    // Any message box the list opens returns Ok at once instead of waiting for input.
    MessageBoxHelper::setDefaultAnswer(QMessageBox::Ok);
}

void TestListHistory::cleanup()
{
    // Destroying the host before the next init creates one keeps only a single host alive at a
    // time.
    host.reset();
    MessageBoxHelper::reset();
}

std::unique_ptr<ListHistory> TestListHistory::loadedList(int expectedBooks)
{
    auto list = std::make_unique<ListHistory>();
    // The file is read once, shortly after construction.
    QTest::qWait(700);
    // A mismatch only logs; the callers assert the count themselves.
    if (list->tree()->topLevelItemCount() != expectedBooks)
        qWarning() << "books loaded:" << list->tree()->topLevelItemCount();
    return list;
}

void TestListHistory::startBook_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("storyUrl");
    QTest::addColumn<int>("playedIndex");
    QTest::addColumn<QString>("playedLocation");

    // Worked split: 一, 二 and 四 are chapters; the empty entries and 三, which has three
    // comma-separated parts, are not. 四 points at port 9 but still counts, since only the shape of
    // the entry decides.
    const QStringList plain{QStringLiteral("一,%1").arg(longFile), QStringLiteral("二,%1").arg(shortFile), QString(),
                            QStringLiteral("三,有,逗号"), QStringLiteral("四,http://127.0.0.1:9/4.mp3"), QString()};
    // The second argument of OnAddPlayList selects the starting chapter: empty gives the first
    // chapter, a full address gives the chapter with that address, and "/" gives the first chapter
    // resolved against g_siteBase.
    QTest::newRow("empty address: first chapter") << plain << QString() << 0 << longFile;
    QTest::newRow("full address: that chapter") << plain << shortFile << 1 << shortFile;
    const QStringList relative{QStringLiteral("一,./book/1.mp3"), QStringLiteral("二,./book/2.mp3")};
    QTest::newRow("slash: first chapter on the site") << relative << QStringLiteral("/") << 0
                                                       << g_siteBase + QStringLiteral("/book/1.mp3");
}

void TestListHistory::startBook()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, storyUrl);
    QFETCH(int, playedIndex);
    QFETCH(QString, playedLocation);

    ListHistory list;
    QSignalSpy titles(&list, &PlayListBase::signal_changeTitle);
    list.OnAddPlayList(QStringLiteral("书"), storyUrl, book(QStringLiteral("书"), QStringLiteral("12"), lines));

    // Starting a book asks the host to stop all other players once and reports false before true.
    QCOMPARE(host->stopAllCount, 1);
    QCOMPARE(host->playStates, (QList<bool>{false, true}));
    QCOMPARE(list.engine()->location(), playedLocation);
    QCOMPARE(list.currentChapterIndex(), playedIndex);
    QTreeWidgetItem *bookItem = list.tree()->topLevelItem(0);
    QCOMPARE(bookItem->text(0), QStringLiteral("书"));
    QCOMPARE(bookItem->data(0, PlayListBase::AddressRole).toString(), QStringLiteral("12"));
    // The new book is expanded and selected as the current item.
    QVERIFY(bookItem->isExpanded());
    QCOMPARE(list.tree()->currentItem(), bookItem);
    // Only entries that split into exactly title and address are chapters.
    QStringList expected;
    for (const QString &line : lines) {
        const ChapterEntry entry = readChapterEntry(line);
        if (entry.isChapter)
            expected << entry.address;
    }
    QCOMPARE(addresses(bookItem), expected);
    QCOMPARE(list.playOrder().size(), expected.size());
    // The next item follows the played one in play order; in the full-address row that is index 2,
    // the 四 chapter.
    QCOMPARE(list.nextChapterItem(), list.playOrder().value(playedIndex + 1));
    QCOMPARE(list.nextChapterItem()->data(0, PlayListBase::IndexRole).toInt(), playedIndex + 1);

    // Saved at once (written on the list's writer thread).
    HistoryFile::Contents file;
    // The writer thread saves asynchronously, so the test polls for up to 5 s.
    QTRY_VERIFY_WITH_TIMEOUT(HistoryFile::load(QStringLiteral("ZRRecord/history"), &file), 5000);
    QCOMPARE(file.books.size(), 1);
    QCOMPARE(file.books[0].chapters.size(), expected.size());

    // The same book again does nothing, whatever address it comes with.
    list.OnAddPlayList(QStringLiteral("书"), QString(), book(QStringLiteral("书"), QStringLiteral("12"), lines));
    list.OnAddPlayList(QStringLiteral("书"), QStringLiteral("/"), book(QStringLiteral("书"), QStringLiteral("12"), lines));
    // So does another book that starts at the chapter already playing.
    list.OnAddPlayList(QStringLiteral("别的"), playedLocation, book(QStringLiteral("别的"), QStringLiteral("13"), lines));
    // None of the three calls added a book or stopped players again.
    QCOMPARE(list.tree()->topLevelItemCount(), 1);
    QCOMPARE(host->stopAllCount, 1);

    // Only the 120-second chapter is checked here; the third argument of the title signal is
    // expected as 119 for it.
    if (playedLocation == longFile) {
        // The play bar learns the book title and the chapter's file name.
        QTRY_VERIFY_WITH_TIMEOUT(!titles.isEmpty(), 8000);
        QCOMPARE(titles.first().at(0).toString(), QStringLiteral("书long"));
        QCOMPARE(titles.first().at(2).toString(), QStringLiteral("119"));
    }
}

void TestListHistory::fileFollowsTheList()
{
    // An unrouted path, so it plays the 3-second body.
    const QString firstBookChapter = url(QStringLiteral("/a/1.mp3"));
    {
        ListHistory list;
        list.OnAddPlayList(QStringLiteral("甲"), QString(),
                           book(QStringLiteral("甲"), QStringLiteral("1"),
                                {QStringLiteral("一,") + firstBookChapter, QStringLiteral("二,./a/2.mp3")}));
        // The display title carries quotes and XML-special characters; the file keeps the
        // BookEntity's title 乙, as the checks below and the reload show.
        list.OnAddPlayList(QStringLiteral("乙 \"<&>\""), longFile,
                           book(QStringLiteral("乙"), QStringLiteral("2"),
                                {QStringLiteral("三,") + shortFile, QStringLiteral("四,") + longFile}));
        // Worked index: 甲's two chapters take 0 and 1, 乙's 三 takes 2, so the chapter at longFile
        // is 3.
        QCOMPARE(list.currentChapterIndex(), 3);
        QTRY_COMPARE_WITH_TIMEOUT(list.engine()->state(), int(VLCPlayer::Playing), 10000);

        // While playing, the once-a-second save records the chapter and second.
        HistoryFile::Contents file;
        // A stored second of at least 1 shows a save happened while the chapter was playing.
        QTRY_VERIFY_WITH_TIMEOUT(HistoryFile::load(QStringLiteral("ZRRecord/history"), &file) && file.current.second >= 1, 8000);
        QCOMPARE(file.current.url, longFile);
        QCOMPARE(file.current.name, QStringLiteral("四"));
        QCOMPARE(file.books.size(), 2);
        QCOMPARE(file.books[1].title, QStringLiteral("乙"));
        QCOMPARE(file.books[1].bookId, QStringLiteral("2"));
        // Site-relative addresses are stored as given, not resolved.
        QCOMPARE(file.books[0].chapters[1].url, QStringLiteral("./a/2.mp3"));

        // Not playing: no position, so the next start does not resume.
        list.stopVideo();
        QVERIFY(list.saveList());
        QVERIFY(HistoryFile::load(QStringLiteral("ZRRecord/history"), &file));
        QVERIFY(!file.current.isSet());
        QCOMPARE(file.books.size(), 2);
    }
    // Cleared so the reload can show it reports no play state at all when the file holds no
    // current point.
    host->playStates.clear();
    const auto reloaded = loadedList(2);
    QCOMPARE(reloaded->tree()->topLevelItemCount(), 2);
    QCOMPARE(reloaded->tree()->topLevelItem(0)->text(0), QStringLiteral("甲"));
    QCOMPARE(addresses(reloaded->tree()->topLevelItem(0)), (QStringList{firstBookChapter, QStringLiteral("./a/2.mp3")}));
    QCOMPARE(addresses(reloaded->tree()->topLevelItem(1)), (QStringList{shortFile, longFile}));
    QCOMPARE(reloaded->bookList().size(), 2);
    QCOMPARE(reloaded->bookList()[1].chapters, (QStringList{QStringLiteral("三,") + shortFile, QStringLiteral("四,") + longFile}));
    QCOMPARE(reloaded->bookList()[1].id, QStringLiteral("2"));
    QCOMPARE(reloaded->titleList(), (QStringList{QStringLiteral("甲"), QStringLiteral("乙")}));
    // Indices run 0 to 3 straight across the two reloaded books.
    for (int i = 0; i < 4; ++i)
        QCOMPARE(reloaded->playOrder()[i]->data(0, PlayListBase::IndexRole).toInt(), i);
    QCOMPARE(reloaded->engine()->state(), 0);
    QVERIFY(host->playStates.isEmpty());
}

void TestListHistory::bookStartedBeforeTheFileIsRead()
{
    HistoryFile::Contents file;
    // The stored current point sits at 50 s of a 3-second chapter, in a book the new list has not
    // read yet.
    file.books.append({QStringLiteral("甲"), QStringLiteral("1"), {{QStringLiteral("一"), shortFile}}});
    file.current = {QStringLiteral("一"), shortFile, 50};
    QVERIFY(HistoryFile::save(QStringLiteral("ZRRecord/history"), file));
    host.reset(); // no window: the lists carry on alone

    ListHistory list;
    list.OnAddPlayList(QStringLiteral("乙"), longFile, book(QStringLiteral("乙"), QStringLiteral("2"), {QStringLiteral("二,") + longFile}));
    QTest::qWait(2800); // past the scheduled read and the resume seek
    // The book read from the file comes first, so the book started early moves to the second
    // place.
    QCOMPARE(list.titleList(), (QStringList{QStringLiteral("甲"), QStringLiteral("乙")}));
    QCOMPARE(list.tree()->topLevelItemCount(), 2);
    // The playing chapter's index follows the move from 0 to 1.
    QCOMPARE(list.currentChapterIndex(), 1);
    QCOMPARE(list.engine()->location(), longFile);
    QVERIFY(list.engine()->timeSeconds() < 10); // the stored second belongs to another chapter
    // The next save keeps both the read book and the new one.
    QTRY_VERIFY_WITH_TIMEOUT(HistoryFile::load(QStringLiteral("ZRRecord/history"), &file) && file.books.size() == 2, 5000);
}

void TestListHistory::resume_data()
{
    QTest::addColumn<int>("second");
    QTest::addColumn<int>("lowest");
    QTest::addColumn<int>("highest");
    // Worked: a stored 100 s resumes 2 s earlier at 98; the window 97 to 100 leaves room for the
    // seek and the polling.
    QTest::newRow("100 resumes at 98") << 100 << 97 << 100;
    // A stored 3 s starts at the beginning, so only 0 to 4 is accepted.
    QTest::newRow("3 starts from the beginning") << 3 << 0 << 4;
}

void TestListHistory::resume()
{
    QFETCH(int, second);
    QFETCH(int, lowest);
    QFETCH(int, highest);
    HistoryFile::Contents file;
    file.books.append({QStringLiteral("甲"), QStringLiteral("1"),
                       {{QStringLiteral("一"), shortFile}, {QStringLiteral("二"), longFile}, {QStringLiteral("三"), shortFile + QStringLiteral("?3")}}});
    file.current = {QStringLiteral("二"), longFile, second};
    QVERIFY(HistoryFile::save(QStringLiteral("ZRRecord/history"), file));

    ListHistory list;
    QSignalSpy titles(&list, &PlayListBase::signal_changeTitle);
    // No OnAddPlayList here: the list starts the stored chapter on its own after reading the file.
    QTRY_COMPARE_WITH_TIMEOUT(list.engine()->state(), int(VLCPlayer::Playing), 10000);
    QCOMPARE(list.engine()->location(), longFile);
    // A resume reports only true, with no stop-all false before it.
    QCOMPARE(host->playStates, QList<bool>{true});
    QCOMPARE(list.tree()->currentItem(), list.playOrder()[1]);
    QCOMPARE(list.currentChapterIndex(), 1);
    QCOMPARE(list.nextChapterItem(), list.playOrder()[2]);

    QTest::qWait(3000); // the resume seek comes two seconds after the start
    const int at = list.engine()->timeSeconds();
    QVERIFY2(at >= lowest && at <= highest, qPrintable(QString::number(at)));
    // The title signal is required only when a real resume happened.
    if (second > 3)
        QVERIFY(!titles.isEmpty());
}

void TestListHistory::unreadableFileStartsEmpty_data()
{
    QTest::addColumn<QByteArray>("bytes");
    HistoryFile::Contents c;
    c.books.append({QStringLiteral("甲"), QStringLiteral("1"), {{QStringLiteral("一"), shortFile}}});
    c.current = {QStringLiteral("一"), shortFile, 50};
    const QByteArray whole = HistoryFile::serialize(c);
    // A valid file with its last 30 bytes cut off.
    QTest::newRow("truncated") << whole.left(whole.size() - 30);
    QTest::newRow("garbage") << QByteArray("\xff\xfe<<library");
    QTest::newRow("empty") << QByteArray();
}

void TestListHistory::unreadableFileStartsEmpty()
{
    QFETCH(QByteArray, bytes);
    QDir().mkpath(QStringLiteral("ZRRecord"));
    QFile file(QStringLiteral("ZRRecord/history"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    // Each kind of unreadable file gives an empty list and no playback.
    const auto list = loadedList(0);
    QCOMPARE(list->tree()->topLevelItemCount(), 0);
    QCOMPARE(list->engine()->state(), 0);
    // The next start of a book writes a good file again.
    list->OnAddPlayList(QStringLiteral("乙"), QString(), book(QStringLiteral("乙"), QStringLiteral("2"), {QStringLiteral("一,") + shortFile}));
    HistoryFile::Contents read;
    // Polls until the rewritten file parses and holds the single new book.
    QTRY_VERIFY_WITH_TIMEOUT(HistoryFile::load(QStringLiteral("ZRRecord/history"), &read) && read.books.size() == 1, 5000);
}

void TestListHistory::playOrderCrossesBooks()
{
    HistoryFile::Contents file;
    // Every chapter here is an unrouted path and so lasts 3 seconds.
    file.books.append({QStringLiteral("甲"), QStringLiteral("1"),
                       {{QStringLiteral("一"), url(QStringLiteral("/a/1.mp3"))}, {QStringLiteral("二"), url(QStringLiteral("/a/2.mp3"))}}});
    file.books.append({QStringLiteral("乙"), QStringLiteral("2"),
                       {{QStringLiteral("三"), url(QStringLiteral("/b/1.mp3"))}, {QStringLiteral("四"), url(QStringLiteral("/b/2.mp3"))}}});
    QVERIFY(HistoryFile::save(QStringLiteral("ZRRecord/history"), file));
    const auto list = loadedList(2);
    QCOMPARE(list->playOrder().size(), 4);

    // Previous at the first chapter does nothing.
    list->itemDoubleClicked(list->playOrder()[0], 0);
    // A double-click on a chapter stops other players once.
    QCOMPARE(host->stopAllCount, 1);
    QTRY_COMPARE_WITH_TIMEOUT(list->engine()->state(), int(VLCPlayer::Playing), 10000);
    list->previousChapter();
    QCOMPARE(list->engine()->location(), url(QStringLiteral("/a/1.mp3")));
    // Previous at index 0 neither changes the location nor stops the engine.
    QCOMPARE(list->engine()->state(), int(VLCPlayer::Playing));

    // A book item is not playable.
    list->itemDoubleClicked(list->tree()->topLevelItem(1), 0);
    // Still one: the double-click on a book item started nothing.
    QCOMPARE(host->stopAllCount, 1);

    // The last chapter of a book runs into the first chapter of the next book.
    list->itemDoubleClicked(list->playOrder()[1], 0);
    QCOMPARE(list->nextChapterItem(), list->playOrder()[2]);
    QTRY_COMPARE_WITH_TIMEOUT(list->engine()->location(), url(QStringLiteral("/b/1.mp3")), 10000);
    QCOMPARE(list->currentChapterIndex(), 2);
    QCOMPARE(list->tree()->currentItem(), list->playOrder()[2]);
    QCOMPARE(list->nextChapterItem(), list->playOrder()[3]);

    // Previous goes back across the book boundary and leaves the selection alone.
    host->playStates.clear();
    list->previousChapter();
    QCOMPARE(list->engine()->location(), url(QStringLiteral("/a/2.mp3")));
    QCOMPARE(list->currentChapterIndex(), 1);
    // The selection stays on index 2 while index 1 plays.
    QCOMPARE(list->tree()->currentItem(), list->playOrder()[2]);
    QCOMPARE(host->playStates, QList<bool>{true});

    // The very last chapter has no next one.
    list->itemDoubleClicked(list->playOrder()[3], 0);
    QVERIFY(!list->nextChapterItem());
    // nextChapter at the last chapter leaves the location unchanged.
    list->nextChapter();
    QCOMPARE(list->engine()->location(), url(QStringLiteral("/b/2.mp3")));
}

void TestListHistory::deleteRenumbersAndForgets()
{
    HistoryFile::Contents file;
    // Three chapters in the stored file, so the added book's chapters start at index 3.
    file.books.append({QStringLiteral("甲"), QStringLiteral("1"), {{QStringLiteral("一"), shortFile}, {QStringLiteral("二"), shortFile}}});
    file.books.append({QStringLiteral("乙"), QStringLiteral("2"), {{QStringLiteral("三"), shortFile}}});
    QVERIFY(HistoryFile::save(QStringLiteral("ZRRecord/history"), file));
    const auto list = loadedList(2);
    const BookEntity third = book(QStringLiteral("丙"), QStringLiteral("3"),
                                  {QStringLiteral("四,./c/1.mp3"), QStringLiteral("五,") + longFile, QStringLiteral("六,./c/3.mp3")});
    list->OnAddPlayList(QStringLiteral("丙全集"), longFile, third);
    // Worked index: 3 stored chapters plus 丙's second chapter, the longFile one, give 4.
    QCOMPARE(list->currentChapterIndex(), 4);
    QTRY_COMPARE_WITH_TIMEOUT(list->engine()->state(), int(VLCPlayer::Playing), 10000);

    // Deleting an earlier book renumbers the play order; the playing chapter keeps playing.
    list->prepareContextMenu(list->tree()->topLevelItem(0));
    list->slotActionDelSel();
    QCOMPARE(list->tree()->topLevelItemCount(), 2);
    QCOMPARE(list->playOrder().size(), 4);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(list->playOrder()[i]->data(0, PlayListBase::IndexRole).toInt(), i);
    // Worked: removing 甲's two chapters moves the playing chapter from 4 to 2.
    QCOMPARE(list->currentChapterIndex(), 2);
    QCOMPARE(list->nextChapterItem(), list->playOrder()[3]);
    QCOMPARE(list->titleList(), (QStringList{QStringLiteral("乙"), QStringLiteral("丙全集")}));
    QCOMPARE(list->bookList().size(), 2);
    QCOMPARE(list->bookList()[0].title, QStringLiteral("乙"));
    QCOMPARE(list->engine()->state(), int(VLCPlayer::Playing));
    QTRY_VERIFY_WITH_TIMEOUT(HistoryFile::load(QStringLiteral("ZRRecord/history"), &file) && file.books.size() == 2, 5000);
    // The save ticks that follow write the new book list with the position.
    const int savedAt = file.current.second;
    QTRY_VERIFY_WITH_TIMEOUT(HistoryFile::load(QStringLiteral("ZRRecord/history"), &file) && file.current.second > savedAt, 5000);
    QCOMPARE(file.books.size(), 2);
    QCOMPARE(file.current.url, longFile);

    // Deleting the playing book stops it.
    list->prepareContextMenu(list->playOrder()[2]); // a chapter stands for its book
    list->slotActionDelSel();
    QCOMPARE(list->engine()->state(), int(VLCPlayer::Stopped));
    // The index resets to 0 and only 乙's single chapter is left in play order.
    QCOMPARE(list->currentChapterIndex(), 0);
    QVERIFY(!list->nextChapterItem());
    QCOMPARE(list->playOrder().size(), 1);

    // A deleted book can be started again in the same run.
    list->OnAddPlayList(QStringLiteral("丙全集"), longFile, third);
    QCOMPARE(list->tree()->topLevelItemCount(), 2);
    // 乙 keeps index 0, so 丙's longFile chapter is again 2.
    QCOMPARE(list->currentChapterIndex(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(list->engine()->state(), int(VLCPlayer::Playing), 10000);

    // Clearing empties everything and leaves an empty library on disk.
    list->prepareContextMenu(list->tree()->topLevelItem(0));
    list->slotActionDelAll();
    QCOMPARE(list->tree()->topLevelItemCount(), 0);
    QVERIFY(list->playOrder().isEmpty());
    QVERIFY(list->titleList().isEmpty());
    QCOMPARE(list->engine()->state(), int(VLCPlayer::Stopped));
    // The cleared library is written as this exact XML.
    QTRY_COMPARE_WITH_TIMEOUT(TestAudio::readAll(QStringLiteral("ZRRecord/history")), QByteArray("<?xml version=\"1.0\"?>\n<library/>\n"), 5000);
    list->OnAddPlayList(QStringLiteral("丙全集"), longFile, third);
    QCOMPARE(list->tree()->topLevelItemCount(), 1);
    // With only 丙 left, its longFile chapter is index 1.
    QCOMPARE(list->currentChapterIndex(), 1);
}

void TestListHistory::contextMenuAndWholeBookDownload_data()
{
    QTest::addColumn<bool>("bought");
    QTest::newRow("bought") << true;
    QTest::newRow("not bought") << false;
}

void TestListHistory::contextMenuAndWholeBookDownload()
{
    QFETCH(bool, bought);
    ListHistory list;
    list.OnAddPlayList(QStringLiteral("甲"), QString(),
                       book(QStringLiteral("甲"), QStringLiteral("77"),
                            {QStringLiteral("一,http://127.0.0.1:9/1.mp3"), QStringLiteral("二,./x/2.mp3"),
                             QStringLiteral("三,ftp://elsewhere/3.mp3"), QStringLiteral("四,./x/4.mp3")}));
    QTreeWidgetItem *bookItem = list.tree()->topLevelItem(0);

    // No item gives an empty menu.
    QVERIFY(list.prepareContextMenu(nullptr).isEmpty());
    QStringList texts;
    for (QAction *a : list.prepareContextMenu(bookItem->child(1)))
        texts << a->text();
    QCOMPARE(texts, (QStringList{QStringLiteral("收缩本集"), QStringLiteral("收缩全部")}));
    // The first action of a chapter's menu collapses its book.
    list.prepareContextMenu(bookItem->child(1)).first()->trigger();
    QVERIFY(!bookItem->isExpanded());

    texts.clear();
    const QList<QAction *> actions = list.prepareContextMenu(bookItem);
    for (QAction *a : actions)
        texts << a->text();
    // A book's menu has five actions; index 4 jumps to the book page and index 3 downloads the
    // whole book.
    QCOMPARE(texts, (QStringList{QStringLiteral("继续播放"), QStringLiteral("删除"), QStringLiteral("清空"), QStringLiteral("下载全集"), QStringLiteral("转到作品页")}));

    QSignalSpy jumps(&list, &BookPlayList::signal_jumpToDownPage);
    actions[4]->trigger();
    QCOMPARE(jumps.size(), 1);
    // The jump signal carries the book id, not the title.
    QCOMPARE(jumps.first().first().toString(), QStringLiteral("77"));

    actions[3]->trigger(); // download the whole book: signed out, so the login prompt comes first
    QCOMPARE(host->loginPrompts, 1);
    // Two identical answers are sent, but only one message box is expected.
    emit PersonalService::instance()->doBuyFinished(QString(), bought);
    emit PersonalService::instance()->doBuyFinished(QString(), bought); // answered once only
    QCOMPARE(MessageBoxHelper::shown().size(), 1);
    QCOMPARE(MessageBoxHelper::shown().first().title, QStringLiteral("提示"));
    QCOMPARE(MessageBoxHelper::shown().first().text, bought ? QStringLiteral("购买成功！") : QStringLiteral("购买失败！"));
    if (!bought) {
        QTest::qWait(1500);
        // A failed purchase queues no download, even after 1.5 s.
        QVERIFY(host->downloads.isEmpty());
        return;
    }
    // One chapter a second; addresses on the site are completed, others are skipped.
    QTRY_COMPARE_WITH_TIMEOUT(host->downloads.size(), 3, 8000);
    QCOMPARE(host->downloads[0].url, QStringLiteral("http://127.0.0.1:9/1.mp3"));
    QCOMPARE(host->downloads[1].url, g_siteBase + QStringLiteral("/x/2.mp3"));
    QCOMPARE(host->downloads[2].url, g_siteBase + QStringLiteral("/x/4.mp3"));
    for (const auto &d : std::as_const(host->downloads)) {
        QCOMPARE(d.id, QStringLiteral("77"));
        QCOMPARE(d.title, QStringLiteral("甲"));
        QVERIFY(d.isNewUrl);
    }
    // Waiting past more one-second ticks shows no fourth download follows.
    QTest::qWait(1200);
    QCOMPARE(host->downloads.size(), 3);
}

void TestListHistory::pauseAndResumeRequests()
{
    ListHistory list;
    // Requests while nothing plays change nothing.
    list.OnPlayOrPause(false);
    list.OnPlayOrPause(true);
    list.OnStoryTimeChange(30);
    // The state stays 0, the one seen before anything was played.
    QCOMPARE(list.engine()->state(), 0);

    list.OnAddPlayList(QStringLiteral("甲"), QString(), book(QStringLiteral("甲"), QStringLiteral("1"), {QStringLiteral("一,") + longFile}));
    QTRY_COMPARE_WITH_TIMEOUT(list.engine()->state(), int(VLCPlayer::Playing), 10000);
    // Paused with no second to return to (as within the first second): play still resumes.
    list.engine()->pause();
    QTRY_COMPARE_WITH_TIMEOUT(list.engine()->state(), int(VLCPlayer::Paused), 5000);
    list.OnPlayOrPause(true);
    QTRY_COMPARE_WITH_TIMEOUT(list.engine()->state(), int(VLCPlayer::Playing), 5000);

    list.OnStoryTimeChange(60);
    // A seek request while playing is applied.
    QTRY_VERIFY_WITH_TIMEOUT(list.engine()->timeSeconds() >= 60, 5000);
    list.OnPlayOrPause(true); // already playing: nothing
    QCOMPARE(list.engine()->state(), int(VLCPlayer::Playing));
    list.OnPlayOrPause(false);
    QTRY_COMPARE_WITH_TIMEOUT(list.engine()->state(), int(VLCPlayer::Paused), 5000);
    list.OnStoryTimeChange(5); // paused: no seek
    list.OnPlayOrPause(true);
    QCOMPARE(list.engine()->state(), int(VLCPlayer::Playing));
    const int at = list.engine()->timeSeconds();
    // Worked: paused at 60 s or later, resuming two seconds back gives about 58; 57 to 63 allows
    // for seek and polling slack.
    QVERIFY2(at >= 57 && at <= 63, qPrintable(QString::number(at))); // two seconds back after a short pause
}

void TestListHistory::unplayableChapterStaysPut_data()
{
    QTest::addColumn<QString>("address");
    // Only the last row's address is a web address the engine may open.
    QTest::addColumn<bool>("opened"); // handed to the engine at all
    QTest::newRow("local file") << QStringLiteral("file:///etc/passwd") << false;
    QTest::newRow("parent folders") << QStringLiteral("../../../../etc/passwd") << false;
    QTest::newRow("script") << QStringLiteral("javascript:alert(1)") << false;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("another host after the dot") << QStringLiteral(".@evil.example/x.mp3") << false;
    QTest::newRow("stream that does not open") << QStringLiteral("/missing.mp3") << true;
}

void TestListHistory::unplayableChapterStaysPut()
{
    QFETCH(QString, address);
    QFETCH(bool, opened);
    // Only "/missing.mp3" starts with a slash, so it alone becomes a fixture address.
    if (address.startsWith(QLatin1Char('/')))
        address.prepend(http->baseUrl());
    const QString first = url(QStringLiteral("/1.mp3"));
    const QString third = url(QStringLiteral("/3.mp3"));
    HistoryFile::Contents file;
    file.books.append({QStringLiteral("甲"), QStringLiteral("1"),
                       {{QStringLiteral("一"), first}, {QStringLiteral("二"), address}, {QStringLiteral("三"), third}}});
    // The stored point is on the unplayable chapter, at 50 s.
    file.current = {QStringLiteral("二"), address, 50};
    QVERIFY(HistoryFile::save(QStringLiteral("ZRRecord/history"), file));

    // The list stays on the chapter, the engine never gets the address unless it is a
    // web address, and (until another chapter is heard) the stored point is kept.
    std::unique_ptr<ListHistory> list;
    // Waits 2 s, then expects the list still on chapter 1, not playing, and the engine given the
    // address only in the opened case; when storedPointKept is set it also forces a save and
    // expects the point at 50 s to survive.
    const auto stays = [&](const char *path, bool storedPointKept) {
        QTest::qWait(2000);
        const QString at = list->engine()->location();
        QVERIFY2(list->currentChapterIndex() == 1, path);
        QVERIFY2(list->engine()->state() != VLCPlayer::Playing, path);
        // With an empty address the engine's location may itself be empty, so inequality is not
        // required then.
        QVERIFY2(opened ? at == address : (address.isEmpty() || at != address), path);
        if (!storedPointKept)
            return;
        list->saveTick();
        HistoryFile::Contents read;
        QVERIFY2(HistoryFile::load(QStringLiteral("ZRRecord/history"), &read), path);
        QVERIFY2(read.current.url == address && read.current.second == 50, path);
    };
    // An empty address is no stored point at all: the file then resumes nothing.
    const bool stored = !address.isEmpty();
    list = loadedList(1); // resume
    if (stored)
        stays("resume", true);
    // A double-click on the same chapter keeps the stored point only when one was stored.
    list->itemDoubleClicked(list->playOrder()[1], 0);
    stays("double-click", stored);
    list->itemDoubleClicked(list->playOrder()[0], 0); // three seconds, then on by itself
    // The first chapter lasts 3 seconds, then the list advances into chapter 1 by itself.
    QTRY_COMPARE_WITH_TIMEOUT(list->currentChapterIndex(), 1, 10000);
    // Another chapter has been heard, so the stored point need not survive.
    stays("next", false);
    list->itemDoubleClicked(list->playOrder()[2], 0);
    // From chapter 2, previous lands on the unplayable chapter 1.
    list->previousChapter();
    stays("previous", false);
    list.reset();

    // Started as the book's chapter from its page.
    QDir(QStringLiteral("ZRRecord")).removeRecursively();
    ListHistory started;
    started.OnAddPlayList(QStringLiteral("乙"), address,
                          book(QStringLiteral("乙"), QStringLiteral("2"), {QStringLiteral("二,") + address, QStringLiteral("三,") + third}));
    QTest::qWait(2000);
    // The list stays on the unplayable first chapter rather than moving on to 三.
    QCOMPARE(started.currentChapterIndex(), 0);
    QVERIFY(started.engine()->location() != third);
    QVERIFY(started.engine()->state() != VLCPlayer::Playing);
}

void TestListHistory::resumeWaitsForTheStream()
{
    // The stream answers only after three seconds; the resume comes when it plays, and
    // until then the stored point is what the file keeps.
    const QString slow = url(QStringLiteral("/slow/long.mp3"));
    HistoryFile::Contents file;
    file.books.append({QStringLiteral("甲"), QStringLiteral("1"), {{QStringLiteral("一"), slow}}});
    file.current = {QStringLiteral("一"), slow, 100};
    QVERIFY(HistoryFile::save(QStringLiteral("ZRRecord/history"), file));
    ListHistory list;
    // 15 s covers the fixture's 3-second delay plus the start of the stream.
    QTRY_COMPARE_WITH_TIMEOUT(list.engine()->state(), int(VLCPlayer::Playing), 15000);
    // Forces a save as soon as the stream plays; the file must still end with the resumed second,
    // 100 − 2 = 98, checked as at least 97.
    list.saveTick();
    QTRY_VERIFY_WITH_TIMEOUT(list.engine()->timeSeconds() >= 97, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(HistoryFile::load(QStringLiteral("ZRRecord/history"), &file) && file.current.second >= 97, 5000);
    QVERIFY(HistoryFile::load(QStringLiteral("ZRRecord/history"), &file));
    // The saved point keeps the slow address.
    QCOMPARE(file.current.url, slow);
}

void TestListHistory::seekAfterPauseBelongsToThePausedChapter()
{
    ListHistory list;
    list.OnAddPlayList(QStringLiteral("甲"), QString(),
                       book(QStringLiteral("甲"), QStringLiteral("1"),
                            {QStringLiteral("一,") + longFile, QStringLiteral("二,") + longFile + QStringLiteral("?2")}));
    QTRY_COMPARE_WITH_TIMEOUT(list.engine()->state(), int(VLCPlayer::Playing), 10000);
    list.OnStoryTimeChange(60);
    QTRY_VERIFY_WITH_TIMEOUT(list.engine()->timeSeconds() >= 60, 5000);
    list.OnPlayOrPause(false);
    QTRY_COMPARE_WITH_TIMEOUT(list.engine()->state(), int(VLCPlayer::Paused), 5000);
    // The listener starts the next chapter during the second that play waits.
    QTimer::singleShot(0, &list, [&list] { list.itemDoubleClicked(list.playOrder()[1], 0); });
    // The play request's delayed rewind must not be applied to the chapter started by the
    // single-shot above.
    list.OnPlayOrPause(true);
    QCOMPARE(list.currentChapterIndex(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(list.engine()->state(), int(VLCPlayer::Playing), 10000);
    QTest::qWait(1000);
    // Under 10 s shows the 60-second position of the paused chapter was not carried over.
    QVERIFY2(list.engine()->timeSeconds() < 10, qPrintable(QString::number(list.engine()->timeSeconds())));
}

void TestListHistory::newBookWhileAStreamHangs()
{
    // libvlc needs more than a minute to stop a stream whose address runs to 100 KB; a
    // book started meanwhile (as a forwarded link does) starts at once.
    HttpFixture other;
    // A path of 100 × 1024 letters on a separate fixture.
    const QString huge = other.baseUrl() + QLatin1Char('/') + QString(100 * 1024, QLatin1Char('a'));
    ListHistory list;
    list.OnAddPlayList(QStringLiteral("甲"), QString(), book(QStringLiteral("甲"), QStringLiteral("1"), {QStringLiteral("一,") + huge}));
    QTest::qWait(2000);
    QElapsedTimer clock;
    clock.start();
    list.OnAddPlayList(QStringLiteral("乙"), QString(), book(QStringLiteral("乙"), QStringLiteral("2"), {QStringLiteral("一,") + longFile}));
    // The second OnAddPlayList must return within a second instead of waiting for the first stream
    // to stop.
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    QTRY_COMPARE_WITH_TIMEOUT(list.engine()->state(), int(VLCPlayer::Playing), 5000);
    QCOMPARE(list.engine()->location(), longFile);
}

void TestListHistory::eachBookKeepsItsPlace()
{
    const QString otherLong = url(QStringLiteral("/b/long.mp3"));
    HistoryFile::Contents file;
    file.books.append({QStringLiteral("甲"), QStringLiteral("1"),
                       {{QStringLiteral("一"), url(QStringLiteral("/a/1.mp3"))}, {QStringLiteral("二"), longFile}}});
    file.books.append({QStringLiteral("乙"), QStringLiteral("2"),
                       {{QStringLiteral("三"), url(QStringLiteral("/b/1.mp3"))}, {QStringLiteral("四"), otherLong}}});
    file.books.append({QStringLiteral("丙"), QStringLiteral("3"), {{QStringLiteral("五"), url(QStringLiteral("/c/1.mp3"))}}});
    QVERIFY(HistoryFile::save(QStringLiteral("ZRRecord/history"), file));
    {
        const auto list = loadedList(3);
        // No place exists for a book before any of its chapters is heard.
        QVERIFY(!list->placeOf(QStringLiteral("1")).isSet());

        // Book 甲 heard to 50 s of its second chapter, and to the end of it.
        list->itemDoubleClicked(list->playOrder()[1], 0);
        QTRY_COMPARE_WITH_TIMEOUT(list->engine()->state(), int(VLCPlayer::Playing), 10000);
        // 114 of 120 s is near enough to the end for the chapter to be marked listened.
        list->seekTo(114);
        QTRY_VERIFY_WITH_TIMEOUT(list->playOrder()[1]->data(0, ListHistory::ListenedRole).toBool(), 5000);
        list->seekTo(50);
        // The place follows playback: about 50 s, and under 54 once polling slack is allowed.
        QTRY_VERIFY_WITH_TIMEOUT(list->placeOf(QStringLiteral("1")).second >= 50 && list->placeOf(QStringLiteral("1")).second < 54, 5000);
        // chapterNumber counts from 1, so the second chapter is 2.
        QCOMPARE(list->placeOf(QStringLiteral("1")).chapterNumber, 2);
        // Book 乙 at 30 s of its second chapter: 甲 keeps its own place.
        list->itemDoubleClicked(list->playOrder()[3], 0);
        QTRY_COMPARE_WITH_TIMEOUT(list->engine()->state(), int(VLCPlayer::Playing), 10000);
        list->seekTo(30);
        QTRY_VERIFY_WITH_TIMEOUT(list->placeOf(QStringLiteral("2")).second >= 30, 5000);
        QCOMPARE(list->placeOf(QStringLiteral("1")).chapterNumber, 2);
        QVERIFY(list->placeOf(QStringLiteral("1")).second >= 50);
        QVERIFY(!list->playOrder()[3]->data(0, ListHistory::ListenedRole).toBool());
        // The first 13 characters cover the chapter number and the time up to the tens digit of
        // the seconds, which matches any place from 30 to 39 s.
        QCOMPARE(ListHistory::placeText(list->placeOf(QStringLiteral("2"))).left(13), QStringLiteral("上次听到：第2集 00:3"));
        QVERIFY(list->saveList());
    }
    QVERIFY(HistoryFile::load(QStringLiteral("ZRRecord/history"), &file));
    // Each book keeps its own last address; 丙 was never heard and has none.
    QCOMPARE(file.books[0].lastUrl, longFile);
    QCOMPARE(file.books[1].lastUrl, otherLong);
    QVERIFY(file.books[1].lastSecond >= 30);
    QVERIFY(file.books[2].lastUrl.isEmpty());
    QVERIFY(file.books[0].chapters[1].listened);
    QVERIFY(!file.books[0].chapters[0].listened);

    // Started again: each book continues at its own chapter and second, two seconds early.
    const auto list = loadedList(3);
    QVERIFY(list->playOrder()[1]->data(0, ListHistory::ListenedRole).toBool());
    // The listened mark is also exposed through the item's accessible text.
    QVERIFY(list->playOrder()[1]->data(0, Qt::AccessibleTextRole).toString().contains(QStringLiteral("已听完")));
    const struct
    {
        QString bookId;
        QString location;
        int from;
        int to;
    } places[] = {{QStringLiteral("1"), longFile, 48, 58}, {QStringLiteral("2"), otherLong, 28, 38},
                  // A book without a place starts at its first chapter, as before.
                  {QStringLiteral("3"), url(QStringLiteral("/c/1.mp3")), 0, 2}};
    for (const auto &place : places) {
        // resumeBook returns true for a known id and switches the engine at once, as the immediate
        // location check shows.
        QVERIFY(list->resumeBook(place.bookId));
        QCOMPARE(list->engine()->location(), place.location);
        QTRY_COMPARE_WITH_TIMEOUT(list->engine()->state(), int(VLCPlayer::Playing), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(list->engine()->timeSeconds() >= place.from, 5000);
        QVERIFY2(list->engine()->timeSeconds() <= place.to, qPrintable(place.bookId));
    }
    // An unknown id returns false.
    QVERIFY(!list->resumeBook(QStringLiteral("99")));
}

void TestListHistory::brokenStreamIsReopenedOnce_data()
{
    QTest::addColumn<bool>("secondHolds"); // the reopened stream plays on
    QTest::newRow("reopened plays on") << true;
    QTest::newRow("breaks off again") << false;
}

void TestListHistory::brokenStreamIsReopenedOnce()
{
    QFETCH(bool, secondHolds);
    const QByteArray body = TestAudio::readAll(dir.filePath(QStringLiteral("long.mp3")));
    HttpFixture cutting;
    std::atomic_int requests = 0; // counted on the fixture's thread
    cutting.fallback([&requests, body, secondHolds](const HttpFixture::Request &) {
        HttpFixture::Reply reply;
        reply.contentType = "audio/mpeg";
        reply.body = body;
        // The first answer breaks off after about 4 s of the 2 minutes.
        if (requests++ == 0 || !secondHolds)
            reply.cutAfterBytes = int(body.size() / 30);
        return reply;
    });
    const QString address = cutting.baseUrl() + QStringLiteral("/cut.mp3");
    ListHistory list;
    // Collects the failure reasons the list reports.
    QSignalSpy failed(&list, &PlayListBase::signal_playbackFailed);
    list.OnAddPlayList(QStringLiteral("断"), QString(), book(QStringLiteral("断"), QStringLiteral("5"), {QStringLiteral("一,") + address}));
    QTRY_COMPARE_WITH_TIMEOUT(list.engine()->state(), int(VLCPlayer::Playing), 10000);
    // Playback passes 2 s before the first reply breaks off.
    QTRY_VERIFY_WITH_TIMEOUT(list.engine()->timeSeconds() >= 2, 10000);
    // A second request shows the list reopened the stream.
    QTRY_VERIFY_WITH_TIMEOUT(requests >= 2, 30000);
    if (secondHolds) {
        // Back at the second it broke off (give or take the poll), and playing on.
        QTRY_VERIFY_WITH_TIMEOUT(list.engine()->state() == VLCPlayer::Playing && list.engine()->timeSeconds() >= 2, 10000);
        // At most 10 s shows the reopened stream resumed near the break rather than at a later
        // point.
        QVERIFY2(list.engine()->timeSeconds() <= 10, qPrintable(QString::number(list.engine()->timeSeconds())));
        QTest::qWait(3000);
        // A reopened stream that plays on reports no failure and keeps the same address.
        QCOMPARE(failed.size(), 0);
        QCOMPARE(list.engine()->location(), address);
    } else {
        // Broken again: the list gives up as before, once, and asks no more.
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 30000);
        // The single failure carries the ConnectionLost reason.
        QCOMPARE(failed.at(0).at(0).toInt(), int(PlayListBase::ConnectionLost));
        const int asked = requests.load();
        QTest::qWait(2000);
        // No request arrived in 2 s, so there was no third attempt.
        QCOMPARE(requests, asked);
        QCOMPARE(failed.size(), 1);
    }
}

QTEST_MAIN(TestListHistory)
#include "tst_listhistory.moc"
