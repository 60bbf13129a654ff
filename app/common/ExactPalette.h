#pragma once

#include <QImage>

// A picture of at most 256 distinct colours (alpha included) as an 8-bit indexed image with
// exactly those colours, so that nothing changes when it is shown. A PNG of this kind holds
// one byte a pixel without row filters and decodes several times faster than the same
// picture in 32 bits: the backgrounds are decoded at every start, before the first paint.
namespace ExactPalette {

// The indexed copy, or a null image when the picture has more than 256 colours.
QImage indexed(const QImage &image);

} // namespace ExactPalette
