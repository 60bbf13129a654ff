/*
 * Sets up a main window whose service and personal-site endpoints point at a local port nobody
 * listens on, with a history holding one three-chapter book whose second chapter has a
 * finished-download record and a real file. The tests drive the window through playing that
 * chapter from the history or the favourites, a chapter whose stream breaks, is missing or cannot
 * be reached, a failed sign-in with the site down or refusing the password, and a linked album
 * that cannot be fetched. HttpFixture serves chosen replies where a live server is needed, and
 * MessageBoxHelper's record of shown boxes tells whether a failure used a box.
 */
#include "AureloService.h"
#include "DownloadRecords.h"
#include "HistoryFile.h"
#include "HttpFixture.h"
#include "InlineNotice.h"
#include "ListFavorite.h"
#include "ListHistory.h"
#include "LoginDialog.h"
#include "MainWindow.h"
#include "MainWindowForm.h"
#include "MessageBoxHelper.h"
#include "PersonalService.h"
#include "TestAudio.h"
#include "VLCPlayer.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>
#include <QTreeWidget>
#include <memory>

// What the listener sees of failures in the main window, and a player that keeps working
// while the service is away: the play label when a chapter cannot play or its stream breaks
// off, the sign-in dialog's reason, a linked album that cannot be fetched, and a downloaded
// chapter played from its file with the service down.

namespace {

// Listening on port 0 lets the system pick a free port; the probe closes when it goes out of
// scope, so requests to the returned base are refused.
QString freeBase()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort());
}

// Each chapter line is a numbered name, a comma and the address; three urls give three lines
// numbered 1 to 3 in order.
BookEntity bookOf(const QString &id, const QString &title, const QStringList &urls)
{
    BookEntity book;
    book.id = id;
    book.title = title;
    for (int i = 0; i < urls.size(); ++i)
        book.chapters << QStringLiteral("第%1集,").arg(i + 1) + urls.at(i);
    return book;
}

// Matches the exact text against every box recorded since the last MessageBoxHelper::reset, which
// init calls before each test.
bool boxShown(const QString &text)
{
    for (const MessageBoxHelper::Shown &box : MessageBoxHelper::shown())
        if (box.text == text)
            return true;
    return false;
}

} // namespace

class TestFailureStates : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindow> window;
    QString downBase; // where nothing listens: the service is away
    QStringList bookOneUrls;
    QString downloadedFile; // book 1's chapter 2

