#include "DownObject.h"
#include "DownloadRecords.h"
#include "TestFiles.h"
#include "HttpFixture.h"

#include <QDir>
#include <QFile>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <memory>
#include <sys/inotify.h>
#include <unistd.h>

// One chapter transfer: where it lands, what it records, and how it fails.
class TestDownObject : public QObject
{
    Q_OBJECT

    struct Download
    {
        std::unique_ptr<QProgressBar> bar = std::make_unique<QProgressBar>();
        std::unique_ptr<QPushButton> button = std::make_unique<QPushButton>();
        std::unique_ptr<DownObject> object = std::make_unique<DownObject>();
    };

    std::unique_ptr<Download> make(const QString &url, const QString &id = QStringLiteral("9"), bool isNewUrl = true)
    {
        auto d = std::make_unique<Download>();
        d->object->setup(url, id, QStringLiteral("第1集"), d->bar.get(), d->button.get(), isNewUrl);
        return d;
    }
    QString url(const char *path) const { return http->baseUrl() + QLatin1String(path); }
    // Answers a "Range: bytes=N-" request with 206 and the rest (416 past the end), anything
    // else, or a range whose If-Range is not the file's ETag, with 200 and the whole file.
    static HttpFixture::Reply ranged(const QByteArray &body, const HttpFixture::Request &request)
    {
        HttpFixture::Reply reply;
        reply.contentType = "audio/mpeg";
        reply.headers.append(qMakePair(QByteArray("ETag"), QByteArray("\"v1\"")));
        const QByteArray range = request.headers.value("range");
        const QByteArray ifRange = request.headers.value("if-range");
        if (range.startsWith("bytes=") && (ifRange.isEmpty() || ifRange == "\"v1\"")) {
            const qint64 from = range.mid(6, range.indexOf('-') - 6).toLongLong();
            if (from >= body.size()) {
                reply.status = 416;
                reply.headers.append({"Content-Range", "bytes */" + QByteArray::number(body.size())});
                return reply;
            }
            reply.status = 206;
            reply.body = body.mid(from);
            reply.headers.append({"Content-Range", "bytes " + QByteArray::number(from) + '-' +
                                                       QByteArray::number(body.size() - 1) + '/' +
                                                       QByteArray::number(body.size())});
        } else {
            reply.body = body;
        }
        return reply;
    }

    std::unique_ptr<HttpFixture> http;
    QByteArray body; // 3 MiB
    const QString folder = QDir::currentPath() + QStringLiteral("/ZRDownload/9");
    const QString finalPath = folder + QStringLiteral("/book.mp3");
    const QString partPath = finalPath + QStringLiteral(".part");
    const QString originPath = finalPath + QStringLiteral(".part.src");

private slots:
    void initTestCase()
    {
        body.resize(3 * 1024 * 1024);
        for (int i = 0; i < body.size(); ++i)
            body[i] = char((quint32(i) * 7919u) >> 3); // unsigned: the product passes 2^31
        http = std::make_unique<HttpFixture>();
        const QByteArray data = body;
        http->route("/ok/book.mp3", [data](const HttpFixture::Request &r) { return ranged(data, r); });
        HttpFixture::Reply whole;
        whole.body = body;
        http->route("/ignore/book.mp3", whole);
        auto cuts = std::make_shared<std::atomic<int>>(0);
        http->route("/cut/book.mp3", [data, cuts](const HttpFixture::Request &r) {
            HttpFixture::Reply reply = ranged(data, r);
            if ((*cuts)++ == 0)
                reply.cutAfterBytes = 1000000;
            return reply;
        });
        HttpFixture::Reply missing;
        missing.status = 404;
        missing.body = "<html>not found</html>";
        http->route("/missing/book.mp3", missing);
        HttpFixture::Reply stall;
        stall.stall = true;
        http->route("/stall/book.mp3", stall);
        // Answers every range with the file from its first byte.
        http->route("/wrongplace/book.mp3", [data](const HttpFixture::Request &r) {
            HttpFixture::Reply reply;
            reply.body = data;
            if (r.headers.contains("range")) {
                reply.status = 206;
                reply.headers.append({"Content-Range", "bytes 0-" + QByteArray::number(data.size() - 1) + '/' +
                                                           QByteArray::number(data.size())});
            }
            return reply;
        });
    }

    void init()
    {
        for (const QString &path : {QStringLiteral("ZRRecord"), QStringLiteral("ZRDownload")}) {
            if (QFileInfo(path).isSymLink())
                QFile::remove(path); // left by a test of links
            QDir(path).removeRecursively();
        }
        http->clearRequests();
        DownObject::setStallTimeout(30000);
        DownObject::setTrickleLimit(1024, 60);
    }

