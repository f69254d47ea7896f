// SPDX-License-Identifier: LicenseRef-Quor
#include "cephview/OrtoCephCanvas.h"
#include "cephview/OrtoCephCanvasGeometry.h"
#include "cephview/OrtoCephOverlay.h"
#include "ui/QuorToolButton.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quor::cephview {
namespace {

const QSizeF kImage(2000, 1500);
const QSizeF kView(800, 800);

TEST(OrtoCephCanvasGeometryTest, FitPanAndPinch)
{
    OrtoCephCanvasGeometry geometry;
    EXPECT_EQ(geometry.imageRect(kImage, kView), QRectF(0, 100, 800, 600));
    EXPECT_EQ(geometry.imageRect(QSizeF(0, 10), kView), QRectF(400, 400, 0, 0));

    geometry.zoom = 2;
    geometry = geometry.panned(QSizeF(500, -300), kImage, kView);
    EXPECT_EQ(geometry.offset, QSizeF(400, -200));
    EXPECT_EQ(geometry.imageRect(kImage, kView), QRectF(0, -400, 1600, 1200));
    // At zoom 1 nothing pans; deltas that are not finite change nothing.
    EXPECT_EQ(OrtoCephCanvasGeometry{}.panned(QSizeF(50, 50), kImage, kView), OrtoCephCanvasGeometry{});
    EXPECT_EQ(geometry.panned(QSizeF(std::nan(""), 1), kImage, kView), geometry);

    // A pinch of −0.95 at zoom 2 floors the factor at 0.1 and ends at zoom 1, centred.
    const OrtoCephCanvasGeometry pinched = geometry.magnified(-0.95, QPointF(100, 100), kImage, kView);
    EXPECT_EQ(pinched.zoom, 1.0);
    EXPECT_EQ(pinched.offset, QSizeF(0, 0));
    // A pinch that is not finite leaves the geometry alone (it would jump to the floor).
    for (const double bad : {std::nan(""), std::numeric_limits<double>::infinity()})
        EXPECT_EQ(geometry.magnified(bad, QPointF(10, 10), kImage, kView), geometry);

    // A pinch keeps the image point under the pointer in place while no limit interferes.
    const OrtoCephCanvasGeometry start{2, QSizeF(0, 0)};
    const QPointF anchor(300, 350);
    const QRectF before = start.imageRect(kImage, kView);
    const QRectF after = start.magnified(0.5, anchor, kImage, kView).imageRect(kImage, kView);
    const QPointF unitBefore((anchor.x() - before.x()) / before.width(), (anchor.y() - before.y()) / before.height());
    const QPointF unitAfter((anchor.x() - after.x()) / after.width(), (anchor.y() - after.y()) / after.height());
    EXPECT_NEAR(unitBefore.x(), unitAfter.x(), 1e-12);
    EXPECT_NEAR(unitBefore.y(), unitAfter.y(), 1e-12);

    // Shrinking the view pulls the offset inside the new limits.
    const OrtoCephCanvasGeometry panned = OrtoCephCanvasGeometry{2, QSizeF(400, 200)};
    EXPECT_EQ(panned.relimited(kImage, QSizeF(800, 800)).offset, QSizeF(400, 200));
    const OrtoCephCanvasGeometry smaller = panned.relimited(kImage, QSizeF(400, 400));
    EXPECT_EQ(smaller.zoom, 2.0);
    EXPECT_LE(smaller.offset.width(), (smaller.imageRect(kImage, QSizeF(400, 400)).width() - 400) / 2);
}

TEST(OrtoCephCanvasGeometryTest, ButtonStepsEndAtTheLimits)
{
    const std::vector<int> in{125, 156, 195, 244, 305, 381, 477, 596, 745, 800};
    const std::vector<int> out{640, 512, 410, 328, 262, 210, 168, 134, 107, 100};
    OrtoCephCanvasGeometry geometry;
    for (const int percent : in) {
        geometry = geometry.zoomedIn(kImage, kView);
        EXPECT_EQ(geometry.percent(), percent);
    }
    EXPECT_EQ(geometry.zoom, 8.0);
    EXPECT_EQ(geometry.zoomedIn(kImage, kView), geometry);
    for (const int percent : out) {
        geometry = geometry.zoomedOut(kImage, kView);
        EXPECT_EQ(geometry.percent(), percent);
    }
    EXPECT_EQ(geometry.zoom, 1.0);
    // Nothing to show: the buttons change nothing.
    EXPECT_EQ(OrtoCephCanvasGeometry{}.zoomedIn(QSizeF(), kView), OrtoCephCanvasGeometry{});
}

TEST(OrtoCephCanvasTest, OverlayCoversTheImageAndCarriesTheEnvironment)
{
    OrtoCephCanvas canvas;
    QImage image(2000, 1500, QImage::Format_Grayscale8);
    image.fill(128);
    canvas.setImage(image);
    canvas.resize(800, 800);
    canvas.show();
    canvas.setResetID(QStringLiteral("a"));
    EXPECT_EQ(canvas.overlay()->geometry(), QRect(0, 100, 800, 600));
    EXPECT_EQ(canvas.overlay()->visibleRect(), QRectF(0, 0, 800, 600));
    EXPECT_EQ(canvas.overlay()->viewportOrigin(), QPointF(0, -100));
    auto* layer = new OrtoCephTracingLayer(canvas.overlay());
    EXPECT_EQ(layer->size(), QSize(800, 600));
    EXPECT_EQ(layer->viewportOrigin(), QPointF(0, -100));

    canvas.zoomIn();
    canvas.zoomIn();
    EXPECT_EQ(canvas.zoomReadout(), QStringLiteral("156%"));
    for (const auto* button : canvas.findChildren<ui::QuorToolButton*>())
        EXPECT_TRUE(button->isEnabled()) << button->options().icon.toStdString();
    EXPECT_EQ(layer->size(), canvas.overlay()->size());
    EXPECT_EQ(layer->visibleRect().size(), QSizeF(800, 800));
    // A new image under the same identity keeps the zoom; a new identity resets it.
    canvas.setImage(image.scaled(1000, 750));
    EXPECT_EQ(canvas.zoomReadout(), QStringLiteral("156%"));
    canvas.setResetID(QStringLiteral("b"));
    EXPECT_EQ(canvas.zoomReadout(), QStringLiteral("100%"));
    // Input follows the hosting mode.
    EXPECT_TRUE(canvas.takesInput());
    canvas.setRendererActive(false);
    EXPECT_FALSE(canvas.takesInput());
}

} // namespace
} // namespace quor::cephview
