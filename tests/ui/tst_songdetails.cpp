/*
 * Drives the book page through its public slots and checks the chapter grid, playing, downloading,
 * buying, comments and presents against a scripted web API. Each test gets a new page and
 * recording host from init(), while the canned replies, the sign-in state held by PersonalService
 * and the image cache carry over from test to test. The reply table maps an action name to an
 * answer and the fallback answers requests from it, so a test that changes an answer restores it
 * at its end. QtTest runs the slots in declaration order, so signedOutActions must stay above
 * signIn and the buying tests below it.
 */
#include "DownImageHttp.h"
#include "Globals.h"
#include "HttpFixture.h"
#include "ListHistory.h"
#include "MessageBoxHelper.h"
#include "PersonalService.h"
#include "RecordingHost.h"
#include "SongDetailsForm.h"
#include "SongDetailsWidget.h"
#include "TestAudio.h"

#include <QDir>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QMovie>
#include <QMutex>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include "WebApiRequest.h"
#include <QTreeWidget>
#include <QUrlQuery>
#include <memory>

using WebApiRequest::actionOf;
using WebApiRequest::queryValue;

namespace {

// Fills only id, title and chapters; studio, price, intro and the other fields keep BookEntity's
// defaults.
BookEntity makeBook(const QString &id, const QString &title, const QStringList &chapters)
{
    BookEntity b;
    b.id = id;
    b.title = title;
    b.chapters = chapters;
    return b;
}

// Ten entries: a chapter, no comma, two commas, an empty line, one ending with its only
// comma, four site-relative chapters and one whose address is neither "http" nor ".".
const QStringList kTenEntries{QStringLiteral("一,./a/1.mp3"), QStringLiteral("无逗号"),
                              QStringLiteral("二,三,./a/x.mp3"), QString(),
                              QStringLiteral("四,"),           QStringLiteral("五,http://127.0.0.1:9/5.mp3"),
                              QStringLiteral("六,./a/6.mp3"),  QStringLiteral("七,./a/7.mp3"),
                              QStringLiteral("八,./a/8.mp3"),  QStringLiteral("九,x/9.mp3")};

} // namespace

// The book page with a recording window, answered message boxes and a scripted web API.
class TestSongDetails : public QObject
{
    Q_OBJECT

    HttpFixture api;
    // Guards replies, which reply(), buyWithoutAnswerSaysWhy and postComment change while the
    // fallback set in initTestCase reads it.
    QMutex mutex;
    // Filled in initTestCase and never cleared, so an answer changed by one test is still in place
    // for the next.
    QMap<QString, HttpFixture::Reply> replies; // by action
    // Both are made anew in init() and dropped in cleanup(), so downloads and login prompts count
    // from zero in each test.
    std::unique_ptr<RecordingHost> host;
    std::unique_ptr<SongDetailsWidget> page;

    // Replaces any earlier answer for the action; delayMs holds the answer back, which
    // buyThenSwitchBook uses to open another book while a buy is pending.
    void reply(const QString &action, const QByteArray &body, int delayMs = 0)
    {
        HttpFixture::Reply r;
        r.contentType = "text/html; charset=utf-8";
        r.body = body;
        r.delayMs = delayMs;
        QMutexLocker lock(&mutex);
        replies.insert(action, r);
    }
    // Keeps the recorded requests whose target names the action; init() clears the record, so
    // counts cover only the current test.
    QList<HttpFixture::Request> requestsFor(const QString &action) const
    {
        QList<HttpFixture::Request> found;
        for (const auto &r : api.requests())
            if (actionOf(r.target) == action)
                found << r;
        return found;
    }
    // Texts of the message boxes shown so far, in the order they appeared.
    static QStringList shownTexts()
    {
        QStringList texts;
        for (const auto &s : MessageBoxHelper::shown())
            texts << s.text;
        return texts;
    }
    // Gives null for a grid position that holds no chapter, which gridAndSameBookTwice checks.
    QTableWidgetItem *cell(int row, int column) const { return page->form()->tableWidget->item(row, column); }
    // Indexes chapterLinks(), which holds only the kept chapters, not the grid position: with
    // kTenEntries, tick(1) marks the chapter shown at row 0, column 4.
    void tick(int chapter) { page->chapterLinks().at(chapter).cell->setCheckState(Qt::Checked); }
    // The address a site-relative chapter is expected to become: "./a/6.mp3" is expected as
    // g_siteBase followed by "/a/6.mp3".
    static QString site(const QString &path) { return g_siteBase + path; }

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void gridAndSameBookTwice();
    void playAll_data();
    void playAll();
    void playSelected();
    void signedOutActions();
    void presentsShownBySlot();