    // The file lands under ZRDownload/<id>/ whole, with one finished record. A partial file
    // left by an earlier attempt at the same address is continued (Range with If-Range);
    // one of another address or of unknown origin, or one whose file changed on the server,
    // or a 206 that does not start where it ends, starts over; one that is already whole
    // (416 naming its size), or a chapter renamed into place but never recorded, is finished
    // without fetching it again.
    void completes_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("partial");
        QTest::addColumn<QByteArray>("origin"); // %1: the address
        QTest::addColumn<QByteArray>("range");
        QTest::addColumn<QByteArray>("ifRange");
        QTest::addColumn<int>("requests");
        const QByteArray same = "%1\n\"v1\"\n3145728\n";
        QTest::newRow("fresh") << "/ok/book.mp3" << QByteArray() << QByteArray() << QByteArray() << QByteArray() << 1;
        QTest::newRow("resumed") << "/ok/book.mp3" << body.left(1000000) << same << QByteArray("bytes=1000000-")
                                 << QByteArray("\"v1\"") << 1;
        QTest::newRow("server ignores the range") << "/ignore/book.mp3" << QByteArray(5000, 'x') << same
                                                  << QByteArray("bytes=5000-") << QByteArray("\"v1\"") << 1;
        QTest::newRow("partial of another address")
            << "/ok/book.mp3" << QByteArray(5000, 'x') << QByteArray("http://127.0.0.1:1/other/book.mp3\n\"v1\"\n3145728\n")
            << QByteArray() << QByteArray() << 1;
        QTest::newRow("partial of unknown origin") << "/ok/book.mp3" << QByteArray(5000, 'x') << QByteArray()
                                                   << QByteArray() << QByteArray() << 1;
        QTest::newRow("file changed on the server") << "/ok/book.mp3" << QByteArray(5000, 'x')
                                                    << QByteArray("%1\n\"v0\"\n3145728\n") << QByteArray("bytes=5000-")
                                                    << QByteArray("\"v0\"") << 1;
        QTest::newRow("206 from the wrong place") << "/wrongplace/book.mp3" << QByteArray(5000, 'x')
                                                  << QByteArray("%1\n\n3145728\n") << QByteArray("bytes=5000-")
                                                  << QByteArray() << 2;
        QTest::newRow("already whole") << "/ok/book.mp3" << body << same << QByteArray("bytes=3145728-")
                                       << QByteArray("\"v1\"") << 1;
        QTest::newRow("renamed, not recorded") << "/ok/book.mp3" << QByteArray() << same
                                               << QByteArray("bytes=3145728-") << QByteArray("\"v1\"") << 1;
    }
    void completes()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, partial);
        QFETCH(QByteArray, origin);
        QFETCH(QByteArray, range);
        QFETCH(QByteArray, ifRange);
        QFETCH(int, requests);
        const QString address = http->baseUrl() + path;
        if (!partial.isEmpty())
            QVERIFY(TestFiles::put(partPath, partial));
        if (!origin.isEmpty())
            QVERIFY(TestFiles::put(originPath, QString::fromUtf8(origin).arg(address).toUtf8()));
        if (QByteArray(QTest::currentDataTag()) == "renamed, not recorded")
            QVERIFY(TestFiles::put(finalPath, body));
        auto d = make(address);
        QSignalSpy finished(d->object.get(), &DownObject::signalDownFinished);
        QVERIFY(d->object->start());
        QCOMPARE(DownObject::runningCount(), 1);
        QVERIFY(!d->object->start()); // already running
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);

        QCOMPARE(finished.first(), (QVariantList{address, "9", finalPath, "3M"}));
        QCOMPARE(DownObject::runningCount(), 0);
        QVERIFY(!d->object->isFailed());
        QCOMPARE(http->requests().size(), requests);
        QCOMPARE(http->requests().first().headers.value("range"), range);
        QCOMPARE(http->requests().first().headers.value("if-range"), ifRange);
        QCOMPARE(http->requests().last().headers.value("range"), requests > 1 ? QByteArray() : range);
        QVERIFY(TestFiles::bytesOf(finalPath) == body);
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"book.mp3"});
        QCOMPARE(DownloadRecords::readLines(DownloadRecords::finishedFile()),
                 QStringList{"9,book.mp3," + finalPath + ",3M,下载成功," + address});
        QCOMPARE(DownloadRecords::readLines(DownloadRecords::queueFile()),
                 QStringList{"9,book.mp3,进度条," + address + ",排队下载,checkbox"});
    }

    // A finished chapter takes the place of an older copy in one rename: the name is never
    // removed first (watched with inotify: no deletion in the folder).
    void replacesAnOlderCopyInOneStep()
    {
        QVERIFY(TestFiles::put(finalPath, "old copy"));
        const int watch = inotify_init1(IN_NONBLOCK);
        QVERIFY(watch >= 0);
        QVERIFY(inotify_add_watch(watch, QFile::encodeName(folder).constData(), IN_DELETE | IN_MOVED_TO) >= 0);
        auto d = make(url("/ok/book.mp3"));
        QSignalSpy finished(d->object.get(), &DownObject::signalDownFinished);
        QVERIFY(d->object->start());
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
        QStringList deleted, movedIn;
        char events[8192];
        for (ssize_t n; (n = read(watch, events, sizeof events)) > 0;) {
            for (char *p = events; p < events + n;) {
                const auto *event = reinterpret_cast<const inotify_event *>(p);
                const QString name = event->len ? QFile::decodeName(event->name) : QString();
                (event->mask & IN_DELETE ? deleted : movedIn) << name;
                p += sizeof(inotify_event) + event->len;
            }
        }
        close(watch);
        QVERIFY2(!deleted.contains("book.mp3"), qPrintable(deleted.join(',')));
        QVERIFY(movedIn.contains("book.mp3"));
        QVERIFY(TestFiles::bytesOf(finalPath) == body);
    }

    // When the finished record cannot be written (a full disk) nothing claims the chapter
    // finished: no signal, no chapter under its name, the queue record stays and the row
    // says why. Once the disk has room, a retry finishes it without fetching it again.
    void unrecordedChapterIsNotFinished()
    {
        if (!QFileInfo(QStringLiteral("/dev/full")).exists())
            QSKIP("no /dev/full here");
        QVERIFY(QDir().mkpath(DownloadRecords::recordFolder()));
        QVERIFY(QFile::link(QStringLiteral("/dev/full"), DownloadRecords::finishedFile()));
        auto d = make(url("/ok/book.mp3"));
        QSignalSpy finished(d->object.get(), &DownObject::signalDownFinished);
        QVERIFY(d->object->start());
        QTRY_VERIFY_WITH_TIMEOUT(!d->object->isRunning(), 20000);
        QFile::remove(DownloadRecords::finishedFile());
        QVERIFY(finished.isEmpty());
        QVERIFY(d->object->isFailed());
        QVERIFY(d->object->failureReason().contains(QStringLiteral("记录")));
        QCOMPARE(d->button->text(), QStringLiteral("下载失败"));
        QCOMPARE(DownObject::runningCount(), 0);
        QVERIFY(!QFile::exists(finalPath));
        QVERIFY(TestFiles::bytesOf(partPath) == body);
        QCOMPARE(DownloadRecords::readQueue().size(), 1);

        QVERIFY(d->object->retry());
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
        QCOMPARE(http->requests().size(), 2);
        QCOMPARE(http->requests().last().headers.value("range"), QByteArray("bytes=3145728-"));
        QVERIFY(TestFiles::bytesOf(finalPath) == body);
        QCOMPARE(DownloadRecords::readFinished().size(), 1);
    }

    // Nothing is written through a symbolic link: the download folder, the book's folder,
    // the partial file or the chapter's name pointing elsewhere makes the download fail,
    // and the place it points to is left alone.
    void symbolicLinksRefused_data()
    {
        QTest::addColumn<QString>("link"); // relative to the current folder
        QTest::addColumn<bool>("folder");
        QTest::newRow("download folder") << "ZRDownload" << true;
        QTest::newRow("book folder") << "ZRDownload/9" << true;
        QTest::newRow("partial file") << "ZRDownload/9/book.mp3.part" << false;
        QTest::newRow("chapter file") << "ZRDownload/9/book.mp3" << false;
    }
    void symbolicLinksRefused()
    {
        QFETCH(QString, link);
        QFETCH(bool, folder);
        QTemporaryDir elsewhere;
        const QString target = elsewhere.filePath(folder ? QStringLiteral("dir") : QStringLiteral("file"));
        if (folder)
            QVERIFY(QDir().mkpath(target));
        else
            QVERIFY(TestFiles::put(target, "keep"));
        QVERIFY(QDir().mkpath(QFileInfo(link).absolutePath()));
        QVERIFY(QFile::link(target, link));
        auto d = make(url("/ok/book.mp3"));
        QVERIFY(!d->object->start());
        QVERIFY(d->object->isFailed());
        QVERIFY(d->object->failureReason().contains(QStringLiteral("符号链接")));
        QCOMPARE(DownObject::runningCount(), 0);
        QCOMPARE(http->requestCount(), 0);
        if (folder)
            QVERIFY(QDir(target).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
        else
            QCOMPARE(TestFiles::bytesOf(target), QByteArray("keep"));
        QVERIFY(QFileInfo(link).isSymLink());
    }

    // Data that keeps coming, but below the limit for the whole window, fails the transfer
    // like a stall; enough data keeps it going. Each call of the tick stands for one second.
    void trickleFails_data()
    {
        QTest::addColumn<qint64>("bytesPerTick");
        QTest::addColumn<bool>("fails");
        QTest::newRow("trickle") << qint64(300) << true;
        QTest::newRow("slow but enough") << qint64(1100) << false;
    }
    void trickleFails()
    {
        QFETCH(qint64, bytesPerTick);
        QFETCH(bool, fails);
        DownObject::setTrickleLimit(1024, 5);
        auto d = make(url("/stall/book.mp3"));
        QVERIFY(d->object->start());
        qint64 received = 0;
        for (int tick = 0; tick < 8 && d->object->isRunning(); ++tick) {
            received += bytesPerTick;
            d->object->slotGetProgress(received, 1000000);
            d->object->slotUpdateProgress();
        }
        QCOMPARE(d->object->isFailed(), fails);
        QCOMPARE(d->object->isRunning(), !fails);
        QCOMPARE(DownObject::runningCount(), fails ? 0 : 1);
        if (fails)
            QCOMPARE(d->object->failureReason(), QStringLiteral("速度过慢"));
        d->object->stop();
    }

    // A restored download does not record itself a second time.
    void restoredDownloadWritesNoQueueLine()
    {
        auto d = make(url("/ok/book.mp3"), "9", false);
        QVERIFY(!QFile::exists(DownloadRecords::queueFile()));
    }

    // An error answer is never kept as a chapter nor recorded; a dropped connection keeps
    // its partial file (not under the chapter's name) for a retry to continue; a stalled
    // transfer gives up. Each gives back the running-download count and its row says why.
    void failedTransfers_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<qint64>("partialLeft"); // -1: no partial file
        QTest::addColumn<QStringList>("reasons"); // a cut connection reads either way, as it comes
        QTest::newRow("404") << "/missing/book.mp3" << qint64(-1) << QStringList{"HTTP 404"};
        QTest::newRow("dropped connection") << "/cut/book.mp3" << qint64(1000000) << QStringList{"网络错误", "文件不完整"};
        QTest::newRow("stall") << "/stall/book.mp3" << qint64(-1) << QStringList{"超时"};
    }
    void failedTransfers()
    {
        QFETCH(QString, path);
        QFETCH(qint64, partialLeft);
        QFETCH(QStringList, reasons);
        DownObject::setStallTimeout(500);
        auto d = make(http->baseUrl() + path);
        QSignalSpy finished(d->object.get(), &DownObject::signalDownFinished);
        QVERIFY(d->object->start());
        QTRY_VERIFY_WITH_TIMEOUT(!d->object->isRunning(), 20000);
        QVERIFY(d->object->isFailed());
        const QString reason = d->object->failureReason();
        QVERIFY2(reasons.contains(reason), qPrintable(reason));
        QCOMPARE(d->button->text(), QStringLiteral("下载失败"));
        QCOMPARE(d->button->toolTip(), "下载失败：" + reason);
        QCOMPARE(d->bar->format(), reason);
        QVERIFY(finished.isEmpty());
        QCOMPARE(DownObject::runningCount(), 0);
        QVERIFY(!QFile::exists(finalPath));
        QCOMPARE(QFileInfo(partPath).exists() ? QFileInfo(partPath).size() : -1, partialLeft);
        QVERIFY(!QFile::exists(DownloadRecords::finishedFile()));
        QVERIFY(!d->object->start()); // failed downloads wait for the user
        QCOMPARE(DownObject::runningCount(), 0);
        if (partialLeft < 0)
            return;

        // Retried in the same session, the chapter continues where it stopped.
        QSignalSpy again(d->object.get(), &DownObject::signalDownFinished);
        QVERIFY(d->object->retry());
        QCOMPARE(d->button->toolTip(), QString());
        QTRY_COMPARE_WITH_TIMEOUT(again.size(), 1, 20000);
        QCOMPARE(http->requests().last().headers.value("range"), QByteArray("bytes=1000000-"));
        QVERIFY(TestFiles::bytesOf(finalPath) == body);
    }

    // A start that cannot begin marks the download failed, holds no running slot and
    // writes nothing, least of all outside the download folder.
    void startRefused_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("id");
        QTest::newRow("invalid") << "http://[::1" << "9";
        QTest::newRow("ftp") << "ftp://127.0.0.1/a/book.mp3" << "9";
        QTest::newRow("no path") << "http://127.0.0.1:1" << "9";
        QTest::newRow("path ends in a slash") << "http://127.0.0.1:1/a/" << "9";
        QTest::newRow("file name ..") << "http://127.0.0.1:1/a/.." << "9";
        QTest::newRow("encoded separators") << "http://127.0.0.1:1/a/..%2F..%2F" << "9";
        QTest::newRow("id climbs out") << "http://127.0.0.1:1/a/book.mp3" << "../../escape";
        QTest::newRow("id with a separator") << "http://127.0.0.1:1/a/book.mp3" << "a/b";
        QTest::newRow("empty id") << "http://127.0.0.1:1/a/book.mp3" << "";
        QTest::newRow("output cannot be opened") << "http://127.0.0.1:1/a/book.mp3" << "9";
    }
    void startRefused()
    {
        QFETCH(QString, address);
        QFETCH(QString, id);
        if (QByteArray(QTest::currentDataTag()) == "output cannot be opened")
            QVERIFY(QDir().mkpath(partPath)); // a folder where the partial file should go
        const QStringList around = QDir(QStringLiteral("..")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        auto d = make(address, id, false);
        QVERIFY(!d->object->start());
        QVERIFY(d->object->isFailed());
        QCOMPARE(DownObject::runningCount(), 0);
        QVERIFY(!QFile::exists(finalPath));
        QCOMPARE(QDir(QStringLiteral("..")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), around);
        QVERIFY(!QFile::exists(QStringLiteral("ZRDownload/a")));
        QVERIFY(!QFile::exists(QStringLiteral("escape")));
        d->object->stop(); // back in the queue, and it fails again the same way
        QVERIFY(!d->object->isFailed());
        QVERIFY(!d->object->start());
    }

    // Each tick shows the progress and the bytes of the last second in KB/s; sizes beyond
    // the range of int still show the right share.
    void progressDisplay_data()
    {
        QTest::addColumn<qint64>("received");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<double>("share");
        QTest::addColumn<QString>("speed");
        QTest::newRow("small") << qint64(10239) << qint64(40956) << 0.25 << "9KB/s";
        QTest::newRow("3 GiB of 4 GiB") << (qint64(3) << 30) << (qint64(4) << 30) << 0.75 << "3145728KB/s";
        QTest::newRow("unknown total") << qint64(2048) << qint64(-1) << -1.0 << "2KB/s";
    }
    void progressDisplay()
    {
        QFETCH(qint64, received);
        QFETCH(qint64, total);
        QFETCH(double, share);
        QFETCH(QString, speed);
        auto d = make(url("/ok/book.mp3"));
        d->object->slotGetProgress(received, total);
        d->object->slotUpdateProgress();
        if (share >= 0)
            QCOMPARE(double(d->bar->value()) / d->bar->maximum(), share);
        else
            QCOMPARE(d->bar->maximum(), 0); // busy bar
        QCOMPARE(d->button->text(), speed);
        d->object->slotUpdateProgress(); // nothing more arrived
        QCOMPARE(d->button->text(), QStringLiteral("0KB/s"));
    }

    void stopDiscardsThePartialFile()
    {
        auto d = make(url("/stall/book.mp3"));
        QVERIFY(d->object->start());
        QTRY_VERIFY(QFile::exists(partPath));
        d->object->slotGetProgress(4096, 8192);
        d->object->slotUpdateProgress();
        QCOMPARE(d->bar->value(), 4096);
        d->object->stop();
        QVERIFY(!QFile::exists(partPath));
        QCOMPARE(d->bar->value(), 0);
        QCOMPARE(d->button->text(), QStringLiteral("0KB/s"));
        QCOMPARE(DownObject::runningCount(), 0);
        QVERIFY(!d->object->isRunning());
        QVERIFY(!d->object->isFailed());
    }
};

QTEST_MAIN(TestDownObject)
#include "tst_downobject.moc"
