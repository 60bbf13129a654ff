/*
 * Drives the main window's download tab with Qt Test, against an in-process HTTP fixture and a
 * separately started server process. initTestCase sets up the fixture once. Unrouted paths get a
 * slow 300000-byte audio body. Fixed routes stall, return 404, or cut the first /flaky/1.mp3 reply
 * short and then honour Range headers. Each test calls openWindow for a fresh MainWindow and
 * drives it through request and the panel's buttons, then reads the tables (row 0 is the header),
 * the queue record file and the cell widgets. init wipes the record and download folders before
 * each test, and cleanup requires that no DownObject is still running.
 */
#include "AureloService.h"
#include "BookEntity.h"
#include "CataloguePayloads.h"
#include "DownObject.h"
#include "DownPanel.h"
#include "DownloadRecords.h"
#include "TestFiles.h"
#include "HttpFixture.h"
#include "ListHistory.h"
#include "ListLocal.h"
#include "MainWindow.h"
#include "MessageBoxHelper.h"
#include "PersonalService.h"
#include "ServerHarness.h"
#include "TestAudio.h"
#include "UrlCatcher.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTreeWidget>
#include <QtTest>
#include <atomic>
#include <memory>

// The download tab inside the main window: the window's download entry, the queue and
// its buttons, the finished list, the restore after a restart, and a whole book from the
// play history against the local stand-in service.
class TestDownPanel : public QObject
{
    Q_OBJECT

    std::unique_ptr<HttpFixture> http;
    // Started once in initTestCase; only the restore and whole-book tests use its site and service
    // addresses.
    ServerProcess server;
    // Destroying the window also destroys the panel and both tables, so the raw pointers below are
    // only valid until the next reset or openWindow.
    std::unique_ptr<MainWindow> window;
    DownPanel *panel = nullptr;
    QTableWidget *queueTable = nullptr;
    QTableWidget *finishedTable = nullptr;