    // Signing in here lasts for the rest of the run: the slots above need a signed-out account,
    // those below a signed-in one.
    void signIn();
    void sendPresent();
    void comments_data();
    void comments();
    void postComment_data();
    void postComment();
    void downloadSelectedNothingTicked();
    void buyThenSwitchBook();
    void buyFailureShowsInfo();
    void buyWithoutAnswerSaysWhy();
    void downloadAllWhileHandingOver();
};

void TestSongDetails::initTestCase()
{
    // QSignalSpy needs the type registered to keep the BookEntity argument of signal_playStory,
    // read back in playAll.
    qRegisterMetaType<BookEntity>();
    TestAudio::useSilentEngine();
    // Thumbnails are cached under the working folder and stay there after the run;
    // presentsShownBySlot and sendPresent write into it.
    DownImageHttp::setCacheRoot(QDir::currentPath() + QStringLiteral("/SongImage"));
    PersonalService::instance()->setApiBase(api.baseUrl() + QStringLiteral("/index.php?s=Home/Json/"));
    // Answers from the reply table under the mutex; an action with no entry gets a 404, which
    // buyWithoutAnswerSaysWhy and the site error row of postComment rely on.
    api.fallback([this](const HttpFixture::Request &request) {
        QMutexLocker lock(&mutex);
        HttpFixture::Reply missing;
        missing.status = 404;
        return replies.value(actionOf(request.target), missing);
    });
    // Defaults: no comments, a demo login, a getDD balance, a zero getPrice, a successful doBuy
    // and a failed getBuyHistory.
    reply(QStringLiteral("getComment"), R"({"status":"true","comment":"null"})");
    reply(QStringLiteral("doLogin"), R"({"status":"true","user":{"id":1,"username":"demo","jifen":500}})");
    reply(QStringLiteral("getDD"), R"({"deruvo":"500"})");
    reply(QStringLiteral("getPrice"), R"({"rs":"0"})");
    reply(QStringLiteral("doBuy"), R"({"status":"true"})");
    reply(QStringLiteral("getBuyHistory"), R"({"status":"false"})");
}

void TestSongDetails::init()
{
    host = std::make_unique<RecordingHost>();
    page = std::make_unique<SongDetailsWidget>();
    // Any box that asks a question is answered Ok unless a test presets answers.
    MessageBoxHelper::setDefaultAnswer(QMessageBox::Ok);
    api.clearRequests();
}

void TestSongDetails::cleanup()
{
    page.reset();
    host.reset();
    // Clears the record of shown boxes, so each test counts boxes from zero.
    MessageBoxHelper::reset();
}

