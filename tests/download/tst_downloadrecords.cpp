/*
 * Exercises the DownloadRecords helpers that keep the queue and finished records as
 * comma-separated lines in files under ZRRecord in the current directory. init empties that folder
 * before every case, so each test first writes a file with TestFiles::put or the append helpers
 * and then checks the exact bytes or parsed records read back. The tests cover file locations,
 * line layouts, reading, dropping records by row or by address, size text, and the address rule
 * shared with DownloadQueue. They also cover the name rules and what happens when a write fails or
 * the disk is full. Each _data slot feeds the slot of the same name, which QTest runs once per
 * row.
 */
#include "DownObject.h"
#include "DownloadQueue.h"
#include "DownloadRecords.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QtTest>
#include <csignal>
#include <sys/resource.h>

// The record files: layouts, reading, dropping by URL and by row, and the name rules.
class TestDownloadRecords : public QObject
{
    Q_OBJECT


private slots:
    // Runs before every test function and every data row, so no record file carries over from one
    // case to the next.
    void init() { QDir(QStringLiteral("ZRRecord")).removeRecursively(); }

    void locationsFollowTheCurrentDirectory()
    {
        // The expected paths are built from the directory read now, so the helpers must return
        // absolute paths under it, not relative ones.
        const QString cwd = QDir::currentPath();
        QCOMPARE(DownloadRecords::queueFile(), cwd + "/ZRRecord/downloading.dat");
        QCOMPARE(DownloadRecords::finishedFile(), cwd + "/ZRRecord/downloaded.dat");
        QCOMPARE(DownloadRecords::downloadFolder(), cwd + "/ZRDownload");
    }

    void layoutsByteForByte()
    {
        // The name and the address hold non-ASCII text, and the checks below compare raw bytes, so
        // the records must store that text exactly as the source literals encode it.
        const QString url = QStringLiteral("http://127.0.0.1:8080/audio/12/第1集.mp3");
        QVERIFY(DownloadRecords::append(DownloadRecords::queueFile(),
                                        DownloadRecords::queueLine("12", QStringLiteral("第1集.mp3"), url)));
        QVERIFY(DownloadRecords::append(DownloadRecords::finishedFile(),
                                        DownloadRecords::finishedLine("12", QStringLiteral("第1集.mp3"),
                                                                      "/opt/a/ZRDownload/12/第1集.mp3", "5M", url)));
        // A queue line is id, file name, a fixed field, the address, a fixed status and a fixed
        // last field, ended by one line feed.
        QCOMPARE(TestFiles::bytesOf(DownloadRecords::queueFile()),
                 QByteArray("12,第1集.mp3,进度条,http://127.0.0.1:8080/audio/12/第1集.mp3,排队下载,checkbox\n"));
        // A finished line is id, file name, saved path, size text, status, and the address last.
        QCOMPARE(TestFiles::bytesOf(DownloadRecords::finishedFile()),
                 QByteArray("12,第1集.mp3,/opt/a/ZRDownload/12/第1集.mp3,5M,下载成功,"
                            "http://127.0.0.1:8080/audio/12/第1集.mp3\n"));
    }

    void appendContinuesAnUnendedLine()
    {
        // The file is left without a final line feed, so append continues that line: "a,b" plus
        // "c" gives "a,bc\n", not a new line.
        QVERIFY(TestFiles::put(DownloadRecords::queueFile(), "a,b"));
        QVERIFY(DownloadRecords::append(DownloadRecords::queueFile(), "c"));
        QCOMPARE(TestFiles::bytesOf(DownloadRecords::queueFile()), QByteArray("a,bc\n"));
    }

    void readLinesAcceptsBothEndings()
    {
        // CRLF, LF and a last line with no ending all read as the same bare lines.
        QVERIFY(TestFiles::put(DownloadRecords::queueFile(), "one\r\ntwo\nthree"));
        QCOMPARE(DownloadRecords::readLines(DownloadRecords::queueFile()), (QStringList{"one", "two", "three"}));
        // A file that does not exist reads as an empty list.
        QVERIFY(DownloadRecords::readLines(QStringLiteral("missing.dat")).isEmpty());
    }

