#include "DownObject.h"
#include "DownloadRecords.h"
#include "TestFiles.h"
#include "HttpFixture.h"

#include <QDir>
#include <QFile>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>
#include <atomic>
#include <memory>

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
    // Answers a "Range: bytes=N-" request with 206 and the rest, anything else with 200.
    static HttpFixture::Reply ranged(const QByteArray &body, const HttpFixture::Request &request)
    {
        HttpFixture::Reply reply;
        reply.contentType = "audio/mpeg";
        const QByteArray range = request.headers.value("range");
        if (range.startsWith("bytes=")) {
            const qint64 from = range.mid(6, range.indexOf('-') - 6).toLongLong();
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
    }

    void init()
    {
        QDir(QStringLiteral("ZRRecord")).removeRecursively();
        QDir(QStringLiteral("ZRDownload")).removeRecursively();
        http->clearRequests();
        DownObject::setStallTimeout(30000);
    }

    // The file lands under ZRDownload/<id>/ whole, with one finished record; a partial file
    // left by an earlier attempt is continued with a Range request, or replaced when the
    // server sends the whole file instead.
    void completes_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("partial");
        QTest::addColumn<QByteArray>("range");
        QTest::newRow("fresh") << "/ok/book.mp3" << QByteArray() << QByteArray();
        QTest::newRow("resumed") << "/ok/book.mp3" << body.left(1000000) << QByteArray("bytes=1000000-");
        QTest::newRow("server ignores the range") << "/ignore/book.mp3" << QByteArray(5000, 'x')
                                                  << QByteArray("bytes=5000-");
    }
    void completes()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, partial);
        QFETCH(QByteArray, range);
        if (!partial.isEmpty())
            QVERIFY(TestFiles::put(partPath, partial));
        const QString address = http->baseUrl() + path;
        auto d = make(address);
        QSignalSpy finished(d->object.get(), &DownObject::signalDownFinished);
        QVERIFY(d->object->start());
        QCOMPARE(DownObject::runningCount(), 1);
        QVERIFY(!d->object->start()); // already running
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);

        QCOMPARE(finished.first(), (QVariantList{address, "9", finalPath, "3M"}));
        QCOMPARE(DownObject::runningCount(), 0);
        QVERIFY(!d->object->isFailed());
        QCOMPARE(http->requests().size(), 1);
        QCOMPARE(http->requests().first().headers.value("range"), range);
        QVERIFY(TestFiles::bytesOf(finalPath) == body);
        QVERIFY(!QFile::exists(partPath));
        QCOMPARE(DownloadRecords::readLines(DownloadRecords::finishedFile()),
                 QStringList{"9,book.mp3," + finalPath + ",3M,下载成功," + address});
        QCOMPARE(DownloadRecords::readLines(DownloadRecords::queueFile()),
                 QStringList{"9,book.mp3,进度条," + address + ",排队下载,checkbox"});
    }

    // A restored download does not record itself a second time.
    void restoredDownloadWritesNoQueueLine()
    {
        auto d = make(url("/ok/book.mp3"), "9", false);
        QVERIFY(!QFile::exists(DownloadRecords::queueFile()));
    }

    // An error answer is never kept as a chapter nor recorded; a dropped connection keeps
    // its partial file (not under the chapter's name) for a later start to continue; a
    // stalled transfer gives up. Each gives back the running-download count.
    void failedTransfers_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<qint64>("partialLeft"); // -1: no partial file
        QTest::newRow("404") << "/missing/book.mp3" << qint64(-1);
        QTest::newRow("dropped connection") << "/cut/book.mp3" << qint64(1000000);
        QTest::newRow("stall") << "/stall/book.mp3" << qint64(-1);
    }
    void failedTransfers()
    {
        QFETCH(QString, path);
        QFETCH(qint64, partialLeft);
        DownObject::setStallTimeout(500);
        auto d = make(http->baseUrl() + path);
        QSignalSpy finished(d->object.get(), &DownObject::signalDownFinished);
        QVERIFY(d->object->start());
        QTRY_VERIFY_WITH_TIMEOUT(!d->object->isRunning(), 20000);
        QVERIFY(d->object->isFailed());
        QVERIFY(finished.isEmpty());
        QCOMPARE(DownObject::runningCount(), 0);
        QVERIFY(!QFile::exists(finalPath));
        QCOMPARE(QFileInfo(partPath).exists() ? QFileInfo(partPath).size() : -1, partialLeft);
        QVERIFY(!QFile::exists(DownloadRecords::finishedFile()));
        QVERIFY(!d->object->start()); // failed downloads wait for the user
        QCOMPARE(DownObject::runningCount(), 0);
        if (partialLeft < 0)
            return;

        // After a restart the same chapter continues where it stopped.
        d = make(http->baseUrl() + path, "9", false);
        QSignalSpy again(d->object.get(), &DownObject::signalDownFinished);
        QVERIFY(d->object->start());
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