void TestSongDetails::gridAndSameBookTwice()
{
    BookEntity book = makeBook(QStringLiteral("5"), QStringLiteral("三国"), kTenEntries);
    book.studio = QStringLiteral("工作室");
    book.childCount = 10;
    book.price = 20;
    book.intro = QString(81, QChar(u'简'));
    // Of the ten entries, the one without a comma, the one with two commas and the empty one are
    // dropped, leaving seven chapters.
    page->showBook(book);
    const SongDetailsForm *ui = page->form();
    // Each entry keeps its place in a grid of five columns: entry 4 sits at row 0, column 4, the
    // dropped entries 1 to 3 leave columns 1 to 3 empty, and a third row exists whose first cell
    // holds nothing.
    QCOMPARE(ui->tableWidget->rowCount(), 3);
    QCOMPARE(ui->tableWidget->columnCount(), 5);
    QCOMPARE(page->chapterLinks().size(), 7);
    QVERIFY(!cell(0, 1) && !cell(0, 2) && !cell(0, 3));
    QCOMPARE(cell(0, 4)->text(), QStringLiteral("四"));
    QCOMPARE(cell(0, 4)->checkState(), Qt::Unchecked);
    QVERIFY(!cell(2, 0));
    // Chapter 2 is the absolute address, kept as written.
    QCOMPARE(page->chapterLinks().at(2).url, QStringLiteral("http://127.0.0.1:9/5.mp3"));
    QCOMPARE(ui->songTitle->text(), QStringLiteral("三国"));
    QCOMPARE(ui->audior->text(), QStringLiteral("工作室"));
    QCOMPARE(ui->price->text(), QStringLiteral("20"));
    // An intro of 81 characters is cut to its first 80 with three dots added.
    QCOMPARE(ui->song_SimpleInfo->text(), QString(80, QChar(u'简')) + QStringLiteral("..."));

    // The same book again: comments are asked for again, nothing else changes.
    tick(1);
    // Same id, another title and no chapters: the page is expected to keep what it shows, ticks
    // included.
    BookEntity again = book;
    again.title = QStringLiteral("别的标题");
    again.chapters.clear();
    page->showBook(again);
    QCOMPARE(ui->songTitle->text(), QStringLiteral("三国"));
    QCOMPARE(page->chapterLinks().at(1).cell->checkState(), Qt::Checked);
    // One getComment from each showBook call, both for book 5.
    QTRY_COMPARE(requestsFor(QStringLiteral("getComment")).size(), 2);
    for (const auto &r : requestsFor(QStringLiteral("getComment")))
        QCOMPARE(queryValue(r.target, QStringLiteral("bookid")), QStringLiteral("5"));
}

void TestSongDetails::playAll_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("storyUrl"); // "-" for no emission
    // Only the first chapter decides: the second is always a valid site-relative one, yet the rows
    // with a bad first address fail.
    QTest::newRow("absolute") << "一,http://127.0.0.1:9/1.mp3" << "";
    QTest::newRow("site-relative") << "一,./a/1.mp3" << "/";
    QTest::newRow("other") << "一,a/1.mp3" << "-";
    QTest::newRow("empty address") << "一," << "-";
}

void TestSongDetails::playAll()
{
    QFETCH(QString, first);
    QFETCH(QString, storyUrl);
    QSignalSpy played(page.get(), &SongDetailsWidget::signal_playStory);
    page->showBook(makeBook(QStringLiteral("6"), QStringLiteral("书"), {first, QStringLiteral("二,./a/2.mp3")}));
    page->on_playAllBtn_clicked();
    // A bad first address shows a single error box and emits nothing.
    if (storyUrl == QLatin1String("-")) {
        QVERIFY(played.isEmpty());
        QCOMPARE(MessageBoxHelper::shown().size(), 1);
        QCOMPARE(MessageBoxHelper::shown()[0].title, QStringLiteral("错误"));
        QCOMPARE(MessageBoxHelper::shown()[0].text, QStringLiteral("播放路径不正确！"));
        return;
    }
    QCOMPARE(played.size(), 1);
    // The signal carries the book title, the value listed in storyUrl and the book itself.
    QCOMPARE(played[0][0].toString(), QStringLiteral("书"));
    QCOMPARE(played[0][1].toString(), storyUrl);
    QCOMPARE(played[0][2].value<BookEntity>().id, QStringLiteral("6"));
    QVERIFY(MessageBoxHelper::shown().isEmpty());
}

