// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/panes/VerticalLineWriter.h"

#include <QtGui/QImage>
#include <QtGui/QPaintEngine>
#include <QtGui/QPainter>
#include <QtGui/QRegion>

#include <array>
#include <cmath>

namespace quor::workspace {

namespace {

/// The columns around the line that its profile covers: two either side of its own.
constexpr int kProfileColumns = 5;

/// Qt's byte multiply of the four channels of `x` by `a` / 255, rounded as the raster engine does.
quint32 byteMul(quint32 x, quint32 a)
{
    quint64 t = ((quint64{x} | (quint64{x} << 24)) & 0x00ff00ff00ff00ffULL) * a;
    t = (t + ((t >> 8) & 0x00ff00ff00ff00ffULL) + 0x0080008000800080ULL) >> 8;
    t &= 0x00ff00ff00ff00ffULL;
    return static_cast<quint32>(t) | static_cast<quint32>(t >> 24);
}

/// The picture `painter` paints into, where it is a 32-bit opaque or premultiplied image
/// of its own, at one pixel per point; null otherwise.
QImage* targetImage(QPainter& painter)
{
    QPaintEngine* engine = painter.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster)
        return nullptr;
    QPaintDevice* device = engine->paintDevice();
    if (!device || device->devType() != QInternal::Image)
        return nullptr;
    auto* image = static_cast<QImage*>(device);
    const QImage::Format format = image->format();
    if ((format != QImage::Format_RGB32 && format != QImage::Format_ARGB32_Premultiplied) ||
        image->devicePixelRatio() != 1.0 || !image->isDetached())
        return nullptr;
    return image;
}

/// What the painter may paint on, in device pixels: its clip within the system clip.
QRegion paintable(QPainter& painter, const QImage& image, QPoint offset)
{
    QRegion region(image.rect());
    const QRegion system = painter.paintEngine()->systemClip();
    if (!system.isEmpty())
        region &= system;
    if (painter.hasClipping())
        region &= painter.clipRegion().translated(offset);
    return region;
}

} // namespace

bool writeVerticalLine(QPainter& painter, const QLineF& line, const QPen& pen, const QRect& area)
{
    if (line.x1() != line.x2() || !std::isfinite(line.x1()) || !std::isfinite(line.y1()) || !std::isfinite(line.y2()))
        return false;
    if (pen.style() != Qt::SolidLine || pen.capStyle() != Qt::FlatCap || pen.widthF() != 1.0 || pen.isCosmetic() ||
        pen.brush().style() != Qt::SolidPattern || !pen.brush().transform().isIdentity())
        return false;
    if (!painter.isActive() || !painter.testRenderHint(QPainter::Antialiasing) ||
        painter.compositionMode() != QPainter::CompositionMode_SourceOver || painter.opacity() != 1.0)
        return false;
    const QTransform device = painter.deviceTransform();
    if (device.type() > QTransform::TxTranslate || device.dx() != std::floor(device.dx()) ||
        device.dy() != std::floor(device.dy()) || std::abs(device.dx()) > 1e6 || std::abs(device.dy()) > 1e6)
        return false;
    QImage* image = targetImage(painter);
    if (!image)
        return false;
    const QPoint offset(static_cast<int>(device.dx()), static_cast<int>(device.dy()));
    // Every row painted lies two points or more inside the line's ends, where each row is
    // covered alike; and the profile is drawn on device row 0, which the line must cross so.
    const double top = std::min(line.y1(), line.y2());
    const double bottom = std::max(line.y1(), line.y2());
    const QRect deviceArea = area.translated(offset);
    if (!(top + device.dy() < -2.0) || !(top < area.top() - 2.0) || !(bottom > area.top() + area.height() + 2.0))
        return false;
    const QRegion region = paintable(painter, *image, offset);
    if (!(region - QRegion(deviceArea)).isEmpty())
        return false;
    // The line's device x, as the engine maps it, moved by whole pixels next to the profile's
    // first columns (exact: the same fraction of a pixel), with the line's own ends.
    const double x = line.x1() + device.dx();
    const double first = std::floor(x) - 2.0;
    if (!(std::abs(first) < 1e9))
        return false;
    QImage profile(kProfileColumns, 1, QImage::Format_ARGB32_Premultiplied);
    if (profile.isNull())
        return false;
    profile.fill(Qt::transparent);
    {
        QPainter probe(&profile);
        probe.setRenderHint(QPainter::Antialiasing);
        probe.setPen(pen);
        probe.drawLine(QPointF(x - first, line.y1() + device.dy()), QPointF(x - first, line.y2() + device.dy()));
    }
    // On transparent black each column holds the colour it blends with: the pen's colour
    // premultiplied and scaled by the column's coverage.
    std::array<quint32, kProfileColumns> colours{};
    const auto* probed = reinterpret_cast<const quint32*>(profile.constScanLine(0));
    for (std::size_t i = 0; i < colours.size(); ++i)
        colours[i] = probed[i];
    const int firstColumn = static_cast<int>(first);
    for (const QRect& rect : region) {
        for (int k = 0; k < kProfileColumns; ++k) {
            const int column = firstColumn + k;
            const quint32 colour = colours[static_cast<std::size_t>(k)];
            if (colour == 0 || column < rect.left() || column > rect.right())
                continue;
            const quint32 remaining = 255U - (colour >> 24);
            for (int y = rect.top(); y <= rect.bottom(); ++y) {
                quint32& pixel = reinterpret_cast<quint32*>(image->scanLine(y))[column];
                pixel = colour + byteMul(pixel, remaining);
            }
        }
    }
    return true;
}

} // namespace quor::workspace
