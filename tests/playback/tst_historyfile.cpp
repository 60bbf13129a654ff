/*
 * Tests HistoryFile writing, reading and saving the listening history as XML, and HistoryWriter's
 * queued writes. sample() builds books whose titles and addresses hold XML-special characters and
 * CJK text, so escaping is part of each round trip, and it can add a current position. Files are
 * made relative to the working directory. On Unix, a file size limit from setrlimit makes one save
 * fail part-way.
 */
#include "HistoryFile.h"
#include "HistoryWriter.h"
#include "TestAudio.h"

#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif

class TestHistoryFile : public QObject
{
    Q_OBJECT
private slots:
    void writesTheDocumentLayout();
    void roundTrip_data();
    void roundTrip();
    void readerToleratesOrderAndNoise();
    void bookPlacesAndMarksAreAttributesOnly();
    void unreadableFileGivesNothing_data();
    void unreadableFileGivesNothing();
    void interruptedSaveKeepsPreviousFile();
    void writerKeepsOrderAndFinishes();

private:
    static HistoryFile::Contents sample(int books, int chapters, bool playing);
};

HistoryFile::Contents TestHistoryFile::sample(int books, int chapters, bool playing)
{
    HistoryFile::Contents c;
    for (int b = 0; b < books; ++b) {
        // The title holds &, quotes and angle brackets so escaping is checked, and the book id is
        // 1000 plus the book's position.
        HistoryFile::Book book{QStringLiteral("书名 %1 & \"引号\" <x>").arg(b), QString::number(1000 + b), {}};
        for (int i = 0; i < chapters; ++i)
            book.chapters.append({QStringLiteral("第%1集").arg(i + 1),
                                  QStringLiteral("http://127.0.0.1:9/%1/%2.mp3?a=1&b=2").arg(b).arg(i)});
        c.books.append(book);
    }
    if (playing)
        c.current = {QStringLiteral("第2集"), QStringLiteral("http://127.0.0.1:9/0/1.mp3?a=1&b=2"), 100};
    return c;
}

void TestHistoryFile::writesTheDocumentLayout()
{
    HistoryFile::Contents c;
    c.books.append({QStringLiteral("甲"), QStringLiteral("7"), {{QStringLiteral("一"), QStringLiteral("http://h/1.mp3")}}});
    c.books.append({QStringLiteral("乙"), QStringLiteral("9"),
                    {{QStringLiteral("二"), QStringLiteral("./2.mp3")}, {QStringLiteral("三"), QStringLiteral("./3.mp3")}}});
    c.current = {QStringLiteral("三"), QStringLiteral("./3.mp3"), 42};
    // The book id is the book's position, while the chapter index counts across all books (0 in
    // the first book, then 1 and 2 in the second). Indentation is four spaces per level, and
    // curr_play comes after the books.
    const QByteArray expected = QStringLiteral(
        "<?xml version=\"1.0\"?>\n"
        "<library>\n"
        "    <book id=\"0\" title=\"甲\" bookid=\"7\">\n"
        "        <name namevalue=\"一\" urlvalue=\"http://h/1.mp3\" index=\"0\"/>\n"
        "    </book>\n"
        "    <book id=\"1\" title=\"乙\" bookid=\"9\">\n"
        "        <name namevalue=\"二\" urlvalue=\"./2.mp3\" index=\"1\"/>\n"
        "        <name namevalue=\"三\" urlvalue=\"./3.mp3\" index=\"2\"/>\n"
        "    </book>\n"
        "    <curr_play curr_name=\"三\" curr_url=\"./3.mp3\" sec=\"42\"/>\n"
        "</library>\n").toUtf8();
    QCOMPARE(HistoryFile::serialize(c), expected);

    // No books: an empty library and no position, even when one was given.
    HistoryFile::Contents empty;
    empty.current = c.current;
    // With no books the library element closes itself and curr_play is left out.
    QCOMPARE(HistoryFile::serialize(empty), QByteArray("<?xml version=\"1.0\"?>\n<library/>\n"));
}

void TestHistoryFile::roundTrip_data()
{
    QTest::addColumn<int>("books");
    QTest::addColumn<int>("chapters");
    QTest::addColumn<bool>("playing");
    QTest::newRow("empty") << 0 << 0 << false;
    QTest::newRow("playing") << 3 << 4 << true;
    QTest::newRow("not playing") << 2 << 2 << false;
    // A position is still kept here, because one book exists even though it has no chapters.
    QTest::newRow("book without chapters") << 1 << 0 << true;
}