void TestSongDetails::playSelected()
{
    QSignalSpy played(page.get(), &SongDetailsWidget::signal_playStory);
    page->showBook(makeBook(QStringLiteral("7"), QStringLiteral("选中"), kTenEntries));

    page->OnStartPlay(); // nothing ticked
    QCOMPARE(MessageBoxHelper::shown().size(), 1);
    QCOMPARE(MessageBoxHelper::shown()[0].kind, MessageBoxHelper::Kind::Critical);
    QCOMPARE(MessageBoxHelper::shown()[0].text, QStringLiteral("尚未添加下载，请勾选后再尝试!"));

    tick(6); // "九,x/9.mp3": not playable
    tick(1); // "四,": empty address
    // Only unplayable chapters are ticked: nothing plays and no further box appears.
    page->OnStartPlay();
    QVERIFY(played.isEmpty());
    QCOMPARE(MessageBoxHelper::shown().size(), 1);

    // Ticked as 3 then 2, yet played in chapter order; the two unplayable ticks are skipped
    // without a box.
    tick(3);
    tick(2);
    page->OnStartPlay();
    QCOMPARE(played.size(), 2);
    QCOMPARE(played[0][1].toString(), QStringLiteral("http://127.0.0.1:9/5.mp3"));
    // "./a/6.mp3" arrives as the site base followed by "/a/6.mp3".
    QCOMPARE(played[1][1].toString(), site(QStringLiteral("/a/6.mp3")));
    // The play history took the book.
    QTreeWidget *history = ListHistory::instance()->tree();
    QVERIFY(!history->findItems(QStringLiteral("选中"), Qt::MatchExactly).isEmpty());

    page->on_cancelSelBtn_clicked();
    for (const auto &chapter : page->chapterLinks())
        QCOMPARE(chapter.cell->checkState(), Qt::Unchecked);
}

void TestSongDetails::signedOutActions()
{
    // Holds only because this slot runs before signIn.
    QVERIFY(!PersonalService::instance()->loggedIn());
    QSignalSpy notLoggedIn(page.get(), &SongDetailsWidget::signalNotLogin);
    page->showBook(makeBook(QStringLiteral("8"), QStringLiteral("未登录"), kTenEntries));
    tick(0);
    page->on_downAllBtn_clicked();
    page->OnStartDown();
    // Download all and download selected each ask the host for a login instead of buying.
    QCOMPARE(host->loginPrompts, 2);

    page->form()->commentEdit->setPlainText(QStringLiteral("好"));
    page->on_postCommentBtn_clicked();
    QCOMPARE(shownTexts(), QStringList{QStringLiteral("您还未登陆！")});
    page->doPressent(QStringLiteral("1"));
    // Across the four actions signalNotLogin has fired twice, and posting the comment is the only
    // one that showed a box.
    QCOMPARE(notLoggedIn.size(), 2);
    QCOMPARE(MessageBoxHelper::shown().size(), 1);

    // Gives any stray request time to arrive; only the comment fetch of showBook may appear.
    QTest::qWait(200);
    for (const auto &r : api.requests())
        QCOMPARE(actionOf(r.target), QStringLiteral("getComment"));
    QVERIFY(host->downloads.isEmpty());
}

void TestSongDetails::presentsShownBySlot()
{
    // The thumbnails are already cached: the page's worker answers from the cache.
    for (const char *name : {"1.png", "7.png"}) {
        const QString file = DownImageHttp::cacheFile(QStringLiteral("/uploads/present/") + QLatin1String(name));
        QVERIFY(QDir().mkpath(QFileInfo(file).path()));
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(file));
    }
    QSignalSpy asked(page.get(), &SongDetailsWidget::signal_DownLoadImage);
    // Ids and prices come both as strings and as numbers; the leading "." of a thumb path is
    // dropped before the image is asked for.
    page->slotGetPressentListFinished(
        QStringLiteral(R"({"status":"true","list":[{"id":"7","name":"火箭","price":"99","thumb":"./uploads/present/7.png"},)"
                       R"({"id":1,"name":"玫瑰","price":10,"thumb":"/uploads/present/1.png"}]})"),
        true);
    // One image request per listed present, in list order.
    QCOMPARE(asked.size(), 2);
    QCOMPARE(asked[0][0].toString(), QStringLiteral("/uploads/present/7.png"));
    const SongDetailsForm *ui = page->form();
    // Each present appears in slot id minus one: id 1 fills slot 0, while id 7 would need a
    // seventh slot, so it is kept in presents() but shown nowhere.
    QTRY_COMPARE(ui->preBtns[0]->text(), QStringLiteral("玫瑰"));
    QTRY_VERIFY(!ui->preLabels[0]->pixmap().isNull());
    // The tooltip carries the price.
    QCOMPARE(ui->preLabels[0]->toolTip(), QStringLiteral("10"));
    // Lets late images arrive before checking that the other five slots stay empty.
    QTest::qWait(100);
    for (int i = 1; i < 6; ++i) {
        QCOMPARE(ui->preBtns[i]->text(), QStringLiteral("..."));
        QVERIFY(ui->preLabels[i]->pixmap().isNull());
    }
    QCOMPARE(page->presents().size(), 2);

    page->on_preBtn_2_clicked(); // still "...": no present of that name
    QVERIFY(MessageBoxHelper::shown().isEmpty());

    // A thumbnail larger than 8 MB is not played; its button still gets the name.
    const QString huge = DownImageHttp::cacheFile(QStringLiteral("/uploads/present/2.png"));
    QFile file(huge);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // 9 MB of zeros, above the 8 MB limit.
    QVERIFY(file.resize(9 * 1024 * 1024));
    file.close();
    page->slotGetPressentListFinished(
        QStringLiteral(R"({"status":"true","list":[{"id":"2","name":"大礼","price":"5","thumb":"/uploads/present/2.png"}]})"),
        true);
    // Id 2 goes to slot 1 by the same rule.
    QTRY_COMPARE(ui->preBtns[1]->text(), QStringLiteral("大礼"));
    QTest::qWait(100);
    QVERIFY(ui->preLabels[1]->pixmap().isNull());
}

