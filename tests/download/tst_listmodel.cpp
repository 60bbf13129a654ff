/*
 * Exercises CListModel, a one-column list model over three containers that the test owns and
 * passes in with attach: the book items, a map from cover path to row, and a map from row to cover
 * picture. Every test runs the model under QAbstractItemModelTester, which checks its signals and
 * answers as rows change, and init empties the containers first. The checks cover display text and
 * cover pictures, removeRows keeping the list and both maps aligned when ranges run past either
 * end, tick repainting every row, and clearItems emptying everything.
 */
#include "CListModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

class TestListModel : public QObject
{
    Q_OBJECT

    QList<BookListItem> items;
    QMap<QString, int> paths;
    // Keyed by row, so removing rows must also shift the keys of every row below.
    QMap<int, QPixmap> covers;

    // A solid 4x4 picture whose top-left pixel shows which book it belongs to.
    QPixmap pixmap(Qt::GlobalColor colour)
    {
        QPixmap p(4, 4);
        p.fill(colour);
        return p;
    }

private slots:
    void init()
    {
        items.clear();
        paths.clear();
        covers.clear();
    }

    void showsTheOwnersBooks()
    {
        CListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.attach(&items, &paths, &covers);
        QCOMPARE(model.rowCount(), 0);
        // The first append returns row 0. The display text joins the title and the fourth field
        // with a dash: "T-9".
        QCOMPARE(model.appendItem({QStringLiteral("T"), QStringLiteral("7"), QStringLiteral("./c.png"), QStringLiteral("9")},
                                  QStringLiteral("/c.png"), pixmap(Qt::red)),
                 0);
        // With an empty fourth field the text ends in a bare dash, and a null picture stays null.
        model.appendItem({QStringLiteral("无封面"), QStringLiteral("8"), QString(), QStringLiteral("")}, QString(), QPixmap());
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.columnCount(), 1);
        QCOMPARE(model.rowCount(model.index(0)), 0);
        QCOMPARE(model.data(model.index(0)).toString(), QStringLiteral("T-9"));
        QCOMPARE(model.data(model.index(1)).toString(), QStringLiteral("无封面-"));
        QCOMPARE(model.data(model.index(0), Qt::DecorationRole).value<QPixmap>().toImage().pixelColor(0, 0),
                 QColor(Qt::red));
        QVERIFY(model.data(model.index(1), Qt::DecorationRole).value<QPixmap>().isNull());
        QVERIFY(!model.data(model.index(0), Qt::ToolTipRole).isValid());
        QVERIFY(!model.data(QModelIndex()).isValid());
        QVERIFY(!model.headerData(0, Qt::Horizontal).isValid());
        QVERIFY(model.flags(model.index(0)) & Qt::ItemIsSelectable);
        // Only the non-empty cover path is recorded.
        QCOMPARE(paths, (QMap<QString, int>{{QStringLiteral("/c.png"), 0}}));
    }

    void removeRowsKeepsListAndMapsTogether_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("removed");
        QTest::addColumn<QString>("left"); // ids left, in order
        QTest::newRow("middle") << 1 << 2 << true << QStringLiteral("0 3");
        // The range -2..0 overlaps only row 0, so ids 1 2 3 are left.
        QTest::newRow("from before the start") << -2 << 3 << true << QStringLiteral("1 2 3");
        // The range 3..7 overlaps only row 3.
        QTest::newRow("past the end") << 3 << 5 << true << QStringLiteral("0 1 2");
        QTest::newRow("all") << 0 << 4 << true << QString();
        // A count of 0, or a start equal to the row count, removes nothing and returns false.
        QTest::newRow("empty range") << 2 << 0 << false << QStringLiteral("0 1 2 3");
        QTest::newRow("beyond the rows") << 4 << 2 << false << QStringLiteral("0 1 2 3");
    }

    void removeRowsKeepsListAndMapsTogether()
    {
        QFETCH(int, row);
        QFETCH(int, count);
        QFETCH(bool, removed);
        QFETCH(QString, left);
        CListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.attach(&items, &paths, &covers);
        const Qt::GlobalColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
        for (int i = 0; i < 4; ++i)
            model.appendItem({QStringLiteral("t"), QString::number(i), QString(), QStringLiteral("1")},
                             QStringLiteral("/%1.png").arg(i), pixmap(colours[i]));
        QCOMPARE(model.removeRows(row, count), removed);
        QStringList ids;
        for (int r = 0; r < model.rowCount(); ++r) {
            const QString id = items.at(r).id;
            ids << id;
            // The row's picture and path entry still belong to the same book.
            QCOMPARE(model.data(model.index(r), Qt::DecorationRole).value<QPixmap>().toImage().pixelColor(0, 0),
                     QColor(colours[id.toInt()]));
            // The default of -1 makes a missing path entry fail the comparison.
            QCOMPARE(paths.value(QStringLiteral("/%1.png").arg(id), -1), r);
        }
        QCOMPARE(ids.join(QLatin1Char(' ')), left);
        // Both maps shrink in step with the list.
        QCOMPARE(paths.size(), items.size());
        QCOMPARE(covers.size(), items.size());
    }

    void clearAndTick()
    {
        CListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.attach(&items, &paths, &covers);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        model.tick();
        // With no rows, tick emits no dataChanged at all.
        QCOMPARE(changed.count(), 0); // no rows: nothing to repaint
        for (int i = 0; i < 3; ++i)
            model.appendItem({QStringLiteral("t"), QString::number(i), QString(), QStringLiteral("1")},
                             QStringLiteral("/%1.png").arg(i), QPixmap());
        model.tick();
        // With three rows, tick emits one dataChanged that covers rows 0 to 2.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 0);
        QCOMPARE(changed.at(0).at(1).toModelIndex().row(), 2);
        model.clearItems();
        QCOMPARE(model.rowCount(), 0);
        // clearItems empties the path and cover maps along with the rows.
        QVERIFY(paths.isEmpty() && covers.isEmpty());
    }
};

QTEST_MAIN(TestListModel)
#include "tst_listmodel.moc"
