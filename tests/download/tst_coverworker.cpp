/*
 * Drives DownSongImageThread, a thread that fetches cover images through DownImageHttp into a
 * cache folder and reports back to an owner object. The owner is passed in with a kind, and only
 * its signals and slots link it to the worker. init gives each test a fresh temporary folder and
 * HTTP fixture, and sets DownImageHttp's static cache root, site base and time limits before any
 * worker starts. The tests hold the cache rules: paths stay inside the root, failures leave no
 * file, symbolic links are refused, and paths are fetched one at a time in the order sent.
 */
#include "DownImageHttp.h"
#include "DownSongImageThread.h"
#include "HttpFixture.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QDirIterator>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

// Lets a Reply be a QTest data column.
Q_DECLARE_METATYPE(HttpFixture::Reply)

// Stands for a panel: the worker finds these three members by name.
class CoverOwner : public QObject
{
    Q_OBJECT
public:
    // Paths reported back by the worker, in arrival order.
    QStringList answers;
signals:
    void signal_DownLoadImage(QString path);
    void signal_ClearCurrentDownList();
public slots:
    void OnDownImageOk(QString path) { answers << path; }
};

// A panel that takes the decoded cover.
class DecodedCoverOwner : public CoverOwner
{
    Q_OBJECT
public:
    // Decoded covers, in arrival order.
    QList<QImage> images;
public slots:
    // When an owner has this slot, the worker hands it the decoded image, and OnDownImageOk is not
    // called, as coversArriveDecoded checks.
    void OnDownImageReady(QString path, QImage image)
    {
        Q_UNUSED(path)
        images << image;
    }
};

namespace {

// delayMs holds the reply back on the fixture; 0 answers at once.
HttpFixture::Reply image(const QByteArray &body, int delayMs = 0)
{
    HttpFixture::Reply reply;
    reply.contentType = "image/png";
    reply.body = body;
    reply.delayMs = delayMs;
    return reply;
}

// Encodes a solid picture of the given size as PNG bytes in memory, so a served cover decodes to a
// known size.
QByteArray pngOf(const QSize &size)
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
}

// Waits until the worker has handled everything sent to it so far.
void settle(DownSongImageThread *worker)
{
    // A blocking queued call to an empty lambda returns only after every event queued earlier on
    // the downloader's thread has run. It must be called from another thread, or it would wait on
    // itself.
    QMetaObject::invokeMethod(worker->downloader(), [] {}, Qt::BlockingQueuedConnection);
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Lists every file below root, hidden ones included, as sorted relative paths, so whole trees can
// be compared.
QStringList filesBelow(const QString &root)
{
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(root).relativeFilePath(it.next());
    files.sort();
    return files;
}

} // namespace

class TestCoverWorker : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<HttpFixture> m_site;
    QString root() const { return m_dir->path() + QStringLiteral("/SongImage"); }

    // Builds the worker for an owner and kind, then starts its thread. The worker is destroyed
    // when the caller's pointer goes out of scope.
    std::unique_ptr<DownSongImageThread> startWorker(CoverOwner *owner, int kind = 0)
    {
        auto worker = std::make_unique<DownSongImageThread>(owner, kind);
        worker->start();
        return worker;
    }