void TestSongDetails::signIn()
{
    // Answered by the doLogin reply; the signed-in state stays for every later test.
    PersonalService::instance()->login(QStringLiteral("demo"), QStringLiteral("pw"));
    QTRY_VERIFY(PersonalService::instance()->loggedIn());
}

void TestSongDetails::downloadSelectedNothingTicked()
{
    page->showBook(makeBook(QStringLiteral("9"), QStringLiteral("空选"), kTenEntries));
    // The buy is made before the ticks are looked at: doBuy for book 9 goes out and the announcing
    // box comes before the complaint.
    page->OnStartDown();
    QTRY_COMPARE(MessageBoxHelper::shown().size(), 2);
    QCOMPARE(shownTexts(),
             (QStringList{QStringLiteral("即将开始下载！"), QStringLiteral("尚未添加下载，请勾选后再尝试！")}));
    QCOMPARE(requestsFor(QStringLiteral("doBuy")).size(), 1);
    QCOMPARE(queryValue(requestsFor(QStringLiteral("doBuy"))[0].target, QStringLiteral("bookid")), QStringLiteral("9"));
    QVERIFY(host->downloads.isEmpty());
}

// A download keeps the book and the chapters it was asked for, whatever book is opened
// while the buy answer is pending or while download-all hands chapters over.
void TestSongDetails::buyThenSwitchBook()
{
    const BookEntity other = makeBook(QStringLiteral("99"), QStringLiteral("另一本"),
                                      {QStringLiteral("甲,./b/1.mp3"), QStringLiteral("乙,./b/2.mp3"),
                                       QStringLiteral("丙,./b/3.mp3")});
    // The buy answer is held back 400 ms, long enough to open another book and tick all its
    // chapters first.
    reply(QStringLiteral("doBuy"), R"({"status":"true"})", 400);

    // Download selected.
    page->showBook(makeBook(QStringLiteral("21"), QStringLiteral("原书"), kTenEntries));
    // Chapters 0 and 3: "./a/1.mp3" and "./a/6.mp3".
    tick(0);
    tick(3);
    page->OnStartDown();
    page->showBook(other);
    for (int i = 0; i < 3; ++i)
        page->chapterLinks().at(i).cell->setCheckState(Qt::Checked);
    // Only the two chapters ticked when asking arrive, under the first book's id and title.
    QTRY_COMPARE(host->downloads.size(), 2);
    QCOMPARE(host->downloads[0].url, site(QStringLiteral("/a/1.mp3")));
    QCOMPARE(host->downloads[1].url, site(QStringLiteral("/a/6.mp3")));
    for (const auto &d : host->downloads) {
        QCOMPARE(d.id, QStringLiteral("21"));
        QCOMPARE(d.title, QStringLiteral("原书"));
        QVERIFY(d.isNewUrl);
    }

    // Download all: one chapter a second; a chapter without a playable address uses up its tick.
    host->downloads.clear();
    // With one chapter a second and the empty second chapter costing a tick, the third arrives
    // about two seconds after the first.
    page->showBook(makeBook(QStringLiteral("23"), QStringLiteral("全集"),
                            {QStringLiteral("一,http://127.0.0.1:9/1.mp3"), QStringLiteral("二,"), QStringLiteral("三,./c/3.mp3")}));
    page->on_downAllBtn_clicked();
    page->showBook(other);
    // The switch to other happens before the first chapter is handed over.
    QTRY_COMPARE_WITH_TIMEOUT(host->downloads.size(), 1, 10000);
    page->showBook(makeBook(QStringLiteral("24"), QStringLiteral("第三本"), {QStringLiteral("x,./d/1.mp3")}));
    QTRY_COMPARE_WITH_TIMEOUT(host->downloads.size(), 2, 5000);
    QCOMPARE(host->downloads[0].url, QStringLiteral("http://127.0.0.1:9/1.mp3"));
    QCOMPARE(host->downloads[1].url, site(QStringLiteral("/c/3.mp3")));
    for (const auto &d : host->downloads)
        QCOMPARE(d.id, QStringLiteral("23"));
    // Restores the undelayed answer, since the table outlives this test.
    reply(QStringLiteral("doBuy"), R"({"status":"true"})");
}

