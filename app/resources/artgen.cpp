// Renders one SVG drawing of the project's artwork into a PNG of a given size.
//
//   aurelo_artgen <in.svg> <out.png> <width> <height> [--palette] [--swap <from> <to>]...
//
// --swap replaces a piece of the SVG text before rendering; hover variants are the same
// drawing with another colour or opacity. A drawing of at most 256 colours is written as an
// indexed PNG, which decodes faster; --palette first brings a drawing with more colours
// down to 256 by coarser colour steps, for the large backgrounds.
#include "ExactPalette.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>

namespace {

// Each colour channel rounded to a multiple of step (alpha kept).
QImage coarser(const QImage &image, int step)
{
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    const auto round = [step](int v) { return qMin(255, (v + step / 2) / step * step); };
    for (int y = 0; y < out.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            row[x] = qRgba(round(qRed(row[x])), round(qGreen(row[x])), round(qBlue(row[x])), qAlpha(row[x]));
    }
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    const auto usage = [] {
        std::fprintf(stderr, "usage: aurelo_artgen in.svg out.png width height [--palette] [--swap from to]...\n");
        return 2;
    };
    if (args.size() < 5)
        return usage();
    QFile in(args[1]);
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "aurelo_artgen: cannot read %s\n", qPrintable(args[1]));
        return 1;
    }
    QByteArray svg = in.readAll();
    bool palette = false;
    for (int i = 5; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--palette")) {
            palette = true;
        } else if (args[i] == QLatin1String("--swap") && i + 2 < args.size()) {
            svg.replace(args[i + 1].toUtf8(), args[i + 2].toUtf8());
            i += 2;
        } else {
            return usage();
        }
    }
    QSvgRenderer renderer(svg);
    if (!renderer.isValid()) {
        std::fprintf(stderr, "aurelo_artgen: invalid SVG %s\n", qPrintable(args[1]));
        return 1;
    }
    QImage image(args[3].toInt(), args[4].toInt(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    painter.end();
    const QImage rendered = image;
    // Coarser channel steps until the drawing fits 256 colours: a smooth background keeps
    // long runs of one colour (dithering would break them), so it stays small and fast to decode.
    QImage indexed = ExactPalette::indexed(image);
    for (int step = 2; palette && indexed.isNull() && step < 64; ++step) {
        image = coarser(rendered, step);
        indexed = ExactPalette::indexed(image);
    }
    if (!(indexed.isNull() ? image : indexed).save(args[2], "PNG")) {
        std::fprintf(stderr, "aurelo_artgen: cannot write %s\n", qPrintable(args[2]));
        return 1;
    }
    return 0;
}
