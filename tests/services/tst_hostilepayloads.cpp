#include "BookEntity.h"
#include "BoundedXml.h"
#include "CataloguePayloads.h"
#include "HistoryFile.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Payloads built to be slow: the readers refuse them at once (like a document that does
// not parse) and still read every real-sized payload. Runs with a core application only,
// as the readers must work without a GUI.
namespace {

QByteArray nested(int depth)
{
    return QByteArray("<a>").repeated(depth) + QByteArray("</a>").repeated(depth);
}

// One start tag with that many attributes; `quote` puts a ">" into every value, which a
// start tag may legally hold.
QByteArray manyAttributes(int count, const QByteArray &value = "1")
{
    QByteArray tag = "<book";
    for (int i = 0; i < count; ++i)
        tag += " a" + QByteArray::number(i) + "=\"" + value + "\"";
    return tag + "/>";
}

QByteArray album(const QByteArray &extra, int chapters = 3)
{
    QByteArray path;
    for (int i = 0; i < chapters; ++i)
        path += "第" + QByteArray::number(i) + "回,./m/" + QByteArray::number(i) + ".mp3?a=1&amp;b=2\n";
    return "<NewDataSet><album><id>7</id><title>书</title><path>" + path + "</path>" + extra +
           "</album></NewDataSet>";
}

} // namespace

class TestHostilePayloads : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void hostileXml_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("real album") << album("<intro>x=1, y=2 &lt;b&gt;</intro>") << true;
        QTest::newRow("album of 3000 chapters") << album({}, 3000) << true;
        QTest::newRow("attributes within limits") << album(manyAttributes(64)) << true;
        QTest::newRow("280 KB of nesting") << album(nested(40000)) << false;
        QTest::newRow("nesting just too deep") << album(nested(63)) << false;
        QTest::newRow("a megabyte of attributes") << album(manyAttributes(80000)) << false;
        QTest::newRow("attributes hiding behind >") << album(manyAttributes(80000, "&gt;>")) << false;
        QTest::newRow("one attribute too many") << album(manyAttributes(65)) << false;
    }

    // The catalogue readers and the history file reader share the pre-scan; a refused
    // document reads like one that does not parse, and quickly.
    void hostileXml()
    {
        QFETCH(QByteArray, xml);
        QFETCH(bool, accepted);
        QElapsedTimer timer;
        timer.start();

        BookEntity book;
        QCOMPARE(readAlbum(QString::fromUtf8(xml), &book), accepted);
        QCOMPARE(book.id, accepted ? QStringLiteral("7") : QString());
        QList<BookRecord> books;
        QCOMPARE(readBookList(QString::fromUtf8(xml), &books), accepted);

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("history"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<?xml version=\"1.0\"?>\n<library><book title=\"t\" bookid=\"1\">" + xml + "</book></library>");
        file.close();
        HistoryFile::Contents contents;
        QCOMPARE(HistoryFile::load(path, &contents), accepted);
        QCOMPARE(contents.books.size(), accepted ? 1 : 0);

        QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
    }

    void oversizedDocumentIsRefused()
    {
        BoundedXml::Limits small;
        small.maxChars = 100;
        QVERIFY(BoundedXml::acceptable(QByteArray("<r>") + QByteArray(90, 'x') + "</r>", small));
        QVERIFY(!BoundedXml::acceptable(QByteArray("<r>") + QByteArray(100, 'x') + "</r>", small));
        QVERIFY(!BoundedXml::acceptable(QString(QStringLiteral("<r>") + QString(100, QLatin1Char('x')) + "</r>"), small));
    }

    // A hundred thousand bought books are merged in linear time, first occurrence kept.
    void boughtIdsAreMergedLinearly()
    {
        QList<BoughtBook> books;
        for (int i = 0; i < 100000; ++i)
            books.append({QString::number(i % 99000), {}, {}, {}});
        QStringList ids{QStringLiteral("5"), QStringLiteral("old")};
        QElapsedTimer timer;
        timer.start();
        addBoughtIds(&ids, books);
        QVERIFY2(timer.elapsed() < 3000, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(ids.size(), 99001);
        QCOMPARE(ids.mid(0, 4), (QStringList{"5", "old", "0", "1"}));
        QCOMPARE(ids.last(), QStringLiteral("98999"));
    }

    // Without a GUI application a book simply has no default cover.
    void bookWithoutGuiApplication()
    {
        const BookEntity book;
        QVERIFY(book.cover.isNull());
    }
};

QTEST_GUILESS_MAIN(TestHostilePayloads)
#include "tst_hostilepayloads.moc"
