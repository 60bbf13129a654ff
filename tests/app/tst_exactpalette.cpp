#include "ExactPalette.h"

#include <QTest>

// Backgrounds kept as indexed pictures: the colours (alpha included) come back unchanged,
// and a picture with more colours than a palette holds is refused rather than altered.
class TestExactPalette : public QObject
{
    Q_OBJECT

    static QImage withColours(int count, int alpha)
    {
        QImage image(64, 64, QImage::Format_ARGB32);
        for (int i = 0; i < image.width() * image.height(); ++i)
            image.setPixel(i % 64, i / 64, qRgba(i % count, (i % count) / 2, 7, alpha));
        return image;
    }

private slots:
    void roundTrip_data()
    {
        QTest::addColumn<int>("colours");
        QTest::addColumn<int>("alpha");
        QTest::addColumn<bool>("indexed");
        QTest::newRow("one colour") << 1 << 255 << true;
        QTest::newRow("a full palette, translucent") << 256 << 229 << true;
        QTest::newRow("one colour too many") << 257 << 255 << false;
    }

    void roundTrip()
    {
        QFETCH(int, colours);
        QFETCH(int, alpha);
        QFETCH(bool, indexed);
        const QImage source = withColours(colours, alpha);
        const QImage result = ExactPalette::indexed(source);
        QCOMPARE(!result.isNull(), indexed);
        if (!indexed)
            return;
        QCOMPARE(result.format(), QImage::Format_Indexed8);
        QCOMPARE(result.colorCount(), colours);
        QCOMPARE(result.convertToFormat(QImage::Format_ARGB32), source);
    }
};

QTEST_GUILESS_MAIN(TestExactPalette)
#include "tst_exactpalette.moc"
