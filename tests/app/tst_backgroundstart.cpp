#include "BackgroundStart.h"

#include <QTest>
#include <memory>

// Work handed in by the panels: at once normally; held back until released, then in order,
// without the work of objects gone meanwhile.
class TestBackgroundStart : public QObject
{
    Q_OBJECT

private slots:
    void runsAtOnceUnlessHeldBack()
    {
        QObject context;
        QStringList ran;
        BackgroundStart::run(&context, [&] { ran << "now"; });
        QCOMPARE(ran, QStringList{"now"});

        BackgroundStart::holdBack();
        auto gone = std::make_unique<QObject>();
        BackgroundStart::run(&context, [&] {
            ran << "first";
            BackgroundStart::run(&context, [&] { ran << "queued by the first"; });
        });
        BackgroundStart::run(gone.get(), [&] { ran << "gone"; });
        BackgroundStart::run(&context, [&] { ran << "second"; });
        gone.reset();
        BackgroundStart::release();
        BackgroundStart::run(&context, [&] { ran << "after release"; });
        QCOMPARE(ran, QStringList{"now"}); // nothing before the event loop runs
        QTRY_COMPARE(ran, (QStringList{"now", "first", "second", "after release", "queued by the first"}));
        QVERIFY(!BackgroundStart::heldBack());

        BackgroundStart::run(&context, [&] { ran << "later"; });
        QCOMPARE(ran.last(), QStringLiteral("later"));
    }
};

QTEST_GUILESS_MAIN(TestBackgroundStart)
#include "tst_backgroundstart.moc"