    // Each call replaces any earlier window, then finds the panel for the download tab and looks
    // up both tables by object name.
    void openWindow()
    {
        window = std::make_unique<MainWindow>();
        panel = qobject_cast<DownPanel *>(window->panelFor(TabDownload));
        QVERIFY(panel);
        queueTable = panel->findChild<QTableWidget *>(QStringLiteral("downloadingTable"));
        finishedTable = panel->findChild<QTableWidget *>(QStringLiteral("downloadedTable"));
        QVERIFY(queueTable && finishedTable);
    }
    // Joins the fixture's base address with a path such as "/a/1.mp3"; the tests compare table
    // cells against these full addresses.
    QString url(const QString &path) const { return http->baseUrl() + path; }
    // The id picks the folder under ZRDownload that the file is saved in: with the default "7",
    // "/a/1.mp3" ends up as ZRDownload/7/1.mp3.
    void request(const QString &path, const QString &id = QStringLiteral("7"))
    {
        window->slotDownSong(url(path), id, QStringLiteral("第一集"));
    }
    // Starts at row 1 because row 0 holds the header texts. A row with no item yields an empty
    // string, so the list length always equals rowCount minus one.
    QStringList column(const QTableWidget *table, int column) const
    {
        QStringList texts;
        for (int row = 1; row < table->rowCount(); ++row)
            texts << (table->item(row, column) ? table->item(row, column)->text() : QString());
        return texts;
    }
    // Queue record lines are comma-separated with the address as the fourth field, as in
    // "7,1.mp3,进度条,<address>,排队下载,checkbox". section(',', 3, 3) takes only that field, so an
    // address that contains commas comes back cut short.
    QStringList queuedUrls() const
    {
        QStringList urls;
        for (const QString &line : DownloadRecords::readLines(DownloadRecords::queueFile()))
            urls << line.section(QLatin1Char(','), 3, 3);
        return urls;
    }
    // Column 5 holds each row's checkbox. Rows are counted with the header as row 0.
    void check(QTableWidget *table, const QList<int> &rows)
    {
        for (int row : rows)
            table->item(row, 5)->setCheckState(Qt::Checked);
    }
    void click(const char *button)
    {
        panel->findChild<QPushButton *>(QLatin1String(button))->click();
    }
    // Column 2 holds a progress bar, and column 4 holds a button whose text is the speed or the
    // failure word.
    QProgressBar *bar(int row) const { return qobject_cast<QProgressBar *>(queueTable->cellWidget(row, 2)); }
    QPushButton *speed(int row) const { return qobject_cast<QPushButton *>(queueTable->cellWidget(row, 4)); }
    // Table row r maps to queue index r - 1 because of the header row.
    DownObject *objectAt(int row) const { return panel->queue().at(row - 1); }
    // With AURELO_PANEL_SHOTS set to a folder, the panel is saved there as <name>.png.
    void grabPanel(const char *name)
    {
        // When the variable is unset or empty, nothing is saved.
        const QString folder = qEnvironmentVariable("AURELO_PANEL_SHOTS");
        if (!folder.isEmpty())
            panel->grab().save(folder + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
    }

private slots:
    void initTestCase()
    {
        // Windows created by the tests must not create desktop shortcuts.
        MainWindow::setCreatesDesktopShortcut(false);
        TestAudio::useSilentEngine();
        http = std::make_unique<HttpFixture>();
        HttpFixture::Reply chapter;
        chapter.contentType = "audio/mpeg";
        // At 300000 bytes with a 300 ms delay, each unrouted download takes long enough that the
        // 20 ms sampler in queueRunsOneAtATime sees it running.
        chapter.body = QByteArray(300000, 'a');
        chapter.delayMs = 300;
        http->fallback([chapter](const HttpFixture::Request &) { return chapter; });
        HttpFixture::Reply stall;
        stall.stall = true;
        // These routes never finish. Downloads on them stay running until they are stopped, which
        // the stop, delete and clear tests depend on.
        for (const char *path : {"/stall/1.mp3", "/stall/2.mp3", "/stall/3.mp3"})
            http->route(path, stall);
        HttpFixture::Reply missing;
        missing.status = 404;
        missing.body = "not found";
        http->route("/missing/1.mp3", missing);
        // Cut short the first time; then served with ranges.
        auto served = std::make_shared<std::atomic<int>>(0);
        const QByteArray flakyBody(300000, 'f');
        http->route("/flaky/1.mp3", [served, flakyBody](const HttpFixture::Request &r) {
            HttpFixture::Reply reply;
            reply.contentType = "audio/mpeg";
            reply.headers.append(qMakePair(QByteArray("ETag"), QByteArray("\"f1\"")));
            const QByteArray range = r.headers.value("range");
            if (range.startsWith("bytes=")) {
                // For "bytes=100000-", indexOf('-') is 12, so mid(6, 6) gives "100000".
                const int from = range.mid(6, range.indexOf('-') - 6).toInt();
                reply.status = 206;
                reply.body = flakyBody.mid(from);
                // With from = 100000 this gives "bytes 100000-299999/300000".
                reply.headers.append({"Content-Range", "bytes " + QByteArray::number(from) + '-' +
                                                           QByteArray::number(flakyBody.size() - 1) + '/' +
                                                           QByteArray::number(flakyBody.size())});
            } else {
                reply.body = flakyBody;
            }
            // The post-increment sees 0 only on the first call. That reply stops after 100000
            // bytes, and every later reply is complete.
            if ((*served)++ == 0)
                reply.cutAfterBytes = 100000;
            return reply;
        });
        // If the server cannot start, its error text becomes the failure message and no test runs.
        QVERIFY2(server.start(), qPrintable(server.errorText()));
    }

    void init()
    {
        // Relative to the working folder, so records and files left by earlier tests cannot leak
        // into this one.
        for (const char *folder : {"ZRRecord", "ZRDownload"})
            QDir(QLatin1String(folder)).removeRecursively();
        // Any message box the code shows is answered Ok unless a test says otherwise.
        // wholeBookFromHistory relies on this for its purchase confirmation.
        MessageBoxHelper::setDefaultAnswer(QMessageBox::Ok);
        http->clearRequests();
    }

    void cleanup()
    {
        // The window is destroyed before the count check so that its downloads are torn down
        // first. Any DownObject still running after that fails the test.
        window.reset();
        MessageBoxHelper::reset();
        QCOMPARE(DownObject::runningCount(), 0);
    }

    // Pins the panel and table geometry, the header texts in row 0 and the eight button labels.
    void form()
    {
        openWindow();
        QCOMPARE(panel->size(), QSize(700, 630));
        QCOMPARE(queueTable->geometry(), QRect(10, 50, 681, 261));
        QCOMPARE(finishedTable->geometry(), QRect(10, 360, 681, 261));
        auto header = [](const QTableWidget *table) {
            QStringList texts;
            for (int c = 0; c < table->columnCount(); ++c)
                texts << table->item(0, c)->text();
            return texts;
        };
        QCOMPARE(header(queueTable), (QStringList{"资源ID", "资源名字", "下载进度", "下载链接", "下载速度", "选项"}));
        QCOMPARE(header(finishedTable), (QStringList{"资源ID", "资源名字", "保存路径", "文件大小", "下载状态", "选项"}));
        QStringList buttons;
        for (const char *name : {"startDownBtn", "stopDownBtn", "deleteDownBtn", "cancelSelAllBtn",
                                 "clearDownloadingBtn", "selAllBtn", "clearDownloadedBtn", "deleteDownloadedBtn"})
            buttons << panel->findChild<QPushButton *>(QLatin1String(name))->text();
        QCOMPARE(buttons, (QStringList{"开始", "停止", "删除", "取消选中", "清空", "全选", "清空", "删除"}));
    }

    // Requests queue one row and one record each (a repeated address neither); one runs at
    // a time in row order, and each finished one moves to the finished list, leaves the
    // queue record and shows in the local files list.
    void queueRunsOneAtATime()
    {
        openWindow();
        request("/a/1.mp3");
        request("/a/2.mp3");
        // A repeated address adds no row and no record, so three rows remain.
        request("/a/1.mp3");
        request("/b/3.mp3", "8");
        QCOMPARE(column(queueTable, 3), (QStringList{url("/a/1.mp3"), url("/a/2.mp3"), url("/b/3.mp3")}));
        // The name column shows each file's name without its extension.
        QCOMPARE(column(queueTable, 1), (QStringList{"1", "2", "3"}));
        QCOMPARE(queuedUrls(), column(queueTable, 3));
        QVERIFY(objectAt(1)->isRunning());
        QVERIFY(!objectAt(2)->isRunning());
        // Rows that are waiting show 0KB/s and an empty bar.
        QCOMPARE(speed(2)->text(), QStringLiteral("0KB/s"));
        QCOMPARE(bar(2)->value(), 0);

        // The sampler counts running downloads every 20 ms and keeps the highest count it sees. A
        // value of 1 shows that only one download ran at a time.
        int mostRunning = 0;
        QTimer sampler;
        connect(&sampler, &QTimer::timeout, this, [&] {
            int running = 0;
            for (int i = 0; i < panel->queue().size(); ++i)
                running += panel->queue().at(i)->isRunning();
            mostRunning = qMax(mostRunning, running);
        });
        sampler.start(20);
        // One local-list rescan is expected per finished download, so three in all.
        QSignalSpy rescans(panel, &DownPanel::updateLocalList);
        // Four rows means the header plus the three finished downloads.
        QTRY_COMPARE_WITH_TIMEOUT(finishedTable->rowCount(), 4, 15000);
        QCOMPARE(mostRunning, 1);
        QCOMPARE(rescans.size(), 3);
        QCOMPARE(queueTable->rowCount(), 1);
        QVERIFY(queuedUrls().isEmpty());
        QStringList order;
        // The server saw each distinct address once, in row order; the duplicate request was never
        // fetched.
        for (const auto &r : http->requests())
            order << QString::fromLatin1(r.target);
        QCOMPARE(order, (QStringList{"/a/1.mp3", "/a/2.mp3", "/b/3.mp3"}));
        const QString root = QDir::currentPath() + "/ZRDownload/";
        QCOMPARE(column(finishedTable, 2), (QStringList{root + "7/1.mp3", root + "7/2.mp3", root + "8/3.mp3"}));
        QCOMPARE(column(finishedTable, 4), (QStringList{"下载完成", "下载完成", "下载完成"}));
        QCOMPARE(DownloadRecords::readLines(DownloadRecords::finishedFile()).size(), 3);
        // QMap keys come back sorted, and these three paths sort in the same order as the finished
        // rows.
        QCOMPARE(ListLocal::instance()->knownFiles().keys(), column(finishedTable, 2));
    }

    // A row that cannot download never holds up the rows below it.
    void failedRowDoesNotBlock_data()
    {
        // The three cases are a non-HTTP scheme, an id with parent-folder steps, and a server 404.
        QTest::addColumn<QString>("bad");
        QTest::addColumn<QString>("id");
        QTest::newRow("ftp address") << "ftp://127.0.0.1/x/1.mp3" << "7";
        QTest::newRow("hostile id") << url("/a/1.mp3") << "../../x";
        QTest::newRow("404") << url("/missing/1.mp3") << "7";
    }
    void failedRowDoesNotBlock()
    {
        QFETCH(QString, bad);
        QFETCH(QString, id);
        openWindow();
        // The bad row goes first with an empty name, so the good request sits below it.
        window->slotDownSong(bad, id, QString());
        request("/a/2.mp3");
        // The good row still completes: two rows means the header plus that one.
        QTRY_COMPARE_WITH_TIMEOUT(finishedTable->rowCount(), 2, 8000);
        QCOMPARE(column(queueTable, 3), QStringList{bad});
        QVERIFY(objectAt(1)->isFailed());
        // The failed row stays queued and keeps its record.
        QCOMPARE(queuedUrls(), QStringList{bad});
        // The only file in folder 7 is the good one; nothing was saved from the bad row.
        QCOMPARE(QDir(QStringLiteral("ZRDownload/7")).entryList(QDir::Files), QStringList{"2.mp3"});
        QVERIFY(!QFile::exists(QStringLiteral("x")));
    }

    // A failed row says so in the table, with its reason; checked and started again it
    // continues from its partial file and completes, while a row that keeps failing stays.
    void failedRowSaysWhyAndIsRetried()
    {
        openWindow();
        request("/missing/1.mp3");
        request("/flaky/1.mp3");
        // Waits on the flaky row in row 2. It can only fail after it has run, which shows that the
        // 404 row above it did not block it.
        QTRY_VERIFY_WITH_TIMEOUT(objectAt(2)->isFailed(), 10000);
        QCOMPARE(speed(1)->text(), QStringLiteral("下载失败"));
        // The failure reason appears in the button's tooltip and as the progress bar's text.
        QCOMPARE(speed(1)->toolTip(), QStringLiteral("下载失败：HTTP 404"));
        QCOMPARE(bar(1)->format(), QStringLiteral("HTTP 404"));
        // A connection cut short reads as a network error or as a short file, as it comes.
        QVERIFY2(QStringList({"下载失败：网络错误", "下载失败：文件不完整"}).contains(speed(2)->toolTip()),
                 qPrintable(speed(2)->toolTip()));
        // The cut leaves exactly the 100000 bytes already received in a .part file next to the
        // target name.
        QCOMPARE(QFileInfo(QStringLiteral("ZRDownload/7/1.mp3.part")).size(), 100000);
        grabPanel("failed");
        // Checking only row 2 and pressing start retries that row alone.
        check(queueTable, {2});
        click("startDownBtn");
        QTRY_COMPARE_WITH_TIMEOUT(finishedTable->rowCount(), 2, 10000);
        // The resume asks for bytes=100000-. The handler's 206 branch sends the remaining 200000
        // bytes, so 100000 + 200000 = 300000.
        QCOMPARE(http->requests().last().headers.value("range"), QByteArray("bytes=100000-"));
        QCOMPARE(QFileInfo(QStringLiteral("ZRDownload/7/1.mp3")).size(), 300000);
        // The 404 row was not retried and is still the only queued row.
        QCOMPARE(column(queueTable, 3), QStringList{url("/missing/1.mp3")});
        QCOMPARE(speed(1)->text(), QStringLiteral("下载失败"));
        grabPanel("retried");
    }

    // An address with commas is dropped from the queue record when it finishes, and does
    // not come back as a row after a restart.
    void commaAddressLeavesNoGhost()
    {
        openWindow();
        // The comma in this address would break queuedUrls, so the record file is read as raw
        // lines below.
        request("/a/1.mp3?part=1,2");
        QTRY_COMPARE_WITH_TIMEOUT(finishedTable->rowCount(), 2, 10000);
        QVERIFY(DownloadRecords::readLines(DownloadRecords::queueFile()).isEmpty());
        window.reset();
        http->clearRequests();
        openWindow();
        // Calling the restore directly avoids waiting for its timer after the window opens.
        panel->readFileToDownloading(); // what the restore 2000 ms after start does
        // Only the header row remains, and no request was made.
        QCOMPARE(queueTable->rowCount(), 1);
        QCOMPARE(http->requestCount(), 0);
    }

    // A queue record whose chapter is already finished (the program stopped between the two
    // record writes) is dropped at the restore instead of being fetched again.
    void restoreDropsFinishedChapters()
    {
        const QString address = url("/done/1.mp3");
        const QString file = QDir::currentPath() + "/ZRDownload/7/1.mp3";
        // The chapter file already exists, and both the queue record and the finished record name
        // the same address.
        QVERIFY(TestFiles::put(file, "whole"));
        QVERIFY(TestFiles::put(DownloadRecords::queueFile(),
                               ("7,1.mp3,进度条," + address + ",排队下载,checkbox\n").toUtf8()));
        QVERIFY(TestFiles::put(DownloadRecords::finishedFile(),
                               ("7,1.mp3," + file + ",0M,下载成功," + address + "\n").toUtf8()));
        openWindow();
        panel->readFileToDownloading();
        // The restore empties the queue file instead of removing it, and the finished record still
        // gives one finished row.
        QCOMPARE(TestFiles::bytesOf(DownloadRecords::queueFile()), QByteArray());
        QCOMPARE(queueTable->rowCount(), 1);
        QCOMPARE(finishedTable->rowCount(), 2);
        QCOMPARE(http->requestCount(), 0);
    }

    // Stop puts every selected download back at zero; the queue check restarts the top row.
    void stopSelectedAndRestart()
    {
        openWindow();
        request("/stall/1.mp3");
        request("/stall/2.mp3");
        QVERIFY(objectAt(1)->isRunning());
        // Select all checks every queue row.
        click("selAllBtn");
        // The header row has no check state, so select all leaves it alone.
        QCOMPARE(queueTable->item(0, 5)->data(Qt::CheckStateRole), QVariant());
        click("stopDownBtn");
        // Stop ends every checked download at once and resets its bar and speed.
        QCOMPARE(DownObject::runningCount(), 0);
        for (int row : {1, 2}) {
            QCOMPARE(bar(row)->value(), 0);
            QCOMPARE(speed(row)->text(), QStringLiteral("0KB/s"));
            QVERIFY(!objectAt(row)->isRunning());
        }
        // With nothing running, the top row starts again by itself within three seconds.
        QTRY_VERIFY_WITH_TIMEOUT(objectAt(1)->isRunning(), 3000);
        click("cancelSelAllBtn");
        // Cancelling the selection leaves the checkbox cells with no text and unchecked.
        QCOMPARE(column(queueTable, 5), (QStringList{"", ""}));
        QCOMPARE(queueTable->item(1, 5)->checkState(), Qt::Unchecked);
        // Start picks the first selected download once nothing runs.
        check(queueTable, {2});
        click("stopDownBtn"); // the second was not running: the first keeps its slot
        QVERIFY(objectAt(1)->isRunning());
        // Once the first row is stopped directly, start runs the checked second row, not the top
        // one.
        objectAt(1)->stop();
        click("startDownBtn");
        QVERIFY(objectAt(2)->isRunning());
        QVERIFY(!objectAt(1)->isRunning());
    }

    void deleteCheckedRows()
    {
        openWindow();
        request("/stall/1.mp3");
        request("/stall/2.mp3");
        request("/stall/3.mp3");
        check(queueTable, {1, 2});
        // Deleting rows 1 and 2 also stops the running download, so nothing runs right after.
        click("deleteDownBtn");
        QCOMPARE(column(queueTable, 3), QStringList{url("/stall/3.mp3")});
        QCOMPARE(queuedUrls(), QStringList{url("/stall/3.mp3")});
        QCOMPARE(DownObject::runningCount(), 0);
        // The only row left, formerly row 3, moves up to row 1 and starts within three seconds.
        QTRY_VERIFY_WITH_TIMEOUT(objectAt(1)->isRunning(), 3000);
    }

    void clearQueue()
    {
        openWindow();
        request("/stall/1.mp3");
        request("/stall/2.mp3");
        // Clearing stops everything, leaves only the header and removes the queue record file.
        click("clearDownloadingBtn");
        QCOMPARE(queueTable->rowCount(), 1);
        QCOMPARE(panel->queue().size(), 0);
        QCOMPARE(DownObject::runningCount(), 0);
        QVERIFY(!QFile::exists(DownloadRecords::queueFile()));
        // With nothing running, a new request starts at once.
        request("/stall/3.mp3");
        QVERIFY(objectAt(1)->isRunning());
    }

    // The finished list is read at once; deleting checked rows drops the same lines and
    // keeps the files; clearing removes the record file.
    void finishedList()
    {
        const QString root = QDir::currentPath() + "/ZRDownload/12/";
        QVERIFY(TestFiles::put(root + "a.mp3", "A"));
        // Three records are written but only a.mp3 exists on disk; all three rows are still
        // listed.
        QVERIFY(TestFiles::put(DownloadRecords::finishedFile(),
                               ("12,a.mp3," + root + "a.mp3,0M,下载成功,http://h/a.mp3\n"
                                "12,b.mp3," + root + "b.mp3,1M,下载成功,http://h/b.mp3\n"
                                "12,c.mp3," + root + "c.mp3,5M,下载成功,http://h/c.mp3\n").toUtf8()));
        openWindow();
        QCOMPARE(column(finishedTable, 1), (QStringList{"a.mp3", "b.mp3", "c.mp3"}));
        QCOMPARE(column(finishedTable, 3), (QStringList{"0M", "1M", "5M"}));
        // Cells in the path column are centred.
        QCOMPARE(finishedTable->item(2, 2)->textAlignment(), int(Qt::AlignCenter));
        // Checking rows 1 and 3 removes a.mp3 and c.mp3. Only b.mp3's row stays, and its line is
        // rewritten alone.
        check(finishedTable, {1, 3});
        click("deleteDownloadedBtn");
        QCOMPARE(column(finishedTable, 1), QStringList{"b.mp3"});
        QCOMPARE(DownloadRecords::readLines(DownloadRecords::finishedFile()),
                 QStringList{"12,b.mp3," + root + "b.mp3,1M,下载成功,http://h/b.mp3"});
        // Deleting a row keeps its file on disk.
        QVERIFY(QFile::exists(root + "a.mp3"));
        click("clearDownloadedBtn");
        QCOMPARE(finishedTable->rowCount(), 1);
        // Clearing removes the record file and still keeps the files.
        QVERIFY(!QFile::exists(DownloadRecords::finishedFile()));
        QVERIFY(QFile::exists(root + "a.mp3"));
    }

    // The folder of the clicked row's file opens in the file manager, spaces and all.
    void openFolder()
    {
        // The path has spaces in both folder names and in the file name.
        const QString file = QDir::currentPath() + "/ZR Download/12 x/第 1 集.mp3";
        QVERIFY(TestFiles::put(DownloadRecords::finishedFile(),
                               ("12,第 1 集.mp3," + file + ",0M,下载成功,http://h/a.mp3\n").toUtf8()));
        openWindow();
        UrlCatcher catcher;
        // Qt sends file URLs to the catcher's open slot, so no real file manager is started.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
        // Clicking the path cell picks the row that the open-folder slot then uses.
        emit finishedTable->itemClicked(finishedTable->item(1, 2));
        panel->slotOpenFolder();
        // The handler is removed before the comparisons, so a failed one leaves no handler
        // installed.
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QCOMPARE(catcher.opened.size(), 1);
        // The folder containing the file is opened, not the file itself.
        QCOMPARE(catcher.opened.first().toLocalFile(), QDir::currentPath() + "/ZR Download/12 x");
    }

    // A restart reads the queue records back in order, without writing them again, and
    // fetches them from the stand-in service.
    void restartRestoresTheQueue()
    {
        // The third line has only two fields. The restore skips it, and it is the only line left
        // in the file afterwards.
        const QByteArray lines = ("15,1.mp3,进度条," + server.siteBase() + "/audio/15/1.mp3,排队下载,checkbox\n" +
                                  "15,2.mp3,进度条," + server.siteBase() + "/audio/15/2.mp3,排队下载,checkbox\n" +
                                  "short,line\n")
                                     .toUtf8();
        QVERIFY(TestFiles::put(DownloadRecords::queueFile(), lines));
        openWindow();
        // At 1500 ms the restore, which runs 2000 ms after start, has not yet added any rows.
        QTest::qWait(1500);
        QCOMPARE(queueTable->rowCount(), 1); // the queue is read 2000 ms after start
        // Both restored chapters finish: the header plus two rows.
        QTRY_COMPARE_WITH_TIMEOUT(finishedTable->rowCount(), 3, 15000);
        QCOMPARE(column(finishedTable, 1), (QStringList{"1", "2"}));
        QCOMPARE(TestFiles::bytesOf(DownloadRecords::queueFile()), QByteArray("short,line\n"));
        for (const char *name : {"ZRDownload/15/1.mp3", "ZRDownload/15/2.mp3"})
            QVERIFY(QFileInfo(QLatin1String(name)).size() > 0);
    }

    // "下载全集" in the play history, signed in as the demo user: the book is bought and its
    // chapters queued one a second, downloaded one at a time into ZRDownload/<id>/ and
    // listed by the local files list.
    void wholeBookFromHistory()
    {
        PersonalService *service = PersonalService::instance();
        // Points the personal service's JSON API at the server process.
        service->setApiBase(server.siteBase() + "/index.php?s=Home/Json/");
        QSignalSpy loggedIn(service, &PersonalService::loginFinished);
        service->login(QStringLiteral("demo"), QStringLiteral("demo123"));
        QTRY_COMPARE_WITH_TIMEOUT(loggedIn.size(), 1, 10000);
        QVERIFY(service->loggedIn());

        auto *client = new AureloService;
        client->setEndpoint(server.soapEndpoint());
        QSignalSpy album(client, &AureloService::ended_GetAlbum);
        // The album with id 15 is fetched over the service; readAlbum then turns the reply text
        // into a BookEntity.
        QVERIFY(client->start_GetAlbum(QStringLiteral("15")));
        QTRY_COMPARE_WITH_TIMEOUT(album.size(), 1, 10000);
        BookEntity book;
        QVERIFY(readAlbum(album.first().first().toString(), &book));
        // At least three chapters are needed so that one-at-a-time queuing is exercised.
        QVERIFY(book.chapters.size() >= 3);

        openWindow();
        ListHistory *history = ListHistory::instance();
        // Adding the book to the play history gives a top-level tree item whose context menu holds
        // the download entry.
        history->OnAddPlayList(book.title, QString(), book);
        QTreeWidgetItem *bookItem = history->tree()->topLevelItem(0);
        QVERIFY(bookItem);
        history->stopVideo();
        QAction *downloadAll = nullptr;
        // The whole menu is scanned, and the last action whose text matches is kept.
        for (QAction *action : history->prepareContextMenu(bookItem))
            downloadAll = action->text() == QStringLiteral("下载全集") ? action : downloadAll;
        QVERIFY(downloadAll);
        downloadAll->trigger();
        // The purchase is confirmed through a message box, which init has set to be answered Ok.
        QTRY_VERIFY_WITH_TIMEOUT(!MessageBoxHelper::shown().isEmpty(), 10000);
        QCOMPARE(MessageBoxHelper::shown().first().text, QStringLiteral("购买成功！"));
        // The allowance is 30 s because the chapters are queued one a second and then downloaded
        // one after another.
        QTRY_COMPARE_WITH_TIMEOUT(finishedTable->rowCount(), int(book.chapters.size()) + 1, 30000);
        QCOMPARE(queueTable->rowCount(), 1);
        QVERIFY(queuedUrls().isEmpty());
        // The files are sorted by name, and every one must be an .mp3 that the local files list
        // knows.
        const QStringList files = QDir(QStringLiteral("ZRDownload/15")).entryList(QDir::Files, QDir::Name);
        QCOMPARE(files.size(), book.chapters.size());
        for (const QString &name : files) {
            QVERIFY(name.endsWith(QLatin1String(".mp3")));
            QVERIFY(ListLocal::instance()->knownFiles().contains(QDir::currentPath() + "/ZRDownload/15/" + name));
        }
    }
};

QTEST_MAIN(TestDownPanel)
#include "tst_downpanel.moc"