void TestSongDetails::buyFailureShowsInfo()
{
    // The box is expected to show info, not the empty msg.
    reply(QStringLiteral("doBuy"), R"({"status":"false","msg":"","info":"听豆不足，购买失败"})");
    page->showBook(makeBook(QStringLiteral("30"), QStringLiteral("贵书"), kTenEntries));
    tick(0);
    page->on_downAllBtn_clicked();
    QTRY_COMPARE(shownTexts(), QStringList{QStringLiteral("听豆不足，购买失败")});
    // The failed buy of download selected shows a second box.
    page->OnStartDown();
    QTRY_COMPARE(MessageBoxHelper::shown().size(), 2);
    // Longer than the one-second hand-over step, so a download started anyway would have arrived.
    QTest::qWait(1200);
    QVERIFY(host->downloads.isEmpty());
    reply(QStringLiteral("doBuy"), R"({"status":"true"})");
}

// The site never answers the buy (here: an error status): the box says why, instead of the
// page waiting silently.
void TestSongDetails::buyWithoutAnswerSaysWhy()
{
    {
        QMutexLocker lock(&mutex);
        // With getDD gone it gets a 404, and the buy is expected to stop there with a box naming
        // the status.
        replies.remove(QStringLiteral("getDD"));
    }
    page->showBook(makeBook(QStringLiteral("31"), QStringLiteral("无回答"), kTenEntries));
    page->on_downAllBtn_clicked();
    QTRY_COMPARE(MessageBoxHelper::shown().size(), 1);
    // QVERIFY2 prints the actual text when the check fails.
    QVERIFY2(shownTexts().at(0).startsWith(QStringLiteral("加载失败：服务器返回 HTTP 404")), qPrintable(shownTexts().at(0)));
    QCOMPARE(MessageBoxHelper::shown().at(0).title, QStringLiteral("提示"));
    // Restored before the next buy; the table outlives this test.
    reply(QStringLiteral("getDD"), R"({"deruvo":"500"})");
    // The next buy is answered as usual.
    page->on_downAllBtn_clicked();
    QTRY_COMPARE(MessageBoxHelper::shown().size(), 2);
    QCOMPARE(shownTexts().at(1), QStringLiteral("即将开始下载！"));
}

