// SPDX-License-Identifier: LicenseRef-Quor
// Rendering an overlay offscreen and reading back the pixels that carry its meaning.
#pragma once

#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <cstdlib>
#include <functional>

namespace quor::workspace::testing {

/// A transparent canvas with the overlay's paint function run over it.
template <typename Overlay>
QImage render(const Overlay& overlay, int width = 200, int height = 200, QColor background = Qt::transparent)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    QPainter painter(&image);
    overlay.paint(painter);
    painter.end();
    return image;
}

/// The pixel's colour with its alpha undone (straight RGB) and the alpha.
inline QColor pixel(const QImage& image, int x, int y) { return image.pixelColor(x, y); }

/// Same hue as `expected` within `tolerance` per channel (alpha ignored).
inline bool sameRgb(const QColor& actual, const QColor& expected, int tolerance = 6)
{
    return std::abs(actual.red() - expected.red()) <= tolerance &&
           std::abs(actual.green() - expected.green()) <= tolerance &&
           std::abs(actual.blue() - expected.blue()) <= tolerance;
}

/// Pixels inside `rect` for which `test` holds.
inline int countPixels(const QImage& image, const QRect& rect, const std::function<bool(const QColor&)>& test)
{
    int count = 0;
    const QRect clipped = rect.intersected(image.rect());
    for (int y = clipped.top(); y <= clipped.bottom(); ++y)
        for (int x = clipped.left(); x <= clipped.right(); ++x)
            count += test(image.pixelColor(x, y)) ? 1 : 0;
    return count;
}

inline bool painted(const QColor& c) { return c.alpha() > 0; }

} // namespace quor::workspace::testing