private slots:
    void initTestCase()
    {
        MainWindow::setCreatesDesktopShortcut(false);
        TestAudio::useSilentEngine();
        // Any box is answered with Ok, so a failure that raises one does not wait for input.
        MessageBoxHelper::setDefaultAnswer(QMessageBox::Ok);
        downBase = freeBase();
        // Both services use the unreachable base, so every request the window makes fails unless a
        // test points one at a fixture.
        AureloService::setDefaultEndpoint(downBase + QStringLiteral("/AureloServiceAndroid.asmx"));
        PersonalService::instance()->setApiBase(downBase + QStringLiteral("/index.php?s=Home/Json/"));

        // Book 1 was played before and its chapter 2 downloaded.
        for (int i = 1; i <= 3; ++i)
            bookOneUrls << downBase + QStringLiteral("/audio/1/c%1.mp3").arg(i);
        downloadedFile = DownloadRecords::downloadFolder() + QStringLiteral("/1/c2.mp3");
        QVERIFY(TestAudio::makeMp3(downloadedFile, 20));
        // The finished record ties the local file to chapter 2's web address, bookOneUrls[1]; the
        // offline test expects the player to open this file when that address is played.
        QVERIFY(DownloadRecords::append(
            DownloadRecords::finishedFile(),
            DownloadRecords::finishedLine(QStringLiteral("1"), QStringLiteral("c2.mp3"), downloadedFile,
                                          DownloadRecords::sizeText(QFileInfo(downloadedFile).size()),
                                          bookOneUrls.at(1))));
        HistoryFile::Contents history;
        history.books << HistoryFile::Book{QStringLiteral("书一"),
                                           QStringLiteral("1"),
                                           {{QStringLiteral("第一集"), bookOneUrls.at(0)},
                                            {QStringLiteral("第二集"), bookOneUrls.at(1)},
                                            {QStringLiteral("第三集"), bookOneUrls.at(2)}}};
        QVERIFY(QDir().mkpath(QStringLiteral("ZRRecord")));
        QVERIFY(HistoryFile::save(HistoryFile::defaultPath(), history));

        window.reset(MainWindow::instance());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // The history list must show the saved book before any test picks its chapters.
        QTRY_VERIFY(window->playing() != nullptr); // the lists are in place
        QTRY_COMPARE(ListHistory::instance()->tree()->topLevelItemCount(), 1);
    }

    void cleanupTestCase() { window.reset(); }

    void init()
    {
        MessageBoxHelper::reset();
        MessageBoxHelper::setDefaultAnswer(QMessageBox::Ok);
    }

    void cleanup() { window->stopAllLists(); }

    // With the service down, a downloaded chapter plays from its file wherever it is
    // started; the history keeps the chapter's web address.
    void downloadedChapterPlaysOffline_data()
    {
        QTest::addColumn<bool>("fromFavourites");
        QTest::newRow("history") << false;
        QTest::newRow("favourites") << true;
    }

    void downloadedChapterPlaysOffline()
    {
        QFETCH(bool, fromFavourites);
        BookPlayList *list = ListHistory::instance();
        if (fromFavourites) {
            ListFavorite *favourites = ListFavorite::instance();
            // The favourite is keyed by the first chapter's address and holds the same three
            // chapters as the history.
            favourites->slotAddFavoriteList(bookOneUrls.at(0), QStringLiteral("书一"),
                                            bookOf(QStringLiteral("1"), QStringLiteral("书一"), bookOneUrls));
            list = favourites;
        }
        // The tree item carries the web address, yet the engine is expected to open the downloaded
        // file.
        QTreeWidgetItem *chapter2 = list->tree()->topLevelItem(0)->child(1);
        QCOMPARE(chapter2->data(0, PlayListBase::AddressRole).toString(), bookOneUrls.at(1));
        list->itemDoubleClicked(chapter2, 0);
        QCOMPARE(list->engine()->location(), downloadedFile);
        QTRY_COMPARE_WITH_TIMEOUT(list->engine()->state(), int(VLCPlayer::Playing), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(list->engine()->timeSeconds() >= 1, 15000);
        QCOMPARE(window->form()->label_play_state->text(), QStringLiteral("正在播放..."));
        QCOMPARE(list->currentChapterIndex(), list->playOrder().indexOf(chapter2));

        // Only the history is saved and reloaded: the saved chapter and current position must
        // still hold the web address, with at least one second heard.
        if (!fromFavourites) {
            auto *history = ListHistory::instance();
            QVERIFY(history->saveList());
            HistoryFile::Contents saved;
            QVERIFY(HistoryFile::load(history->historyPath(), &saved));
            QCOMPARE(saved.books.value(0).chapters.value(1).url, bookOneUrls.at(1));
            QCOMPARE(saved.current.url, bookOneUrls.at(1));
            QVERIFY(saved.current.second >= 1);
        }
    }

    void playLabelSaysWhyAChapterStopped_data()
    {
        // break: the first request gets an eighth of the file and is then cut, later ones are
        // dropped at once; 404: every request gets status 404; down: the addresses use the
        // unreachable base, so the fixture is never asked.
        QTest::addColumn<QString>("route"); // how the chapter's server answers
        QTest::addColumn<QString>("label");
        QTest::newRow("stream breaks off") << QStringLiteral("break") << QStringLiteral("网络中断");
        QTest::newRow("chapter missing") << QStringLiteral("404") << QStringLiteral("无法播放");
        QTest::newRow("service down") << QStringLiteral("down") << QStringLiteral("无法播放");
    }

    void playLabelSaysWhyAChapterStopped()
    {
        QFETCH(QString, route);
        QFETCH(QString, label);
        HttpFixture fixture;
        const QString mp3 = QStringLiteral("long.mp3");
        QVERIFY(TestAudio::makeMp3(mp3, 40));
        const QByteArray body = TestAudio::readAll(mp3);
        // served counts requests across replies, so only the first request of the break route gets
        // any audio.
        int served = 0;
        fixture.fallback([&served, body, route](const HttpFixture::Request &) {
            HttpFixture::Reply reply;
            reply.contentType = "audio/mpeg";
            if (route == QLatin1String("404")) {
                reply.status = 404;
            } else if (served++ == 0) {
                // The first few seconds arrive, then the service is gone.
                reply.body = body;
                // With the 40-second file an eighth of the bytes is about five seconds of audio if
                // the bytes are spread evenly.
                reply.cutAfterBytes = int(body.size() / 8);
            } else {
                reply.dropAtOnce = true;
            }
            return reply;
        });
        const QString base = route == QLatin1String("down") ? downBase : fixture.baseUrl();
        const QStringList urls{base + QStringLiteral("/audio/") + route + QStringLiteral("/a.mp3"),
                               base + QStringLiteral("/audio/") + route + QStringLiteral("/b.mp3")};
        ListHistory *history = ListHistory::instance();
        const QString title = QStringLiteral("书-") + route;
        // Adding the book makes it the tree's current item and starts its first chapter, as the
        // checks below confirm.
        history->OnAddPlayList(title, QString(), bookOf(QStringLiteral("9") + route, title, urls));
        QTreeWidgetItem *first = history->tree()->currentItem()->child(0);
        const int firstIndex = history->playOrder().indexOf(first);
        QCOMPARE(history->currentChapterIndex(), firstIndex);
        QCOMPARE(history->engine()->location(), urls.at(0));

        QLabel *state = window->form()->label_play_state;
        // The long timeout covers the break route, which first plays what arrived before the label
        // can change.
        QTRY_COMPARE_WITH_TIMEOUT(state->text(), label, 40000);
        // The list stays on the chapter.
        QCOMPARE(history->currentChapterIndex(), firstIndex);
        QCOMPARE(history->engine()->location(), urls.at(0));
        if (route == QLatin1String("break")) {
            // It was heard, and the history keeps where it stopped for the next start.
            HistoryFile::Contents saved;
            // Retried because the history may be written some time after the break is noticed.
            QTRY_VERIFY(HistoryFile::load(history->historyPath(), &saved) && saved.current.url == urls.at(0));
            QVERIFY(saved.current.second >= 1);
        }
        // A chapter that fails is told in the label only, with no message box.
        QVERIFY(MessageBoxHelper::shown().isEmpty());
    }

    void signInFailureShowsItsReason_data()
    {
        QTest::addColumn<bool>("siteUp");
        QTest::addColumn<QString>("reasonStart");
        QTest::addColumn<bool>("box");
        // With the site down the reason starts with its connection text and no box is shown; with
        // the site answering a false status, one box with the failure text is shown and the reason
        // starts with the same text.
        QTest::newRow("site down") << false << QStringLiteral("无法连接服务器") << false;
        QTest::newRow("wrong password") << true << QStringLiteral("登陆失败!") << true;
    }

    void signInFailureShowsItsReason()
    {
        QFETCH(bool, siteUp);
        QFETCH(QString, reasonStart);
        QFETCH(bool, box);
        HttpFixture fixture;
        fixture.fallback([](const HttpFixture::Request &) {
            HttpFixture::Reply reply;
            reply.contentType = "application/json";
            reply.body = R"({"status":"false","msg":"用户名或密码错误"})";
            return reply;
        });
        // Set back at the end so later tests see the site down again.
        PersonalService::instance()->setApiBase((siteUp ? fixture.baseUrl() : downBase) +
                                                QStringLiteral("/index.php?s=Home/Json/"));
        LoginDialog *dialog = window->loginBox();
        // Hidden first so the wait below sees the dialog reopened by the failed sign-in.
        dialog->hide();
        window->login(QStringLiteral("demo"), QStringLiteral("wrong"));
        QTRY_VERIFY_WITH_TIMEOUT(dialog->isVisible(), 15000);
        QVERIFY2(dialog->failureText().startsWith(reasonStart), qPrintable(dialog->failureText()));
        QCOMPARE(boxShown(QStringLiteral("登陆失败!")), box);
        QCOMPARE(MessageBoxHelper::shown().size(), box ? 1 : 0);
        QCOMPARE(window->form()->loginBtn->text(), QStringLiteral("登陆"));
        dialog->clearFailure();
        dialog->hide();
        PersonalService::instance()->setApiBase(downBase + QStringLiteral("/index.php?s=Home/Json/"));
    }

    void failedLinkedAlbumIsToldOnceWithoutABox()
    {
        // With the service down the album fetch fails and shows an inline notice instead of a box.
        window->loadAlbum(QStringLiteral("12345"));
        QTRY_VERIFY_WITH_TIMEOUT(window->albumNotice() && window->albumNotice()->isVisible(), 15000);
        InlineNotice *notice = window->albumNotice();
        QVERIFY(notice->title().contains(QStringLiteral("12345")));
        QVERIFY(notice->reason().startsWith(QStringLiteral("网络错误")));
        QVERIFY(MessageBoxHelper::shown().isEmpty());
        // "重试" asks again; failing again it says so once more, in the same place.
        notice->retryButton()->click();
        QVERIFY(!notice->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(notice->isVisible(), 15000);
        // The notice is reused rather than added again, so exactly one child of that name exists.
        QCOMPARE(window->findChildren<InlineNotice *>(QStringLiteral("albumNotice")).size(), 1);
        QVERIFY(MessageBoxHelper::shown().isEmpty());
        QCOMPARE(notice->closeButton()->accessibleName(), QStringLiteral("关闭"));
        notice->closeButton()->click();
        QVERIFY(!notice->isVisible());
    }
};

QTEST_MAIN(TestFailureStates)
#include "tst_failurestates.moc"
