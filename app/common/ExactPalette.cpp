/*
 * Assigns palette indices in first-seen order while scanning rows top to bottom: the first
 * distinct ARGB value becomes index 0, the next one 1, and so on.
 */
#include "ExactPalette.h"

#include <QHash>
#include <QList>

QImage ExactPalette::indexed(const QImage &image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    QImage out(argb.size(), QImage::Format_Indexed8);
    if (argb.isNull() || out.isNull())
        return QImage();
    QHash<QRgb, uchar> seen;
    QList<QRgb> table;
    for (int y = 0; y < argb.height(); ++y) {
        const auto *in = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        uchar *row = out.scanLine(y);
        for (int x = 0; x < argb.width(); ++x) {
            auto slot = seen.constFind(in[x]);
            if (slot == seen.cend()) {
                // A 257th distinct colour aborts the whole conversion; 256 colours give indices 0
                // to 255, which fit a uchar.
                if (table.size() == 256)
                    return QImage();
                slot = seen.insert(in[x], uchar(table.size()));
                table.append(in[x]);
            }
            row[x] = *slot;
        }
    }
    out.setColorTable(table);
    return out;
}
