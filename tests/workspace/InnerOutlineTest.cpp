// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/overlays/InnerOutline.h"
#include "workspace/overlays/OverlayPainting.h"

#include <QtCore/QBuffer>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QPdfWriter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <vector>

namespace quor::workspace {
namespace {

/// A threaded body along x seen from the side, `teeth` teeth of 1.2 points on each of its
/// two sides (long flat stretches of collinear points and sharp corners, as the screw's
/// section has), with a slot cut out of it when `slot` is set, and with `stray` open lines
/// (a cut can leave such slivers), of 2 points and a gently bent one of 60.
QPainterPath threadedOutline(int teeth, bool slot, bool stray = false)
{
    constexpr int kPerTooth = 12;
    const auto depth = [](int k) {
        const double phase = static_cast<double>(k % kPerTooth) / kPerTooth;
        return std::max(0.0, std::min({1.0, (phase - 0.1) / 0.13, (0.9 - phase) / 0.42}));
    };
    QPolygonF points;
    const int n = teeth * kPerTooth;
    for (int k = 0; k <= n; ++k)
        points.emplace_back(10 + 140.0 * k / n, 30 - 1.2 * depth(k));
    for (int k = n; k >= 0; --k)
        points.emplace_back(10 + 140.0 * k / n, 46 + 1.2 * depth(k + kPerTooth / 2));
    QPainterPath path = overlay::closedPath(points);
    path.setFillRule(Qt::WindingFill);
    if (slot) {
        QPainterPath hole;
        hole.addRect(QRectF(140, 36, 14, 4));
        path = path.subtracted(hole);
    }
    if (stray) {
        path.moveTo(30, 31);
        path.lineTo(30, 36);
        path.moveTo(40, 42);
        for (int k = 1; k < 60; ++k)
            path.lineTo(40 + k, 42 + 1.5 * std::sin(k / 6.0));
    }
    return path;
}

struct Canvas {
    QImage image;
    QTransform transform;
    std::optional<QRectF> clip;
};

/// A canvas of grey stripes (so that a halo blended twice shows) at pixel ratio 2, its
/// painter turned and moved off the pixel grid.
Canvas canvas()
{
    Canvas c{QImage(340, 240, QImage::Format_ARGB32_Premultiplied), {}, std::nullopt};
    c.image.fill(Qt::transparent);
    QPainter painter(&c.image);
    for (int y = 0; y < c.image.height(); y += 8)
        painter.fillRect(QRect(0, y, c.image.width(), 4), QColor(90, 110, 130, 200));
    c.image.setDevicePixelRatio(2);
    c.transform.translate(5.3, 20.7);
    c.transform.rotate(7);
    return c;
}

QImage painted(Canvas c, const std::function<void(QPainter&)>& paint)
{
    QPainter painter(&c.image);
    painter.setRenderHint(QPainter::Antialiasing);
    if (c.clip)
        painter.setClipRect(*c.clip);
    painter.setTransform(c.transform);
    paint(painter);
    painter.end();
    return c.image;
}

/// Both strokes of the whole path under a clip of the path itself.
void strokeWhole(QPainter& painter, const QPainterPath& path, const QPen& halo, const QPen& band)
{
    painter.save();
    painter.setClipPath(path, Qt::IntersectClip);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(halo);
    painter.drawPath(path);
    painter.setPen(band);
    painter.drawPath(path);
    painter.restore();
}

struct Differences {
    int largest = 0;
    int over = 0;    ///< pixels with a channel more than `kClose` apart
    int changed = 0; ///< pixels the stroke changed at all
};
constexpr int kClose = 4;

Differences differences(const QImage& a, const QImage& b, const QImage& before)
{
    Differences d;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            const int m = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                    std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
            d.largest = std::max(d.largest, m);
            d.over += m > kClose ? 1 : 0;
            d.changed += p != before.pixel(x, y) ? 1 : 0;
        }
    return d;
}

const QPen kGreyHalo = overlay::pen(QColor::fromRgbF(0.05f, 0.06f, 0.09f, 0.6f), 5.5);
const QPen kBlueHalo = overlay::pen(QColor(79, 156, 255), 10);
const QPen kBand = overlay::pen(QColor(242, 244, 248), 3);

TEST(InnerOutlineTest, ALongOutlineCoveredOnItsGridLooksAsTheStrokesOfThePainter)
{
    struct Case {
        const char* name;
        bool slot;
        bool stray;
        QPen halo;
        QPen band;
        std::optional<QRectF> clip;
    };
    const QPen translucentBand = overlay::pen(QColor(250, 60, 40, 120), 3);
    for (const Case& c : {Case{"translucent halo", false, false, kGreyHalo, kBand, std::nullopt},
                          Case{"opaque halo, slot cut out", true, false, kBlueHalo, kBand, std::nullopt},
                          Case{"translucent band", true, false, kBlueHalo, translucentBand, std::nullopt},
                          Case{"open lines besides the outline", true, true, kGreyHalo, kBand, std::nullopt},
                          Case{"under a clip", true, false, kGreyHalo, kBand, QRectF(40, 0, 60.5, 200)}}) {
        SCOPED_TRACE(c.name);
        const QPainterPath path = threadedOutline(30, c.slot, c.stray);
        Canvas base = canvas();
        base.clip = c.clip;
        bool onGrid = false;
        const QImage gridded = painted(base, [&](QPainter& p) {
            onGrid = overlay::strokesOnGrid(p, path, c.halo, c.band);
            overlay::strokeInside(p, path, c.halo, c.band);
        });
        EXPECT_TRUE(onGrid);
        const QImage whole = painted(base, [&](QPainter& p) { strokeWhole(p, path, c.halo, c.band); });
        const Differences d = differences(gridded, whole, base.image);
        EXPECT_GT(d.changed, 1500) << "the outline was painted";
        // The same area sums, rounded apart: a missing join, an edge a pixel off, a wrong
        // winding or a halo blended at the wrong strength each move hundreds of pixels by far more.
        EXPECT_LE(d.over, d.changed / 200);
        EXPECT_LE(d.largest, 8);
        if (c.clip) {
            const QRect outside = QTransform::fromScale(2, 2).mapRect(QRectF(110, 0, 60, 120)).toRect();
            EXPECT_EQ(gridded.copy(outside), base.image.copy(outside)) << "nothing outside the painter's clip";
        }
    }
}

TEST(InnerOutlineTest, ShortOutlinesAndOtherDevicesAreStrokedByThePainter)
{
    const QPainterPath longOutline = threadedOutline(30, true);
    QPainterPath rounded;
    rounded.setFillRule(Qt::WindingFill);
    rounded.addEllipse(QPointF(60, 40), 30, 12);
    for (const QPainterPath& path : {threadedOutline(2, false), rounded}) {
        const Canvas base = canvas();
        bool onGrid = true;
        const QImage image = painted(base, [&](QPainter& p) {
            onGrid = overlay::strokesOnGrid(p, path, kGreyHalo, kBand);
            overlay::strokeInside(p, path, kGreyHalo, kBand);
        });
        EXPECT_FALSE(onGrid);
        EXPECT_EQ(image, painted(base, [&](QPainter& p) { strokeWhole(p, path, kGreyHalo, kBand); }));
    }

    // A dashed pen, or a vector device, is left to the painter too.
    const QPen dashed = overlay::pen(QColor(242, 244, 248), 3, Qt::FlatCap, Qt::MiterJoin, {2, 2});
    painted(canvas(), [&](QPainter& p) {
        EXPECT_TRUE(overlay::strokesOnGrid(p, longOutline, kGreyHalo, kBand));
        EXPECT_FALSE(overlay::strokesOnGrid(p, longOutline, kGreyHalo, dashed));
    });
    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    QPdfWriter writer(&pdf);
    QPainter painter(&writer);
    painter.setRenderHint(QPainter::Antialiasing);
    EXPECT_FALSE(overlay::strokesOnGrid(painter, longOutline, kGreyHalo, kBand));
}

} // namespace
} // namespace quor::workspace