// A second "download all" while the first book is being handed over: a book whose buy
// fails hands over nothing and takes nothing away; a bought one follows the first.
void TestSongDetails::downloadAllWhileHandingOver()
{
    // Makes count chapters numbered from 1, titled by id: with i 2 and dir "b" the address part is
    // "./b/2.mp3".
    const auto book = [](const char *id, const char *dir, int count) {
        QStringList chapters;
        for (int i = 1; i <= count; ++i)
            chapters << QStringLiteral("第%1集,./%2/%1.mp3").arg(i).arg(QLatin1String(dir));
        return makeBook(QLatin1String(id), QLatin1String(id), chapters);
    };
    page->showBook(book("41", "a", 4));
    page->on_downAllBtn_clicked();
    // Book 41 is now being handed over, three chapters still to go.
    QTRY_COMPARE_WITH_TIMEOUT(host->downloads.size(), 1, 10000);

    reply(QStringLiteral("doBuy"), R"({"status":"false","msg":"","info":"购买失败"})");
    page->showBook(book("42", "b", 2));
    page->on_downAllBtn_clicked();
    QTRY_VERIFY_WITH_TIMEOUT(shownTexts().contains(QStringLiteral("购买失败")), 10000);
    // The failure box for 42 appears while 41 keeps handing over.
    QTRY_COMPARE_WITH_TIMEOUT(host->downloads.size(), 2, 10000);

    reply(QStringLiteral("doBuy"), R"({"status":"true"})");
    page->showBook(book("43", "c", 2));
    page->on_downAllBtn_clicked();
    // Four from 41 plus two from 43; 42 adds none.
    QTRY_COMPARE_WITH_TIMEOUT(host->downloads.size(), 6, 10000);
    // Nothing more comes once no order is being handed over.
    QTRY_COMPARE_WITH_TIMEOUT(page->ordersBeingHandedOver(), 0, 10000);
    QStringList got;
    for (const auto &d : host->downloads)
        got << d.id + QLatin1Char(' ') + d.url;
    // 43 follows only after all of 41.
    QCOMPARE(got, (QStringList{"41 " + site("/a/1.mp3"), "41 " + site("/a/2.mp3"), "41 " + site("/a/3.mp3"),
                               "41 " + site("/a/4.mp3"), "43 " + site("/c/1.mp3"), "43 " + site("/c/2.mp3")}));
}

void TestSongDetails::comments_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<bool>("isSuccess");
    QTest::addColumn<int>("rows");
    // createtime comes as text and as a number; "0" is read as the epoch.
    QTest::newRow("two") << R"({"status":"true","comment":[{"createtime":"0","username":"甲","content":"好听"},)"
                            R"({"createtime":1767000000,"username":"乙","content":"期待更新"}]})"
                         << true << 2;
    QTest::newRow("null") << R"({"status":"true","comment":"null"})" << true << 0;
    // Text that is not JSON leaves an empty table.
    QTest::newRow("not json") << "<html>" << true << 0;
    // When the call failed, the listed comment is ignored.
    QTest::newRow("failed") << R"({"status":"false","comment":[{"username":"甲"}]})" << false << 0;
}

void TestSongDetails::comments()
{
    QFETCH(QString, json);
    QFETCH(bool, isSuccess);
    QFETCH(int, rows);
    QTableWidget *table = page->form()->_commentTable;
    // An old row first, so every case shows the table being cleared rather than appended to.
    page->slotGetCommentFinished(QStringLiteral(R"({"status":"true","comment":[{"username":"旧"}]})"), true);
    QCOMPARE(table->rowCount(), 1);
    page->slotGetCommentFinished(json, isSuccess);
    QCOMPARE(table->rowCount(), rows);
    if (rows == 0)
        return;
    // Times are shown in the locale's short format.
    QCOMPARE(table->item(0, 0)->text(), QLocale().toString(QDateTime::fromSecsSinceEpoch(0), QLocale::ShortFormat));
    QCOMPARE(table->item(0, 1)->text(), QStringLiteral("甲"));
    QCOMPARE(table->item(1, 2)->text(), QStringLiteral("期待更新"));
    // Rows are three pixels taller than the default.
    QCOMPARE(table->rowHeight(1), table->verticalHeader()->defaultSectionSize() + 3);
}

