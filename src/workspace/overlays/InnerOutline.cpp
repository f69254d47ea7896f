// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/overlays/InnerOutline.h"

#include <QtGui/QImage>
#include <QtGui/QPaintEngine>
#include <QtGui/QPainter>
#include <QtGui/QPainterPathStroker>
#include <QtGui/QPolygonF>
#include <QtGui/QTransform>

#include <algorithm>
#include <cmath>
#include <vector>

namespace quor::workspace::overlay {
namespace {

/// Outlines of fewer elements are stroked by the painter (an implant's section among them).
constexpr int kGridFromElements = 64;
/// Grids larger than this many pixels are not made: such an outline is stroked by the painter.
constexpr long long kLargestGrid = 2048LL * 2048LL;

/// The coverage of filled polygons on a grid of pixels, as the raster engine's scanline
/// converter finds it: every edge adds its signed area to the cells it crosses, and a row's
/// running sum is the winding-weighted coverage of each pixel.
class CoverageGrid {
public:
    CoverageGrid(int width, int height)
        : m_width(width), m_height(height),
          m_cells(static_cast<std::size_t>(width + 2) * static_cast<std::size_t>(height), 0.0f)
    {
    }

    /// Adds the subpaths of `path` under `toGrid`, each closed.
    void add(const QPainterPath& path, const QTransform& toGrid)
    {
        for (const QPolygonF& polygon : path.toSubpathPolygons(toGrid))
            for (qsizetype i = 0; i < polygon.size(); ++i)
                edge(polygon[i], polygon[(i + 1) % polygon.size()]);
    }

    /// The coverage in [0, 1] of every pixel, row by row, under `rule`.
    std::vector<float> coverage(Qt::FillRule rule) const
    {
        std::vector<float> result(static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height));
        for (int y = 0; y < m_height; ++y) {
            const float* cells = row(y);
            float* out = &result[static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width)];
            float sum = 0;
            for (int x = 0; x < m_width; ++x) {
                sum += cells[x];
                float c = std::abs(sum);
                if (rule == Qt::OddEvenFill) {
                    c = std::fmod(c, 2.0f);
                    c = c > 1 ? 2 - c : c;
                }
                out[x] = std::min(c, 1.0f);
            }
        }
        return result;
    }

private:
    float* row(int y) { return &m_cells[static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width + 2)]; }
    const float* row(int y) const
    {
        return &m_cells[static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width + 2)];
    }

    void edge(QPointF p, QPointF q)
    {
        double x0 = p.x();
        double y0 = p.y();
        double x1 = q.x();
        double y1 = q.y();
        if (y0 == y1)
            return;
        double direction = 1;
        if (y0 > y1) {
            std::swap(x0, x1);
            std::swap(y0, y1);
            direction = -1;
        }
        if (y1 <= 0 || y0 >= m_height)
            return;
        const double dxdy = (x1 - x0) / (y1 - y0);
        const double w = m_width;
        const bool within = std::min(x0, x1) >= 0 && std::max(x0, x1) <= w;
        const int first = std::max(0, static_cast<int>(std::floor(y0)));
        const int last = std::min(m_height, static_cast<int>(std::ceil(y1)));
        for (int y = first; y < last; ++y) {
            const double top = std::max(y0, static_cast<double>(y));
            const double bottom = std::min(y1, static_cast<double>(y + 1));
            if (!(bottom > top))
                continue;
            const double xTop = x0 + (top - y0) * dxdy;
            const double xBottom = x0 + (bottom - y0) * dxdy;
            const double d = (bottom - top) * direction;
            if (within) {
                addInRow(row(y), xTop, xBottom, d);
                continue;
            }
            // Left of the grid an edge covers from its first column on; right of it, nothing
            // it shows: the stretches out there lie on the grid's sides.
            double cuts[4] = {0, 1, 1, 1};
            int count = 1;
            if (xTop != xBottom)
                for (const double side : {0.0, w}) {
                    const double t = (side - xTop) / (xBottom - xTop);
                    if (t > 0 && t < 1)
                        cuts[count++] = t;
                }
            if (count == 3 && cuts[1] > cuts[2])
                std::swap(cuts[1], cuts[2]);
            cuts[count] = 1;
            for (int k = 0; k < count; ++k) {
                const double a = std::clamp(xTop + (xBottom - xTop) * cuts[k], 0.0, w);
                const double b = std::clamp(xTop + (xBottom - xTop) * cuts[k + 1], 0.0, w);
                addInRow(row(y), a, b, d * (cuts[k + 1] - cuts[k]));
            }
        }
    }

    /// Adds a stretch of edge within one row from `xa` to `xb` (in [0, width]) that runs
    /// `d` rows down (negative up): its area split between the cells it crosses.
    static void addInRow(float* cells, double xa, double xb, double d)
    {
        const double lo = std::min(xa, xb);
        const double hi = std::max(xa, xb);
        const double loFloor = std::floor(lo);
        const int i0 = static_cast<int>(loFloor);
        const int i1 = static_cast<int>(std::ceil(hi));
        const auto add = [cells](int i, double v) { cells[i] += static_cast<float>(v); };
        if (i1 <= i0 + 1) {
            const double middle = 0.5 * (xa + xb) - loFloor;
            add(i0, d - d * middle);
            add(i0 + 1, d * middle);
            return;
        }
        const double s = 1 / (hi - lo);
        const double f0 = lo - loFloor;
        const double a0 = 0.5 * s * (1 - f0) * (1 - f0);
        const double f1 = hi - std::ceil(hi) + 1;
        const double am = 0.5 * s * f1 * f1;
        add(i0, d * a0);
        if (i1 == i0 + 2) {
            add(i0 + 1, d * (1 - a0 - am));
        } else {
            const double a1 = s * (1.5 - f0);
            add(i0 + 1, d * (a1 - a0));
            for (int i = i0 + 2; i < i1 - 1; ++i)
                add(i, d * s);
            const double a2 = a1 + (i1 - i0 - 3) * s;
            add(i1 - 1, d * (1 - a2 - am));
        }
        add(i1, d * am);
    }

    int m_width;
    int m_height;
    std::vector<float> m_cells;
};