void TestHistoryFile::roundTrip()
{
    QFETCH(int, books);
    QFETCH(int, chapters);
    QFETCH(bool, playing);
    const HistoryFile::Contents written = sample(books, chapters, playing);
    QVERIFY(HistoryFile::save(HistoryFile::defaultPath(), written)); // creates ZRRecord
    HistoryFile::Contents read;
    QVERIFY(HistoryFile::load(HistoryFile::defaultPath(), &read));
    QCOMPARE(read.books.size(), written.books.size());
    for (int b = 0; b < books; ++b) {
        QCOMPARE(read.books[b].title, written.books[b].title);
        QCOMPARE(read.books[b].bookId, written.books[b].bookId);
        QCOMPARE(read.books[b].chapters.size(), chapters);
        for (int i = 0; i < chapters; ++i) {
            QCOMPARE(read.books[b].chapters[i].name, written.books[b].chapters[i].name);
            QCOMPARE(read.books[b].chapters[i].url, written.books[b].chapters[i].url);
        }
    }
    // The position comes back only when it was written and at least one book exists, so the
    // "empty" row reads none.
    QCOMPARE(read.current.isSet(), playing && books > 0);
    if (read.current.isSet()) {
        QCOMPARE(read.current.name, written.current.name);
        QCOMPARE(read.current.url, written.current.url);
        QCOMPARE(read.current.second, 100);
    }
}

