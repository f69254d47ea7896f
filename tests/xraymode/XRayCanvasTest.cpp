// SPDX-License-Identifier: LicenseRef-Quor
// The canvas arithmetic (fit, zoom limits, zoom about a point, where a viewport point
// lands in the source under turns and mirror, the mark being drawn) and the markup drawing.
#include "xraymode/XRayCanvasGeometry.h"

#include "xraymode/XRayMarkupPainter.h"

#include <QtCore/QLocale>
#include <QtGui/QPainter>

#include <gtest/gtest.h>

namespace quor::xraymode {
namespace {

// Pins down how a radiograph is placed in a viewport, how zoom and offset are bounded, and how
// screen points convert to source fractions. The geometry tests use plain values built by this
// helper, with no widget involved; the last test paints on an in-memory image and formats ruler
// labels. Point mapping is checked in both directions, so the canvas and the painter must change
// together.
XRayCanvasGeometry geometry(QSizeF viewport, QSizeF picture, double scale = 1)
{
    XRayCanvasGeometry g;
    g.viewport = viewport;
    g.picture = picture;
    g.displayScale = scale;
    return g;
}

TEST(XRayCanvasGeometry, FitLeavesAMarginAndZoomStaysWithinItsLimits)
{
    // The fit keeps 24 of each axis free: the smaller of 800/576 = 1.39 and 600/846 = 0.71. That
    // is below actual size, so it is the lower limit too.
    const auto g = geometry({824, 624}, {576, 846});
    EXPECT_DOUBLE_EQ(g.fitZoom(), 600.0 / 846.0);
    EXPECT_DOUBLE_EQ(g.minZoom(), 600.0 / 846.0);
    EXPECT_DOUBLE_EQ(g.maxZoom(), 8.0);
    xray::XRayViewportNavigation navigation;
    navigation.zoom = 50;
    EXPECT_DOUBLE_EQ(g.effectiveZoom(navigation), 8.0);
    navigation.zoom = 0.01;
    EXPECT_DOUBLE_EQ(g.effectiveZoom(navigation), g.minZoom());
    // A small picture fits above actual size; the limits then reach to the fit.
    const auto small = geometry({824, 624}, {40, 30}, 2);
    // The fit is 800/40 = 600/30 = 20, beyond 8 divided by the display scale of 2, so it becomes
    // the upper limit; the lower one is 1/2.
    EXPECT_GT(small.fitZoom(), 8 / 2.0);
    EXPECT_DOUBLE_EQ(small.maxZoom(), small.fitZoom());
    EXPECT_DOUBLE_EQ(small.minZoom(), 0.5);
}

TEST(XRayCanvasGeometry, ZoomingAboutAPointKeepsThatPointOfThePictureUnderIt)
{
    const auto g = geometry({800, 600}, {1000, 1000});
    const xray::XRayViewportNavigation fitted;
    const QRectF before = g.imageRect(fitted);
    // The anchor is off centre, so zooming about the middle would fail here. At zoom 1 the picture
    // overflows by 200 and 400, enough for the needed offset to escape clamping.
    const QPointF anchor(before.left() + before.width() * 0.4, before.top() + before.height() * 0.4);
    const auto zoomed = g.zoomAbout(fitted, 1.0, anchor);
    const QRectF after = g.imageRect(zoomed);
    EXPECT_NEAR((anchor.x() - after.left()) / after.width(), 0.4, 1e-9);
    EXPECT_NEAR((anchor.y() - after.top()) / after.height(), 0.4, 1e-9);
    // Offsets stay within half the overflow.
    xray::XRayViewportNavigation far = zoomed;
    // Half of 200 and of 400 caps the offset at 100 and -200, which puts the left edge on 0 and
    // the bottom edge on 600.
    far.offset = {5000, -5000};
    const QRectF clamped = g.imageRect(far);
    EXPECT_DOUBLE_EQ(clamped.left(), 0);
    EXPECT_DOUBLE_EQ(clamped.bottom(), 600);
}

TEST(XRayCanvasGeometry, ViewportPointsMapToTheUnturnedSource)
{
    const QRectF rect(100, 50, 200, 100);
    const QPointF nearTopLeft(120, 60); // u 0.1, v 0.1 on screen
    struct Case {
        int turns;
        bool mirrored;
        core::Vec2 source;
    };
    // One clockwise turn brings the source's bottom-left corner to the screen's top left, so x is
    // read from v and y from 1 - u: (0.1, 0.9). The mirror flips x alone.
    for (const Case c : {Case{0, false, {0.1, 0.1}}, {1, false, {0.1, 0.9}}, {2, false, {0.9, 0.9}}, {3, false, {0.9, 0.1}},
                         {0, true, {0.9, 0.1}}}) {
        xray::XRayAdjustments adjustments;
        adjustments.quarterTurns = c.turns;
        adjustments.mirrored = c.mirrored;
        const core::Vec2 p = imagePoint(nearTopLeft, rect, adjustments);
        EXPECT_NEAR(p.x, c.source.x, 1e-9) << c.turns << c.mirrored;
        EXPECT_NEAR(p.y, c.source.y, 1e-9) << c.turns << c.mirrored;
        // Drawing maps it back to the same place on screen.
        const QPointF back = XRayMarkupPainter::mapPoint(p, adjustments, rect);
        EXPECT_NEAR(back.x(), nearTopLeft.x(), 1e-6);
        EXPECT_NEAR(back.y(), nearTopLeft.y(), 1e-6);
    }
    // Here u = -0.5 and v = 9.5; both are clamped to the picture's edge.
    const core::Vec2 outside = imagePoint({0, 1000}, rect, {});
    EXPECT_EQ(outside.x, 0.0);
    EXPECT_EQ(outside.y, 1.0);
}

TEST(XRayCanvasGeometry, OnlyMarksWithExtentAreMadeAndCaptionsAreTrimmedAndCut)
{
    using xray::XRayTool;
    const core::Vec2 a{0.1, 0.1};
    const core::Vec2 b{0.3, 0.2};
    const core::Vec2 level{0.3, 0.1};
    EXPECT_TRUE(draftShape(XRayTool::ruler, {a, b}));
    EXPECT_FALSE(draftShape(XRayTool::ruler, {a, a}));
    // A ruler needs only length, so a level one counts; a rectangle or ellipse needs both width
    // and height.
    EXPECT_TRUE(draftShape(XRayTool::ruler, {a, level}));
    EXPECT_FALSE(draftShape(XRayTool::rectangle, {a, level}));
    EXPECT_FALSE(draftShape(XRayTool::ellipse, {a, level}));
    EXPECT_TRUE(draftShape(XRayTool::ellipse, {a, b}));
    EXPECT_FALSE(draftShape(XRayTool::freehand, {a}));
    EXPECT_TRUE(draftShape(XRayTool::freehand, {a, b}));
    EXPECT_FALSE(draftShape(XRayTool::pan, {a, b}));
    EXPECT_FALSE(captionText(QStringLiteral(" \n\t ")));
    EXPECT_EQ(captionText(QStringLiteral("  16 \n")), "16");
    // The limit counts characters, not bytes: the 100 letters kept take 200 bytes in UTF-8.
    const auto cut = captionText(QString(150, QChar(u'ж')));
    ASSERT_TRUE(cut);
    EXPECT_EQ(QString::fromStdString(*cut).size(), 100);
}

TEST(XRayMarkupPainter, NothingToDrawLeavesThePictureAndRulersReadInTheLocale)
{
    QImage canvas(50, 50, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    const QImage before = canvas;
    QPainter painter(&canvas);
    XRayMarkupPainter::draw(painter, XRayMarkStyle::make(false, false), {}, std::nullopt, std::nullopt, {},
                            QRectF(0, 0, 50, 50), 576, 846, std::nullopt);
    painter.end();
    EXPECT_EQ(canvas, before);

    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    // The ends are fractions of the picture: half of 576 is 288 px, and at 0.05 mm per pixel 14.4
    // mm.
    const xray::XRayRuler ruler{{0.25, 0.5}, {0.75, 0.5}};
    EXPECT_EQ(XRayMarkupPainter::rulerLabel(ruler, 576, 846, std::nullopt, std::nullopt), QStringLiteral("288,0 px"));
    EXPECT_EQ(XRayMarkupPainter::rulerLabel(ruler, 576, 846, xray::XRayPixelSize{0.05, 0.05}, std::nullopt),
              QStringLiteral("14,40 мм"));
    // The default locale is process-wide; left Russian, it would reach tests that run after this
    // one.
    QLocale::setDefault(QLocale::c());
}

} // namespace
} // namespace quor::xraymode
