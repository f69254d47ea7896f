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

/// The lines (columns of a vertical line, rows of a horizontal one) around the line that its
/// profile covers: two either side of its own.
constexpr int kProfileWidth = 5;
/// The profile's length along the line.
constexpr int kProfileLength = 8;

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

namespace {

/// Writes `line`, vertical or (`vertical` false) horizontal, as `writeVerticalLine` tells.
bool writeAxisLine(QPainter& painter, const QLineF& line, const QPen& pen, const QRect& area, bool vertical)
{
    // Along: the coordinate the line runs in; across: the one it stands at.
    const double across1 = vertical ? line.x1() : line.y1();
    const double across2 = vertical ? line.x2() : line.y2();
    const double along1 = vertical ? line.y1() : line.x1();
    const double along2 = vertical ? line.y2() : line.x2();
    if (across1 != across2 || !std::isfinite(across1) || !std::isfinite(along1) || !std::isfinite(along2))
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
    const double shiftAlong = vertical ? device.dy() : device.dx();
    const double shiftAcross = vertical ? device.dx() : device.dy();
    // Every row (column) painted lies two points or more inside the line's ends, where each
    // is covered alike; and the profile is drawn on the first device rows (columns), which
    // the line must cross so.
    const double start = std::min(along1, along2);
    const double end = std::max(along1, along2);
    const int areaStart = vertical ? area.top() : area.left();
    const int areaLength = vertical ? area.height() : area.width();
    if (!(start + shiftAlong < -2.0) || !(end + shiftAlong > kProfileLength + 2.0) || !(start < areaStart - 2.0) ||
        !(end > areaStart + areaLength + 2.0))
        return false;
    const QRect deviceArea = area.translated(offset);
    const QRegion region = paintable(painter, *image, offset);
    if (!(region - QRegion(deviceArea)).isEmpty())
        return false;
    // The line's device position across, as the engine maps it, moved by whole pixels next to
    // the profile's first lines (exact: the same fraction of a pixel), with the line's own ends.
    const double at = across1 + shiftAcross;
    const double first = std::floor(at) - 2.0;
    if (!(std::abs(first) < 1e9))
        return false;
    QImage profile(vertical ? kProfileWidth : kProfileLength, vertical ? kProfileLength : kProfileWidth,
                   QImage::Format_ARGB32_Premultiplied);
    if (profile.isNull())
        return false;
    profile.fill(Qt::transparent);
    {
        QPainter probe(&profile);
        probe.setRenderHint(QPainter::Antialiasing);
        probe.setPen(pen);
        if (vertical)
            probe.drawLine(QPointF(at - first, along1 + shiftAlong), QPointF(at - first, along2 + shiftAlong));
        else
            probe.drawLine(QPointF(along1 + shiftAlong, at - first), QPointF(along2 + shiftAlong, at - first));
    }
    // On transparent black each line of the profile holds the colour it blends with: the
    // pen's colour premultiplied and scaled by the line's coverage. The profile's middle is
    // read, far from its edges.
    std::array<quint32, kProfileWidth> colours{};
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const int k = static_cast<int>(i);
        colours[i] = vertical ? reinterpret_cast<const quint32*>(profile.constScanLine(kProfileLength / 2))[k]
                              : reinterpret_cast<const quint32*>(profile.constScanLine(k))[kProfileLength / 2];
    }
    const int firstLine = static_cast<int>(first);
    for (const QRect& rect : region) {
        for (int k = 0; k < kProfileWidth; ++k) {
            const int across = firstLine + k;
            const quint32 colour = colours[static_cast<std::size_t>(k)];
            if (colour == 0 || across < (vertical ? rect.left() : rect.top()) ||
                across > (vertical ? rect.right() : rect.bottom()))
                continue;
            const quint32 remaining = 255U - (colour >> 24);
            if (vertical) {
                for (int y = rect.top(); y <= rect.bottom(); ++y) {
                    quint32& pixel = reinterpret_cast<quint32*>(image->scanLine(y))[across];
                    pixel = colour + byteMul(pixel, remaining);
                }
            } else {
                auto* row = reinterpret_cast<quint32*>(image->scanLine(across));
                for (int x = rect.left(); x <= rect.right(); ++x)
                    row[x] = colour + byteMul(row[x], remaining);
            }
        }
    }
    return true;
}

} // namespace

bool writeVerticalLine(QPainter& painter, const QLineF& line, const QPen& pen, const QRect& area)
{
    return writeAxisLine(painter, line, pen, area, true);
}

bool writeHorizontalLine(QPainter& painter, const QLineF& line, const QPen& pen, const QRect& area)
{
    return writeAxisLine(painter, line, pen, area, false);
}

} // namespace quor::workspace