private slots:
    // Runs before every test and data row. The statics are set again each time, so a row that
    // shortens a limit does not carry it into the next.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_site = std::make_unique<HttpFixture>();
        DownImageHttp::setCacheRoot(root());
        DownImageHttp::setSiteBase(m_site->baseUrl());
        DownImageHttp::setStallLimitMs(10000);
        DownImageHttp::setTotalLimitMs(30000);
    }

    // The cached file is empty, yet it is still answered without any request.
    void cachedPathAnsweredWithoutTraffic()
    {
        QDir().mkpath(root() + QStringLiteral("/uploads"));
        QFile cached(root() + QStringLiteral("/uploads/1.png"));
        QVERIFY(cached.open(QIODevice::WriteOnly));
        cached.close();
        CoverOwner owner;
        auto worker = startWorker(&owner);
        emit owner.signal_DownLoadImage(QStringLiteral("/uploads/1.png"));
        QTRY_COMPARE(owner.answers, QStringList{QStringLiteral("/uploads/1.png")});
        QCOMPARE(m_site->requestCount(), 0);
    }

    // Each row is a path that must be neither answered nor fetched: relative, a full address,
    // empty, or climbing above the cache with .. or backslashes.
    void pathsOutsideTheCacheNeverAnswered_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("leading dot") << QStringLiteral("./uploads/1.png");
        QTest::newRow("full address") << m_site->baseUrl() + QStringLiteral("/uploads/1.png");
        QTest::newRow("empty") << QString();
        QTest::newRow("parent segment") << QStringLiteral("/../escape.png");
        QTest::newRow("parent in the middle") << QStringLiteral("/uploads/../../escape.png");
        QTest::newRow("backslash") << QStringLiteral("/uploads\\..\\..\\escape.png");
    }

    void pathsOutsideTheCacheNeverAnswered()
    {
        QFETCH(QString, path);
        // The fallback serves any request, so a path wrongly fetched would succeed and show up in
        // requestCount.
        m_site->fallback([](const HttpFixture::Request &) { return image("png"); });
        // Present outside the cache, so an escaping path would be "cached" and answered.
        QFile outside(m_dir->path() + QStringLiteral("/escape.png"));
        QVERIFY(outside.open(QIODevice::WriteOnly));
        outside.close();
        QVERIFY(QDir().mkpath(root() + QStringLiteral("/uploads")));
        CoverOwner owner;
        auto worker = startWorker(&owner);
        emit owner.signal_DownLoadImage(path);
        // A good path sent after the bad one shows the worker carried on. Paths are handled in
        // order, so once /ok.png is answered, the bad one has been dealt with.
        emit owner.signal_DownLoadImage(QStringLiteral("/ok.png"));
        QTRY_COMPARE(owner.answers, QStringList{QStringLiteral("/ok.png")});
        // Exactly one request was made, and the only new file is ok.png.
        QCOMPARE(m_site->requestCount(), 1);
        QCOMPARE(filesBelow(m_dir->path()), (QStringList{QStringLiteral("SongImage/ok.png"),
                                                           QStringLiteral("escape.png")}));
    }

    void requestsFetchedOneAfterAnotherIntoFolders()
    {
        // The first reply is delayed 300 ms, yet requests and answers still follow the order sent,
        // so each fetch waits for the one before.
        m_site->route("/a/b/c.jpg", image("first", 300));
        m_site->route("/d.jpg", image("second"));
        m_site->route("/a/e%20f.jpg", image("third"));
        CoverOwner owner;
        auto worker = startWorker(&owner);
        // The space is sent as %20 but saved under its plain name.
        const QStringList paths{QStringLiteral("/a/b/c.jpg"), QStringLiteral("/d.jpg"), QStringLiteral("/a/e f.jpg")};
        for (const QString &path : paths)
            emit owner.signal_DownLoadImage(path);
        QTRY_COMPARE(owner.answers, paths);
        QStringList targets;
        for (const auto &request : m_site->requests())
            targets << QString::fromLatin1(request.target);
        QCOMPARE(targets, (QStringList{QStringLiteral("/a/b/c.jpg"), QStringLiteral("/d.jpg"),
                                       QStringLiteral("/a/e%20f.jpg")}));
        QCOMPARE(readAll(root() + QStringLiteral("/a/b/c.jpg")), QByteArray("first"));
        QCOMPARE(readAll(root() + QStringLiteral("/a/e f.jpg")), QByteArray("third"));
    }

    // A head that fails is dropped without an answer and leaves no file, whole or partial;
    // the next path is fetched. An empty answer, one larger than 8 MB and one that takes
    // longer than the total limit in all are failures too.
    void failedHeadLeavesNoFile_data()
    {
        QTest::addColumn<HttpFixture::Reply>("reply");
        QTest::addColumn<int>("stallLimitMs");
        QTest::addColumn<int>("totalLimitMs");
        HttpFixture::Reply notFound = image("<html>not found</html>");
        notFound.status = 404;
        QTest::newRow("404") << notFound << 10000 << 30000;
        HttpFixture::Reply serverError = image("oops");
        serverError.status = 500;
        QTest::newRow("500") << serverError << 10000 << 30000;
        HttpFixture::Reply cut = image(QByteArray(4000, 'x'));
        cut.cutAfterBytes = 100;
        QTest::newRow("cut short") << cut << 10000 << 30000;
        HttpFixture::Reply stall;
        stall.stall = true;
        QTest::newRow("stall") << stall << 1500 << 30000;
        QTest::newRow("empty 200") << image(QByteArray()) << 10000 << 30000;
        QTest::newRow("larger than 8 MB") << image(QByteArray(8 * 1024 * 1024 + 1, 'p')) << 10000 << 30000;
        // The answer comes after 4 s: no stall is long enough to drop it, the total limit is.
        QTest::newRow("too long in all") << image("late", 4000) << 60000 << 1500;
    }

    void failedHeadLeavesNoFile()
    {
        QFETCH(HttpFixture::Reply, reply);
        QFETCH(int, stallLimitMs);
        QFETCH(int, totalLimitMs);
        // Each row's limits are set before its worker starts.
        DownImageHttp::setStallLimitMs(stallLimitMs);
        DownImageHttp::setTotalLimitMs(totalLimitMs);
        m_site->route("/bad/1.png", reply);
        m_site->route("/good.png", image("good"));
        CoverOwner owner;
        auto worker = startWorker(&owner);
        emit owner.signal_DownLoadImage(QStringLiteral("/bad/1.png"));
        emit owner.signal_DownLoadImage(QStringLiteral("/good.png"));
        // Eight seconds leaves room for the 1.5 s limits to expire before the good path is
        // answered.
        QTRY_COMPARE_WITH_TIMEOUT(owner.answers, QStringList{QStringLiteral("/good.png")}, 8000);
        // Only good.png exists, so even the cut or stalled fetch left no partial file.
        QCOMPARE(filesBelow(root()), QStringList{QStringLiteral("good.png")});
    }

    // An image of exactly 8 MB is still a cover.
    void coverOfTheSizeLimit()
    {
        // Exactly 8 MiB is accepted; the failure rows above reject one byte more.
        const QByteArray body(8 * 1024 * 1024, 'p');
        m_site->route("/big.png", image(body));
        CoverOwner owner;
        auto worker = startWorker(&owner);
        emit owner.signal_DownLoadImage(QStringLiteral("/big.png"));
        QTRY_COMPARE_WITH_TIMEOUT(owner.answers, QStringList{QStringLiteral("/big.png")}, 10000);
        // The saved size equals the body, so nothing was cut at the limit.
        QCOMPARE(QFileInfo(root() + QStringLiteral("/big.png")).size(), body.size());
    }

    // Nothing is answered, read or written through a symbolic link below the cache root,
    // nor through the root itself.
    void symbolicLinksRefused_data()
    {
        QTest::addColumn<QString>("link");
        QTest::newRow("cache root") << "SongImage";
        QTest::newRow("sub-folder") << "SongImage/a";
        QTest::newRow("cached file") << "SongImage/a/1.png";
    }
    void symbolicLinksRefused()
    {
        QFETCH(QString, link);
        m_site->fallback([](const HttpFixture::Request &) { return image("png"); });
        const QString elsewhere = m_dir->path() + QStringLiteral("/elsewhere");
        // Rows ending in .png link a single file; the others link a folder.
        const bool file = link.endsWith(QLatin1String(".png"));
        QVERIFY(QDir().mkpath(elsewhere + QStringLiteral("/a")));
        QFile kept(elsewhere + QStringLiteral("/a/1.png"));
        QVERIFY(kept.open(QIODevice::WriteOnly));
        kept.close();
        const QString linkPath = m_dir->path() + QLatin1Char('/') + link;
        QVERIFY(QDir().mkpath(QFileInfo(linkPath).absolutePath()));
        // The root links to elsewhere, the sub-folder to elsewhere/a, and the file to
        // elsewhere/a/1.png. In every row, /a/1.png reaches the kept file through a link.
        const QString target = link == QLatin1String("SongImage") ? elsewhere
                               : file                              ? elsewhere + QStringLiteral("/a/1.png")
                                                                   : elsewhere + QStringLiteral("/a");
        QVERIFY(QFile::link(target, linkPath));
        // Snapshot of the outside folder, compared after the worker has run.
        const QStringList before = filesBelow(elsewhere);

        CoverOwner owner;
        auto worker = startWorker(&owner);
        emit owner.signal_DownLoadImage(QStringLiteral("/a/1.png"));
        if (!file)
            emit owner.signal_DownLoadImage(QStringLiteral("/a/2.png")); // would be written there
        // settle lets the worker handle what was sent. No answer may come, even though /a/1.png
        // exists through the link.
        settle(worker.get());
        QCOMPARE(filesBelow(elsewhere), before);
        QVERIFY(owner.answers.isEmpty());
        // With the root itself a link, every path is refused, so the follow-up runs only for the
        // other rows. There, /ok.png must be the only request made, so the refused paths were
        // never fetched.
        if (link != QLatin1String("SongImage")) {
            emit owner.signal_DownLoadImage(QStringLiteral("/ok.png"));
            QTRY_COMPARE(owner.answers, QStringList{QStringLiteral("/ok.png")});
            QStringList targets;
            for (const auto &request : m_site->requests())
                targets << QString::fromLatin1(request.target);
            QCOMPARE(targets, QStringList{QStringLiteral("/ok.png")});
        }
        QCOMPARE(filesBelow(elsewhere), before);
    }

    // A fetched or cached cover reaches an owner that takes it decoded, as an image made on
    // the worker's thread.
    void coversArriveDecoded()
    {
        m_site->route("/c.png", image(pngOf(QSize(30, 40))));
        DecodedCoverOwner owner;
        auto worker = startWorker(&owner);
        QThread *decodedOn = nullptr;
        // A direct connection records the thread that emits signal_DownImageReady.
        QObject::connect(worker->downloader(), &DownImageHttp::signal_DownImageReady, worker->downloader(),
                         [&decodedOn] { decodedOn = QThread::currentThread(); }, Qt::DirectConnection);
        emit owner.signal_DownLoadImage(QStringLiteral("/c.png"));
        QTRY_COMPARE(owner.images.size(), 1);
        QCOMPARE(owner.images.first().size(), QSize(30, 40));
        emit owner.signal_DownLoadImage(QStringLiteral("/c.png")); // now from the cache
        QTRY_COMPARE(owner.images.size(), 2);
        QCOMPARE(owner.images.last().size(), QSize(30, 40));
        QVERIFY(owner.answers.isEmpty()); // nothing for the owner to decode itself
        // worker.get() is the worker's own thread, so decoding happened there and not on the
        // owner's thread.
        QCOMPARE(decodedOn, worker.get());
    }

    void clearDropsTheQueueAndTheNextStartsAtOnce()
    {
        HttpFixture::Reply stall;
        stall.stall = true;
        // This reply never completes on its own.
        m_site->route("/slow.png", stall);
        m_site->route("/queued.png", image("q"));
        m_site->route("/next.png", image("n"));
        CoverOwner owner;
        auto worker = startWorker(&owner);
        emit owner.signal_DownLoadImage(QStringLiteral("/slow.png"));
        emit owner.signal_DownLoadImage(QStringLiteral("/queued.png"));
        // Waits until the stalled request is in flight, so the clear meets a running fetch.
        QTRY_COMPARE(m_site->requestCount(), 1);
        // The clear drops both the stalled path and the queued one. /next.png must be answered
        // within 3 s, well under the 10 s stall limit, so the stalled fetch was abandoned.
        emit owner.signal_ClearCurrentDownList();
        emit owner.signal_DownLoadImage(QStringLiteral("/next.png"));
        QTRY_COMPARE_WITH_TIMEOUT(owner.answers, QStringList{QStringLiteral("/next.png")}, 3000);
        // A further 200 ms shows no late answer for a dropped path.
        QTest::qWait(200);
        QCOMPARE(owner.answers, QStringList{QStringLiteral("/next.png")});
        // No file exists for the dropped paths.
        QCOMPARE(filesBelow(root()), QStringList{QStringLiteral("next.png")});
    }

    // Only the catalogue panel's worker listens to the clear signal.
    void clearIgnoredByOtherOwnerKinds()
    {
        // The first reply is delayed so the clear arrives while it is in flight, yet both paths
        // are still answered.
        m_site->route("/one.png", image("1", 300));
        m_site->route("/two.png", image("2"));
        CoverOwner owner;
        auto worker = startWorker(&owner, DownSongImageThread::DetailsPage);
        emit owner.signal_DownLoadImage(QStringLiteral("/one.png"));
        emit owner.signal_DownLoadImage(QStringLiteral("/two.png"));
        emit owner.signal_ClearCurrentDownList();
        QTRY_COMPARE(owner.answers, (QStringList{QStringLiteral("/one.png"), QStringLiteral("/two.png")}));
    }

    // Two panels asking for the same cover at once both get it, and the file is whole.
    void twoWorkersFetchingOnePath()
    {
        const QByteArray body(200000, 'c');
        // 200000 bytes delayed 200 ms make the two fetches overlap. Both owners are answered, and
        // the single file holds the whole body.
        m_site->route("/same.png", image(body, 200));
        CoverOwner first, second;
        auto one = startWorker(&first, DownSongImageThread::CataloguePanel);
        auto two = startWorker(&second, DownSongImageThread::UserPanel);
        emit first.signal_DownLoadImage(QStringLiteral("/same.png"));
        emit second.signal_DownLoadImage(QStringLiteral("/same.png"));
        QTRY_COMPARE(first.answers, QStringList{QStringLiteral("/same.png")});
        QTRY_COMPARE(second.answers, QStringList{QStringLiteral("/same.png")});
        QCOMPARE(readAll(root() + QStringLiteral("/same.png")), body);
        QCOMPARE(filesBelow(root()), QStringList{QStringLiteral("same.png")});
    }
};

// No widgets are used; the owners are plain QObjects.
QTEST_GUILESS_MAIN(TestCoverWorker)
#include "tst_coverworker.moc"
