// Renders one SVG drawing of the project's artwork into a PNG of a given size.
//
//   aurelo_artgen <in.svg> <out.png> <width> <height> [--swap <from> <to>]...
//
// --swap replaces a piece of the SVG text before rendering; hover variants are the same
// drawing with another colour or opacity.
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 5 || (args.size() - 5) % 3 != 0) {
        std::fprintf(stderr, "usage: aurelo_artgen in.svg out.png width height [--swap from to]...\n");
        return 2;
    }
    QFile in(args[1]);
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "aurelo_artgen: cannot read %s\n", qPrintable(args[1]));
        return 1;
    }
    QByteArray svg = in.readAll();
    for (int i = 5; i < args.size(); i += 3) {
        if (args[i] != QLatin1String("--swap"))
            return 2;
        svg.replace(args[i + 1].toUtf8(), args[i + 2].toUtf8());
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
    if (!image.save(args[2], "PNG")) {
        std::fprintf(stderr, "aurelo_artgen: cannot write %s\n", qPrintable(args[2]));
        return 1;
    }
    return 0;
}