bool plainPen(const QPen& pen)
{
    return pen.style() == Qt::SolidLine && pen.brush().style() == Qt::SolidPattern && !pen.isCosmetic() &&
           pen.widthF() > 0;
}

/// The device pixels the outline can touch: its bounds within the painter's clip and the
/// picture the engine paints into (a widget's is its window's backing store).
QRect gridBox(const QPainter& painter, const QPainterPath& path)
{
    const QTransform device = painter.deviceTransform();
    QRectF bounds = device.mapRect(path.controlPointRect());
    if (painter.hasClipping())
        bounds &= device.mapRect(painter.clipBoundingRect());
    if (const QPaintDevice* target = painter.paintEngine()->paintDevice())
        bounds &= QRectF(0, 0, target->width(), target->height());
    if (bounds.isEmpty())
        return {};
    return bounds.toAlignedRect().adjusted(-1, -1, 1, 1);
}

/// A premultiplied colour in [0, 1] per channel.
struct Premultiplied {
    float r, g, b, a;
    explicit Premultiplied(const QColor& c)
        : r(static_cast<float>(c.redF() * c.alphaF())), g(static_cast<float>(c.greenF() * c.alphaF())),
          b(static_cast<float>(c.blueF() * c.alphaF())), a(static_cast<float>(c.alphaF()))
    {
    }
};

int channel(float v)
{
    return static_cast<int>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
}

} // namespace

bool strokesOnGrid(const QPainter& painter, const QPainterPath& path, const QPen& halo, const QPen& band)
{
    const QPaintEngine* engine = painter.paintEngine();
    if (path.elementCount() < kGridFromElements || !engine || engine->type() != QPaintEngine::Raster ||
        !painter.testRenderHint(QPainter::Antialiasing) ||
        painter.compositionMode() != QPainter::CompositionMode_SourceOver || painter.opacity() != 1.0 ||
        !painter.worldTransform().isInvertible() || !painter.deviceTransform().isInvertible() || !plainPen(halo) ||
        !plainPen(band))
        return false;
    const QRect box = gridBox(painter, path);
    return static_cast<long long>(box.width()) * box.height() <= kLargestGrid;
}

void strokeInside(QPainter& painter, const QPainterPath& path, const QPen& halo, const QPen& band)
{
    if (!strokesOnGrid(painter, path, halo, band)) {
        painter.save();
        painter.setClipPath(path, Qt::IntersectClip);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(halo);
        painter.drawPath(path);
        painter.setPen(band);
        painter.drawPath(path);
        painter.restore();
        return;
    }
    const QRect box = gridBox(painter, path);
    if (box.isEmpty())
        return;
    // The grid lies on whole device pixels, the strokes made as the painter makes them.
    const QTransform device = painter.deviceTransform();
    const QTransform toGrid = device * QTransform::fromTranslate(-box.left(), -box.top());
    const auto cover = [&](const QPainterPath& shape, Qt::FillRule rule) {
        CoverageGrid grid(box.width(), box.height());
        grid.add(shape, toGrid);
        return grid.coverage(rule);
    };
    const auto stroke = [&](const QPen& pen) {
        QPainterPathStroker stroker(pen);
        return cover(stroker.createStroke(path), Qt::WindingFill);
    };
    const std::vector<float> inside = cover(path, path.fillRule());
    const std::vector<float> haloCoverage = stroke(halo);
    const std::vector<float> bandCoverage = stroke(band);

    // The band laid over the halo, both clipped to the inside, in one picture laid over once.
    const Premultiplied h(halo.color());
    const Premultiplied b(band.color());
    QImage picture(box.size(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < box.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        const std::size_t start = static_cast<std::size_t>(y) * static_cast<std::size_t>(box.width());
        for (int x = 0; x < box.width(); ++x) {
            const std::size_t i = start + static_cast<std::size_t>(x);
            const float clip = inside[i];
            const float overBand = clip * bandCoverage[i];
            const float underHalo = clip * haloCoverage[i];
            if (overBand == 0 && underHalo == 0) {
                line[x] = 0; // away from the edge or outside: most of the grid
                continue;
            }
            const float underBand = underHalo * (1 - b.a * overBand);
            line[x] = qRgba(channel(b.r * overBand + h.r * underBand), channel(b.g * overBand + h.g * underBand),
                            channel(b.b * overBand + h.b * underBand), channel(b.a * overBand + h.a * underBand));
        }
    }
    // Laid over at the device's own pixels: the world transform undoes the rest.
    painter.save();
    painter.setWorldTransform(device.inverted() * painter.worldTransform());
    painter.drawImage(box.topLeft(), picture);
    painter.restore();
}

} // namespace quor::workspace::overlay
