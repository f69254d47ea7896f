// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/PanoramaPane.h"

#include "workspace/PanoramaEventCatcher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quor::workspace {
namespace {

TEST(PanoramaView, FittingKeepsTheAspect)
{
    EXPECT_EQ(PanoramaView::fittedSize(4.0, {400, 400}), QSizeF(400, 100));
    EXPECT_EQ(PanoramaView::fittedSize(4.0, {800, 100}), QSizeF(400, 100));
    EXPECT_EQ(PanoramaView::fittedSize(2.0, {200, 100}), QSizeF(200, 100)) << "equal ratios: the height rule";
    PanoramaView view;
    EXPECT_EQ(view.imageRect({400, 100}, {400, 400}), QRectF(0, 150, 400, 100)) << "centred vertically";
    EXPECT_EQ(view.imageRect({400, 100}, {800, 100}), QRectF(200, 0, 400, 100)) << "centred horizontally";
}

TEST(PanoramaView, ZoomKeepsThePointUnderThePointerAndStopsAtTheLimits)
{
    const QSizeF pane(400, 400), fitted(400, 100);
    PanoramaView view;
    view.pan(30, -10);
    EXPECT_EQ(view.imageRect(fitted, pane).topLeft(), QPointF(30, 140)) << "30 right, 10 up";

    const QPointF anchor(100, 180);
    const QRectF before = view.imageRect(fitted, pane);
    const QPointF fraction((anchor.x() - before.x()) / before.width(), (anchor.y() - before.y()) / before.height());
    view.magnify(0.5, anchor, fitted, pane);
    EXPECT_DOUBLE_EQ(view.zoom, 1.5);
    const QRectF after = view.imageRect(fitted, pane);
    EXPECT_NEAR(after.x() + fraction.x() * after.width(), anchor.x(), 1e-9);
    EXPECT_NEAR(after.y() + fraction.y() * after.height(), anchor.y(), 1e-9);

    view.magnify(-1.5, anchor, fitted, pane);
    EXPECT_DOUBLE_EQ(view.zoom, 0.2) << "a product of 0 or less becomes the lower limit";
    const QSizeF offset = view.panOffset;
    view.magnify(-0.5, anchor, fitted, pane);
    EXPECT_EQ(view.panOffset, offset) << "at a limit nothing moves";
    view.zoom = 20;
    view.magnify(0.1, anchor, fitted, pane);
    EXPECT_DOUBLE_EQ(view.zoom, 20);

    PanoramaView centred;
    centred.magnify(0.3, {200, 200}, fitted, pane);
    EXPECT_NEAR(centred.panOffset.width(), 0, 1e-12);
    EXPECT_NEAR(centred.panOffset.height(), 0, 1e-12);
    PanoramaView degenerate;
    degenerate.magnify(0.3, {1, 1}, {0, 0}, pane);
    EXPECT_DOUBLE_EQ(degenerate.zoom, 1.0);
}

TEST(PanoramaPane, ResetByDoubleClickOrSignalAndTheOverlayConditions)
{
    PanoramaPane pane;
    pane.resize(400, 400);
    PanoramaPane::Inputs in;
    in.aspect = 4;
    in.resetSignal = core::Uuid::random();
    std::vector<bool> presses;
    in.onFocusPress = [&presses](bool pressed) { presses.push_back(pressed); };
    pane.setInputs(in);
    pane.magnifyAt(1.0, {50, 50});
    pane.panDrag(5, 5);
    pane.setInputs(in);
    EXPECT_DOUBLE_EQ(pane.view().zoom, 2.0) << "new inputs keep zoom and pan";
    in.resetSignal = core::Uuid::random();
    pane.setInputs(in);
    EXPECT_DOUBLE_EQ(pane.view().zoom, 1.0);
    EXPECT_EQ(pane.view().panOffset, QSizeF(0, 0));

    pane.magnifyAt(1.0, {50, 50});
    pane.catcher()->press(1);
    pane.catcher()->release();
    pane.catcher()->press(2);
    pane.catcher()->release();
    EXPECT_DOUBLE_EQ(pane.view().zoom, 1.0);
    EXPECT_EQ(presses, (std::vector<bool>{true, false, false}));

    pane.catcher()->wheel({0, 10}, false, {100, 100});
    EXPECT_DOUBLE_EQ(pane.view().zoom, 1.0) << "a wheel without Ctrl does nothing";
    pane.catcher()->wheel({0, 10}, true, {200, 200});
    EXPECT_DOUBLE_EQ(pane.view().zoom, 1.05);
    pane.catcher()->wheel({10, 0}, true, {200, 200});
    EXPECT_DOUBLE_EQ(pane.view().zoom, 1.05) << "only the vertical delta is read";

    EXPECT_FALSE(pane.showsImplantOverlay());
    in.implants = {planning::DentalImplant{}};
    in.curve = volume::PanoramicCurve{{{0, 0}, {10, 0}}};
    in.slicePixelMM = 0.3;
    in.sliceWidthPx = 0;
    in.sliceHeightPx = 100;
    pane.setInputs(in);
    EXPECT_FALSE(pane.showsImplantOverlay()) << "no image width";
    in.sliceWidthPx = 200;
    pane.setInputs(in);
    EXPECT_TRUE(pane.showsImplantOverlay());

    pane.show();
    EXPECT_TRUE(pane.catcher()->QWidget::isVisible());
    in.forExport = true;
    pane.setInputs(in);
    EXPECT_FALSE(pane.catcher()->QWidget::isVisible()) << "an export pane takes no input";
}

} // namespace
} // namespace quor::workspace