void TestHistoryFile::readerToleratesOrderAndNoise()
{
    QFile file(QStringLiteral("h.xml"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The noise is a comment, stray text, a curr_play before the book, id and index values that
    // match no position, and a second that is not a number.
    file.write("<?xml version=\"1.0\"?>\n<!-- note --><library>text"
               "<curr_play curr_name=\"a\" curr_url=\"u1\" sec=\"5\"/>"
               "<book id=\"9\" title=\"T\" bookid=\"3\"><name namevalue=\"c\" urlvalue=\"u2\" index=\"77\"/></book>"
               "<curr_play curr_name=\"c\" curr_url=\"u2\" sec=\"x\"/></library>");
    file.close();
    HistoryFile::Contents read;
    QVERIFY(HistoryFile::load(file.fileName(), &read));
    // The odd id and index attributes still give one book with one chapter.
    QCOMPARE(read.books.size(), 1);
    QCOMPARE(read.books[0].chapters.size(), 1);
    QCOMPARE(read.books[0].chapters[0].url, QStringLiteral("u2"));
    QCOMPARE(read.current.url, QStringLiteral("u2")); // the last one counts
    // A second that is not a number reads as 0.
    QCOMPARE(read.current.second, 0);
}

void TestHistoryFile::bookPlacesAndMarksAreAttributesOnly()
{
    // Two books, each left at its own chapter and second, one chapter heard to its end.
    HistoryFile::Contents plain = sample(2, 3, true);
    HistoryFile::Contents marked = plain;
    marked.books[0].lastUrl = marked.books[0].chapters[2].url;
    marked.books[0].lastSecond = 754;
    marked.books[0].chapters[0].listened = true;
    marked.books[1].lastUrl = marked.books[1].chapters[0].url;
    marked.books[1].lastSecond = 9;
    const QByteArray bytes = HistoryFile::serialize(marked);

    // Only attributes were added: without them the document is the one written before,
    // so a reader that does not know them sees the same books, chapters and position.
    QString stripped = QString::fromUtf8(bytes);
    // Removing the three new attributes, each with its leading space, must leave exactly the plain
    // document.
    stripped.remove(QRegularExpression(QStringLiteral(" (last_url|last_sec|listened)=\"[^\"]*\"")));
    QCOMPARE(stripped.toUtf8(), HistoryFile::serialize(plain));

    QVERIFY(HistoryFile::saveBytes(QStringLiteral("places.xml"), bytes));
    HistoryFile::Contents read;
    QVERIFY(HistoryFile::load(QStringLiteral("places.xml"), &read));
    QCOMPARE(read.books.size(), 2);
    QCOMPARE(read.books[0].lastUrl, marked.books[0].lastUrl);
    QCOMPARE(read.books[0].lastSecond, 754);
    QCOMPARE(read.books[1].lastUrl, marked.books[1].lastUrl);
    QCOMPARE(read.books[1].lastSecond, 9);
    QVERIFY(read.books[0].chapters[0].listened);
    QVERIFY(!read.books[0].chapters[1].listened);
    QVERIFY(!read.books[1].chapters[0].listened);
    QCOMPARE(read.current.url, marked.current.url);

    // A file of today without the attributes: no places, no marks.
    QVERIFY(HistoryFile::saveBytes(QStringLiteral("places.xml"), HistoryFile::serialize(plain)));
    QVERIFY(HistoryFile::load(QStringLiteral("places.xml"), &read));
    for (const HistoryFile::Book &book : std::as_const(read.books)) {
        QVERIFY(book.lastUrl.isEmpty());
        QCOMPARE(book.lastSecond, 0);
        for (const HistoryFile::Chapter &chapter : book.chapters)
            QVERIFY(!chapter.listened);
    }
}

void TestHistoryFile::unreadableFileGivesNothing_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray whole = HistoryFile::serialize(sample(2, 3, true));
    // Cutting at half the length ends the document in the middle.
    QTest::newRow("truncated") << whole.left(whole.size() / 2);
    QTest::newRow("garbage") << QByteArray("\x01\x02 not xml at all <<<");
    QTest::newRow("empty") << QByteArray();
}

void TestHistoryFile::unreadableFileGivesNothing()
{
    QFETCH(QByteArray, bytes);
    QFile file(QStringLiteral("bad.xml"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    HistoryFile::Contents read;
    // A book put in beforehand must be gone, so a failed load leaves empty contents.
    read.books.append(HistoryFile::Book());
    QVERIFY(!HistoryFile::load(file.fileName(), &read));
    QVERIFY(read.books.isEmpty());
    QVERIFY(!read.current.isSet());
    // A missing file is also a failure.
    QVERIFY(!HistoryFile::load(QStringLiteral("no/such/file"), &read));
}

void TestHistoryFile::interruptedSaveKeepsPreviousFile()
{
#ifdef Q_OS_UNIX
    const QString path = QStringLiteral("ZRRecord/history");
    const HistoryFile::Contents small = sample(1, 2, true);
    QVERIFY(HistoryFile::save(path, small));
    const QByteArray before = TestAudio::readAll(path);

    // A file size limit makes the big write fail part-way, as a full disk does.
    const HistoryFile::Contents big = sample(100, 100, true);
    QVERIFY(HistoryFile::serialize(big).size() > 64 * 1024);
    // With SIGXFSZ ignored, writing past the limit makes the write fail instead of ending the
    // process.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit limited = saved;
    // The 16 KiB limit is well under the more than 64 KiB the big sample needs.
    limited.rlim_cur = 16 * 1024;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const bool ok = HistoryFile::save(path, big);
    // The limit is lifted right after the save, before any check that could end the test early.
    setrlimit(RLIMIT_FSIZE, &saved);
    QVERIFY(!ok);
    QCOMPARE(TestAudio::readAll(path), before);
    // Only "history" remains in the folder, so the failed save leaves no extra file behind.
    QCOMPARE(QDir(QStringLiteral("ZRRecord")).entryList(QDir::Files), QStringList{QStringLiteral("history")});

    // Without the limit the same save goes through.
    QVERIFY(HistoryFile::save(path, big));
    HistoryFile::Contents read;
    QVERIFY(HistoryFile::load(path, &read));
    QCOMPARE(read.books.size(), 100);
#else
    QSKIP("needs a file size limit");
#endif
}

void TestHistoryFile::writerKeepsOrderAndFinishes()
{
    const QString path = QStringLiteral("ZRRecord/w");
    {
        HistoryWriter writer;
        // Two hundred writes are queued before writeNow. The file must then hold "last", so no
        // queued write lands after it.
        for (int i = 0; i < 200; ++i)
            writer.post(path, QByteArray::number(i));
        QVERIFY(writer.writeNow(path, "last"));
        QCOMPARE(TestAudio::readAll(path), QByteArray("last"));
        // ZRRecord/w is a file, so no path below it can be created and writeNow reports false.
        QVERIFY(!writer.writeNow(QStringLiteral("ZRRecord/w/cannot"), "x")); // "w" is a file
        writer.post(path, HistoryFile::serialize(sample(50, 50, true)));
    } // the destructor finishes what was posted
    HistoryFile::Contents read;
    QVERIFY(HistoryFile::load(path, &read));
    // Fifty books show that the big posted document was written in full by the time the writer was
    // destroyed.
    QCOMPARE(read.books.size(), 50);
}

QTEST_GUILESS_MAIN(TestHistoryFile)
#include "tst_historyfile.moc"
