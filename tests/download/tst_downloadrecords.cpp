#include "DownloadRecords.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QtTest>

// The record files: layouts, reading, dropping by URL and by row, and the name rules.
class TestDownloadRecords : public QObject
{
    Q_OBJECT


private slots:
    void init() { QDir(QStringLiteral("ZRRecord")).removeRecursively(); }

    void locationsFollowTheCurrentDirectory()
    {
        const QString cwd = QDir::currentPath();
        QCOMPARE(DownloadRecords::queueFile(), cwd + "/ZRRecord/downloading.dat");
        QCOMPARE(DownloadRecords::finishedFile(), cwd + "/ZRRecord/downloaded.dat");
        QCOMPARE(DownloadRecords::downloadFolder(), cwd + "/ZRDownload");
    }

    void layoutsByteForByte()
    {
        const QString url = QStringLiteral("http://127.0.0.1:8080/audio/12/第1集.mp3");
        QVERIFY(DownloadRecords::append(DownloadRecords::queueFile(),
                                        DownloadRecords::queueLine("12", QStringLiteral("第1集.mp3"), url)));
        QVERIFY(DownloadRecords::append(DownloadRecords::finishedFile(),
                                        DownloadRecords::finishedLine("12", QStringLiteral("第1集.mp3"),
                                                                      "/opt/a/ZRDownload/12/第1集.mp3", "5M", url)));
        QCOMPARE(TestFiles::bytesOf(DownloadRecords::queueFile()),
                 QByteArray("12,第1集.mp3,进度条,http://127.0.0.1:8080/audio/12/第1集.mp3,排队下载,checkbox\n"));
        QCOMPARE(TestFiles::bytesOf(DownloadRecords::finishedFile()),
                 QByteArray("12,第1集.mp3,/opt/a/ZRDownload/12/第1集.mp3,5M,下载成功,"
                            "http://127.0.0.1:8080/audio/12/第1集.mp3\n"));
    }

    void appendContinuesAnUnendedLine()
    {
        QVERIFY(TestFiles::put(DownloadRecords::queueFile(), "a,b"));
        QVERIFY(DownloadRecords::append(DownloadRecords::queueFile(), "c"));
        QCOMPARE(TestFiles::bytesOf(DownloadRecords::queueFile()), QByteArray("a,bc\n"));
    }

    void readLinesAcceptsBothEndings()
    {
        QVERIFY(TestFiles::put(DownloadRecords::queueFile(), "one\r\ntwo\nthree"));
        QCOMPARE(DownloadRecords::readLines(DownloadRecords::queueFile()), (QStringList{"one", "two", "three"}));
        QVERIFY(DownloadRecords::readLines(QStringLiteral("missing.dat")).isEmpty());
    }

    void sizeText_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("just under 1 MiB") << qint64(1048575) << "0M";
        QTest::newRow("5 MiB") << qint64(5242880) << "5M";
        QTest::newRow("5.5 MiB") << qint64(5767168) << "5M";
        QTest::newRow("3 MiB") << qint64(3145728) << "3M";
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
        QTest::newRow("second") << QList<int>{2} << QByteArray("a,1\nc,3");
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

    // Only the lines whose URL field equals the finished address go; an address that merely
    // contains it, or appears in another field, stays.
    void dropUrlMatchesTheUrlField()
    {
        const QByteArray file = "1,a.mp3,进度条,http://h/A.mp3,排队下载,checkbox\n"
                                "1,a.mp3x,进度条,http://h/a.mp3x,排队下载,checkbox\n"
                                "2,http://h/a.mp3,进度条,http://h/b.mp3,排队下载,checkbox\n"
                                "3,a.mp3,进度条,HTTP://H/A.MP3,排队下载,checkbox";
        QVERIFY(TestFiles::put(DownloadRecords::queueFile(), file));
        QVERIFY(DownloadRecords::dropUrl(DownloadRecords::queueFile(), "http://h/a.mp3"));
        QCOMPARE(TestFiles::bytesOf(DownloadRecords::queueFile()),
                 QByteArray("1,a.mp3x,进度条,http://h/a.mp3x,排队下载,checkbox\n"
                            "2,http://h/a.mp3,进度条,http://h/b.mp3,排队下载,checkbox\n"));
    }

    void missingFileIsNotCreatedByADrop()
    {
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
        DownloadRecords::removeFile(DownloadRecords::queueFile()); // missing: nothing happens
    }

    void chapterName_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("name");
        QTest::newRow("with extension") << "http://h/a/第2集.mp3" << QStringLiteral("第2集");
        QTest::newRow("two dots") << "http://h/a/x.y.mp3" << "x.y";
        QTest::newRow("no extension") << "http://h/a/clip" << "clip";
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
        QTest::newRow("dots inside") << "a..b" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("dot") << "." << false;
        QTest::newRow("dot dot") << ".." << false;
        QTest::newRow("slash") << "../etc" << false;
        QTest::newRow("absolute") << "/tmp" << false;
        QTest::newRow("backslash") << "..\\x" << false;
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
