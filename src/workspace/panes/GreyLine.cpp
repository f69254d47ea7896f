// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/panes/GreyLine.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quor::workspace {

void expandGreyLine(const uchar* from, quint32* to, int width)
{
    int x = 0;
#if defined(__SSE2__)
    const __m128i opaque = _mm_set1_epi8(static_cast<char>(0xff));
    // Only whole groups of 16 go through here, so nothing past the line is read or written: at
    // width 35 two rounds cover 0 to 31 and the loop below does the last 3.
    for (; x + 16 <= width; x += 16) {
        const __m128i g = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + x));
        const __m128i gg0 = _mm_unpacklo_epi8(g, g);
        const __m128i gg1 = _mm_unpackhi_epi8(g, g);
        const __m128i ga0 = _mm_unpacklo_epi8(g, opaque);
        const __m128i ga1 = _mm_unpackhi_epi8(g, opaque);
        auto* out = reinterpret_cast<__m128i*>(to + x);
        // Pairs g,g interleaved with pairs g,ff give g,g,g,ff in memory, four pixels a store, in
        // source order.
        _mm_storeu_si128(out, _mm_unpacklo_epi16(gg0, ga0));
        _mm_storeu_si128(out + 1, _mm_unpackhi_epi16(gg0, ga0));
        _mm_storeu_si128(out + 2, _mm_unpacklo_epi16(gg1, ga1));
        _mm_storeu_si128(out + 3, _mm_unpackhi_epi16(gg1, ga1));
    }
#endif
    // The product repeats the byte without carries: 0x80 becomes 0x808080, then 0xff808080 with
    // alpha.
    for (; x < width; ++x)
        to[x] = 0xff000000u | (quint32(from[x]) * 0x010101u);
}

QImage greyToRgb32(const QImage& image)
{
    if (image.format() != QImage::Format_Grayscale8)
        return image.convertToFormat(QImage::Format_RGB32);
    QImage rgb(image.size(), QImage::Format_RGB32);
    // A failed allocation leaves a null image with no lines to write to.
    if (rgb.isNull())
        return rgb;
    for (int y = 0; y < image.height(); ++y)
        expandGreyLine(image.constScanLine(y), reinterpret_cast<quint32*>(rgb.scanLine(y)), image.width());
    return rgb;
}

} // namespace quor::workspace