    void sizeText_data()
    {
        // Sizes are whole mebibytes rounded down: 5767168 / 1048576 is 5.5 and shows as 5M, and
        // 1048575 shows as 0M.
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("just under 1 MiB") << qint64(1048575) << "0M";
        QTest::newRow("5 MiB") << qint64(5242880) << "5M";
        QTest::newRow("5.5 MiB") << qint64(5767168) << "5M";
        QTest::newRow("3 MiB") << qint64(3145728) << "3M";
        // 5 << 30 is 5368709120 bytes, past the range of 32-bit integers, so 5120M proves the
        // division is done in 64 bits.
        QTest::newRow("beyond 4 GiB") << (qint64(5) << 30) << "5120M";
    }
    void sizeText()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(DownloadRecords::sizeText(bytes), text);
    }

    // Row k of a table is line k of its file; deleting rows drops those lines and copies the
    // others unchanged, whatever their endings.
    void dropRows_data()
    {
        QTest::addColumn<QList<int>>("rows");
        QTest::addColumn<QByteArray>("left");
        QTest::newRow("first and third") << QList<int>{1, 3} << QByteArray("b,2\r\n");
        // Dropping the middle row joins "a,1\n" and "c,3" as they were; the last line keeps its
        // missing ending.
        QTest::newRow("second") << QList<int>{2} << QByteArray("a,1\nc,3");
        // An empty row list must leave the file byte for byte as it was.
        QTest::newRow("none") << QList<int>{} << QByteArray("a,1\nb,2\r\nc,3");
        QTest::newRow("all") << QList<int>{1, 2, 3} << QByteArray();
    }
    void dropRows()
    {
        QFETCH(QList<int>, rows);
        QFETCH(QByteArray, left);
        QVERIFY(TestFiles::put(DownloadRecords::finishedFile(), "a,1\nb,2\r\nc,3"));
        QVERIFY(DownloadRecords::dropRows(DownloadRecords::finishedFile(), rows));
        QCOMPARE(TestFiles::bytesOf(DownloadRecords::finishedFile()), left);
    }

    // Only the records whose address is the finished one go: scheme and host in any case,
    // path and query exactly. An address that merely contains it, or appears in another
    // field, stays; so does one whose path differs only in case.
    void dropUrlMatchesTheAddress()
    {
        // Record 1 differs only in scheme and host case, and record 4 is exact, so both go. Record
        // 2's path is longer, record 3's path differs in case, and the "2" line holds the address
        // only in its name field. Because record 4 was last, the result ends with record 3's line
        // feed.
        const QByteArray file = "1,a.mp3,进度条,HTTP://H/a.mp3,排队下载,checkbox\n"
                                "1,a.mp3x,进度条,http://h/a.mp3x,排队下载,checkbox\n"
                                "2,http://h/a.mp3,进度条,http://h/b.mp3,排队下载,checkbox\n"
                                "3,A.mp3,进度条,http://h/A.mp3,排队下载,checkbox\n"
                                "4,a.mp3,进度条,http://h/a.mp3,排队下载,checkbox";
        QVERIFY(TestFiles::put(DownloadRecords::queueFile(), file));
        QVERIFY(DownloadRecords::dropUrl(DownloadRecords::queueFile(), "http://h/a.mp3"));
        QCOMPARE(TestFiles::bytesOf(DownloadRecords::queueFile()),
                 QByteArray("1,a.mp3x,进度条,http://h/a.mp3x,排队下载,checkbox\n"
                            "2,http://h/a.mp3,进度条,http://h/b.mp3,排队下载,checkbox\n"
                            "3,A.mp3,进度条,http://h/A.mp3,排队下载,checkbox\n"));
    }

    void sameAddress_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("same");
        // Each row is also run through DownloadQueue::add below, so both sides must agree on every
        // case.
        QTest::newRow("identical") << "http://h/a.mp3" << "http://h/a.mp3" << true;
        QTest::newRow("scheme and host case") << "HTTP://Example.COM:80/a.mp3" << "http://example.com:80/a.mp3" << true;
        QTest::newRow("path case") << "http://h/A.mp3" << "http://h/a.mp3" << false;
        QTest::newRow("query case") << "http://h/a.mp3?p=A" << "http://h/a.mp3?p=a" << false;
        // The user name is compared exactly, unlike the host beside it.
        QTest::newRow("user name keeps case") << "http://U@h/a" << "http://u@H/a" << false;
        // With no path at all, the host still folds case and the query is compared as it stands.
        QTest::newRow("host only") << "http://H?x" << "http://h?x" << true;
        QTest::newRow("prefix") << "http://h/a.mp3" << "http://h/a.mp3x" << false;
    }
    void sameAddress()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, same);
        QCOMPARE(DownloadRecords::sameAddress(a, b), same);
        // The queue keeps one download per address by the same rule.
        DownloadQueue queue;
        QVERIFY(queue.add(a, new DownObject));
        auto *second = new DownObject;
        QCOMPARE(queue.add(b, second), !same);
        // A refused object was not taken by the queue, so the test frees it here.
        if (same)
            delete second;
        QCOMPARE(queue.size(), same ? 1 : 2);
    }

    // Fields are not quoted: an address with commas (in its query or its path) is read as
    // everything between the fixed fields, and its record is found and dropped; a file name
    // with commas written by an older version is read whole too.
    void commasInAddresses_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("query") << "http://h/a/1.mp3?part=1,2" << "1.mp3";
        QTest::newRow("path") << "http://h/a,b/1.mp3" << "1.mp3";
        QTest::newRow("file name") << "http://h/a/1,2.mp3" << "1,2.mp3";
        // The query holds text shaped like a size, a status and the fixed field, so the reader
        // must locate the address by the fixed fields around it, not by searching for those words.
        QTest::newRow("status words in the query") << "http://h/1.mp3?x=,3M,下载成功,进度条,y" << "1.mp3";
    }
    void commasInAddresses()
    {
        QFETCH(QString, url);
        QFETCH(QString, fileName);
        // A comma-free second record checks that the drop leaves its neighbour whole.
        const QString other = QStringLiteral("http://h/a/2.mp3?part=1");
        // The saved path has a comma of its own, in the folder part, so the finished reader must
        // cope with commas in two fields.
        const QString path = QStringLiteral("/opt/a,b/ZRDownload/7/") + fileName;
        // The target address is written first to each file, so first() of each read below is the
        // record under test.
        for (const QString &address : {url, other}) {
            QVERIFY(DownloadRecords::append(DownloadRecords::queueFile(),
                                            DownloadRecords::queueLine("7", DownloadRecords::fileNameOf(address), address)));
            QVERIFY(DownloadRecords::append(DownloadRecords::finishedFile(),
                                            DownloadRecords::finishedLine("7", DownloadRecords::fileNameOf(address),
                                                                          path, "3M", address)));
        }
        const QList<DownloadRecords::QueueRecord> queued = DownloadRecords::readQueue();
        QCOMPARE(queued.size(), 2);
        QCOMPARE(queued.first().url, url);
        QCOMPARE(queued.first().fileName, fileName);
        QCOMPARE(queued.first().id, QStringLiteral("7"));
        const QList<DownloadRecords::FinishedRecord> finished = DownloadRecords::readFinished();
        QCOMPARE(finished.size(), 2);
        QCOMPARE(finished.first().url, url);
        QCOMPARE(finished.first().path, path);
        QCOMPARE(finished.first().fileName, fileName);
        QCOMPARE(finished.first().size, QStringLiteral("3M"));

        for (const QString &file : {DownloadRecords::queueFile(), DownloadRecords::finishedFile()}) {
            QVERIFY(DownloadRecords::dropUrl(file, url));
            const QStringList left = DownloadRecords::readLines(file);
            QCOMPARE(left.size(), 1);
            // The finished line ends with the address, while the queue line has more fields after
            // it, hence the two alternatives.
            QVERIFY(left.first().endsWith(other) || left.first().contains(other + ","));
        }
    }

    // The saved file of a finished address, found by the address rule, only while it exists.
    void finishedPathOf()
    {
        // An absolute path under ZRDownload, which init does not clear, so the test removes it at
        // the end.
        const QString file = QDir::currentPath() + QStringLiteral("/ZRDownload/7/1.mp3");
        // The record is given in the finished file's field order; its query holds a comma.
        QVERIFY(DownloadRecords::appendFinished({"7", "1.mp3", file, "0M", "下载成功", "http://h/a/1.mp3?p=1,2"}));
        // A record that matches but whose file is not on disk yields an empty string.
        QCOMPARE(DownloadRecords::finishedPathOf("HTTP://H/a/1.mp3?p=1,2"), QString()); // not on disk
        QVERIFY(TestFiles::put(file, "x"));
        QCOMPARE(DownloadRecords::finishedPathOf("HTTP://H/a/1.mp3?p=1,2"), file);
        // The path differs in case, so it finds nothing even though the file now exists.
        QCOMPARE(DownloadRecords::finishedPathOf("http://h/A/1.mp3?p=1,2"), QString());
        QDir(QStringLiteral("ZRDownload")).removeRecursively();
    }

    // A record whose fields would not read back as written is not written at all: a line
    // break in a book id would split it in two lines, and a later delete by row would
    // remove the wrong lines.
    void unreadableRecordsAreRefused_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<bool>("queueable");
        QTest::newRow("line feed in the id") << "1\n2" << "a.mp3" << false;
        QTest::newRow("carriage return in the id") << "1\r2" << "a.mp3" << false;
        QTest::newRow("comma in the id") << "1,2" << "a.mp3" << false;
        QTest::newRow("line feed in the name") << "1" << "a\n.mp3" << false;
        // A comma in the name is accepted by the queue but refused for the finished file, whose
        // other fields must stay separable.
        QTest::newRow("comma in the name") << "1" << "a,b.mp3" << true;
    }
    void unreadableRecordsAreRefused()
    {
        QFETCH(QString, id);
        QFETCH(QString, fileName);
        QFETCH(bool, queueable);
        const QString url = QStringLiteral("http://h/x/a.mp3");
        // Every row breaks the name rule in at least one field.
        QVERIFY(!DownloadRecords::isPlainName(id) || !DownloadRecords::isPlainName(fileName));
        QCOMPARE(DownloadRecords::appendQueue({id, fileName, url}), queueable);
        QVERIFY(!DownloadRecords::appendFinished({id, fileName, "/d/" + fileName, "1M", "下载成功", url}));
        // A refused finished record creates no file at all, not even an empty one.
        QVERIFY(!QFile::exists(DownloadRecords::finishedFile()));
        if (!queueable) {
            QVERIFY(!QFile::exists(DownloadRecords::queueFile()));
            return;
        }
        const QList<DownloadRecords::QueueRecord> read = DownloadRecords::readQueue();
        QCOMPARE(read.size(), 1);
        QCOMPARE(read.first().fileName, fileName);
        QCOMPARE(read.first().url, url);
    }

    // An append that does not reach the disk says so.
    void appendToAFullDevice()
    {
        // Writes to /dev/full fail with no space left; the case is skipped where the device does
        // not exist.
        if (!QFileInfo(QStringLiteral("/dev/full")).exists())
            QSKIP("no /dev/full here");
        QVERIFY(QDir().mkpath(DownloadRecords::recordFolder()));
        // The finished file becomes a link to the device, so appended bytes cannot reach a disk.
        QVERIFY(QFile::link(QStringLiteral("/dev/full"), DownloadRecords::finishedFile()));
        QVERIFY(!DownloadRecords::append(DownloadRecords::finishedFile(), "1,a.mp3,/d/a.mp3,0M,下载成功,http://h/a"));
        QVERIFY(!DownloadRecords::appendFinished({"1", "a.mp3", "/d/a.mp3", "0M", "下载成功", "http://h/a.mp3"}));
        // Removes the link only, not the device.
        QFile::remove(DownloadRecords::finishedFile());
    }

    // A rewrite that fails half-way (here: the process may not write files beyond 64 KiB)
    // leaves the old file whole; a rewrite in place would have cut it.
    void failedRewriteLeavesTheOldFile()
    {
        QByteArray file;
        // Grows past 200000 bytes, well over the 64 KiB limit set below, so rewriting the whole
        // file must hit the limit.
        for (int i = 0; file.size() < 200000; ++i)
            file += QByteArray::number(i) + ",a.mp3,进度条,http://h/" + QByteArray::number(i) + ".mp3,排队下载,checkbox\n";
        QVERIFY(TestFiles::put(DownloadRecords::queueFile(), file));
        rlimit saved{};
        QVERIFY(getrlimit(RLIMIT_FSIZE, &saved) == 0);
        // Passing RLIMIT_FSIZE raises SIGXFSZ, which ends the process by default; ignored, the
        // write fails with EFBIG instead.
        const auto previous = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        small.rlim_cur = 64 * 1024;
        QVERIFY(setrlimit(RLIMIT_FSIZE, &small) == 0);
        const bool dropped = DownloadRecords::dropUrl(DownloadRecords::queueFile(), "http://h/0.mp3");
        const bool droppedRows = DownloadRecords::dropRows(DownloadRecords::queueFile(), {2});
        // The limit and the handler are restored before any check, because a failing QVERIFY
        // returns from the function at once.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previous);
        QVERIFY(!dropped);
        QVERIFY(!droppedRows);
        QVERIFY(TestFiles::bytesOf(DownloadRecords::queueFile()) == file);
        // Hidden files are listed too, so no leftover temporary copy of the rewrite may remain
        // beside the original.
        QCOMPARE(QDir(DownloadRecords::recordFolder()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"downloading.dat"});
    }

    void missingFileIsNotCreatedByADrop()
    {
        // Neither file exists here: both drops report failure and create nothing.
        QVERIFY(!DownloadRecords::dropRows(DownloadRecords::finishedFile(), {1}));
        QVERIFY(!DownloadRecords::dropUrl(DownloadRecords::queueFile(), "http://h/a.mp3"));
        QVERIFY(!QFile::exists(DownloadRecords::finishedFile()));
        QVERIFY(!QFile::exists(DownloadRecords::queueFile()));
    }

    void removeFile()
    {
        QVERIFY(TestFiles::put(DownloadRecords::queueFile(), "x\n"));
        DownloadRecords::removeFile(DownloadRecords::queueFile());
        QVERIFY(!QFile::exists(DownloadRecords::queueFile()));
        // Removing an already missing file must simply return.
        DownloadRecords::removeFile(DownloadRecords::queueFile()); // missing: nothing happens
    }

    void chapterName_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("name");
        // The name is the last path segment without its last extension.
        QTest::newRow("with extension") << "http://h/a/第2集.mp3" << QStringLiteral("第2集");
        // Only the final dot starts the extension, so "x.y.mp3" keeps "x.y".
        QTest::newRow("two dots") << "http://h/a/x.y.mp3" << "x.y";
        QTest::newRow("no extension") << "http://h/a/clip" << "clip";
        // The path is "/" with an empty last segment; the dot in the host is not read as an
        // extension.
        QTest::newRow("dot only in the host") << "http://h.example/" << "";
    }
    void chapterName()
    {
        QFETCH(QString, url);
        QFETCH(QString, name);
        QCOMPARE(DownloadRecords::chapterName(url), name);
    }

    void plainNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("plain");
        QTest::newRow("id") << "12" << true;
        QTest::newRow("file") << "第1集.mp3" << true;
        // Dots inside a name are allowed; only "." and ".." as whole names are refused.
        QTest::newRow("dots inside") << "a..b" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("dot") << "." << false;
        QTest::newRow("dot dot") << ".." << false;
        QTest::newRow("slash") << "../etc" << false;
        QTest::newRow("absolute") << "/tmp" << false;
        // Backslashes count as separators too, not only slashes.
        QTest::newRow("backslash") << "..\\x" << false;
        QTest::newRow("line feed") << "12\n13" << false;
        QTest::newRow("carriage return") << "12\r" << false;
        // Commas are refused because the fields are not quoted.
        QTest::newRow("comma") << "a,b.mp3" << false;
    }
    void plainNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, plain);
        QCOMPARE(DownloadRecords::isPlainName(name), plain);
    }
};

QTEST_GUILESS_MAIN(TestDownloadRecords)
#include "tst_downloadrecords.moc"