void TestSongDetails::postComment_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("told");
    QTest::addColumn<QString>("left");
    // Blank text is still posted, with an empty content.
    QTest::newRow("empty is sent") << "   " << QByteArray(R"({"status":"true"})") << "评论成功！" << "";
    QTest::newRow("trimmed") << " 好 听 \n" << QByteArray(R"({"status":"true"})") << "评论成功！" << "";
    // A refused post keeps the text for another try.
    QTest::newRow("refused") << "好" << QByteArray(R"({"status":"false"})") << "评论失败！" << "好";
    // No answer to read (the fixture has no route: an error status) ends the same way.
    QTest::newRow("site error") << "好" << QByteArray() << "评论失败！" << "好";
}

void TestSongDetails::postComment()
{
    QFETCH(QString, typed);
    QFETCH(QByteArray, answer);
    QFETCH(QString, told);
    QFETCH(QString, left);
    // An empty answer column means no entry, so the post gets the fallback's 404.
    if (answer.isEmpty()) {
        QMutexLocker lock(&mutex);
        replies.remove(QStringLiteral("postComment"));
    } else {
        reply(QStringLiteral("postComment"), answer);
    }
    // Book 40 supplies target_id.
    page->showBook(makeBook(QStringLiteral("40"), QStringLiteral("评论"), {}));
    page->form()->commentEdit->setPlainText(typed);
    page->on_postCommentBtn_clicked();
    QTRY_COMPARE(shownTexts(), QStringList{told});
    const auto posts = requestsFor(QStringLiteral("postComment"));
    QCOMPARE(posts.size(), 1);
    // The comment travels in the POST body as form data; content is compared decoded against the
    // trimmed text.
    const QUrlQuery form(QString::fromUtf8(posts[0].body));
    QCOMPARE(form.queryItemValue(QStringLiteral("content"), QUrl::FullyDecoded), typed.trimmed());
    QCOMPARE(form.queryItemValue(QStringLiteral("target_id")), QStringLiteral("40"));
    QCOMPARE(page->form()->commentEdit->toPlainText(), left);
}

void TestSongDetails::sendPresent()
{
    reply(QStringLiteral("doPressent"), R"({"status":"true"})");
    page->showBook(makeBook(QStringLiteral("50"), QStringLiteral("送礼"), {}));
    const QString file = DownImageHttp::cacheFile(QStringLiteral("/uploads/present/3.png"));
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QVERIFY(QDir().mkpath(QFileInfo(file).path()) && image.save(file));
    // Present id 3 lands in slot 2, behind preBtn_3.
    page->slotGetPressentListFinished(
        QStringLiteral(R"({"status":"true","list":[{"id":"3","name":"鲜花","price":"5","thumb":"./uploads/present/3.png"}]})"),
        true);
    QTRY_COMPARE(page->form()->preBtns[2]->text(), QStringLiteral("鲜花"));

    MessageBoxHelper::presetAnswers({QMessageBox::No});
    // Declining leaves only the confirmation, which names the present and its price.
    page->on_preBtn_3_clicked();
    QCOMPARE(shownTexts(), QStringList{QStringLiteral("赠送一个鲜花将会扣除5听豆，是否赠送？")});
    QCOMPARE(MessageBoxHelper::shown()[0].kind, MessageBoxHelper::Kind::Information);

    MessageBoxHelper::presetAnswers({QMessageBox::Yes});
    page->on_preBtn_3_clicked();
    // Three boxes: the declined question, the accepted one and the success note.
    QTRY_COMPARE(MessageBoxHelper::shown().size(), 3);
    QCOMPARE(MessageBoxHelper::shown()[2].text, QStringLiteral("赠送成功！"));
    const auto sent = requestsFor(QStringLiteral("doPressent"));
    QCOMPARE(sent.size(), 1);
    // bookid is the shown book, typeid the present id.
    QCOMPARE(queryValue(sent[0].target, QStringLiteral("bookid")), QStringLiteral("50"));
    QCOMPARE(queryValue(sent[0].target, QStringLiteral("typeid")), QStringLiteral("3"));
    // The balance is fetched again after the present.
    QTRY_COMPARE(requestsFor(QStringLiteral("getDD")).size(), 1);
}

// Creates the application and runs every slot in declaration order.
QTEST_MAIN(TestSongDetails)
#include "tst_songdetails.moc"
