// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/panes/PanoramaPane.h"

#include "TimedClick.h"

#include "workspace/panes/PanoramaEventCatcher.h"

#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

namespace quor::workspace {
namespace {

// These tests drive the view arithmetic and the widget that uses it. The first two call
// PanoramaView directly with a fitted size and a pane size and read back rectangles, zoom and pan.
// The others feed Inputs to a PanoramaPane and then act through its catcher or its methods, so
// zoom and pan persist in the pane between calls while inputs are replaced whole. Paint counts and
// grabbed pixels then show what reaches the screen.
TEST(PanoramaView, FittingKeepsTheAspect)
{
    // At 400 x 400 the width limits: 400 / 4 = 100 high. At 800 x 100 the height limits: 100 * 4 =
    // 400 wide.
    EXPECT_EQ(PanoramaView::fittedSize(4.0, {400, 400}), QSizeF(400, 100));
    EXPECT_EQ(PanoramaView::fittedSize(4.0, {800, 100}), QSizeF(400, 100));
    EXPECT_EQ(PanoramaView::fittedSize(2.0, {200, 100}), QSizeF(200, 100)) << "equal ratios: the height rule";
    PanoramaView view;
    // Half of the spare room goes before the picture: (400 - 100) / 2 = 150 above it here, and
    // (800 - 400) / 2 = 200 to its left in the next case.
    EXPECT_EQ(view.imageRect({400, 100}, {400, 400}), QRectF(0, 150, 400, 100)) << "centred vertically";
    EXPECT_EQ(view.imageRect({400, 100}, {800, 100}), QRectF(200, 0, 400, 100)) << "centred horizontally";
}

// Zoom multiplies by 1 + delta and is held between 0.2 and 20, and the pan offset is adjusted so
// that the anchor stays over the same spot of the picture.
TEST(PanoramaView, ZoomKeepsThePointUnderThePointerAndStopsAtTheLimits)
{
    const QSizeF pane(400, 400), fitted(400, 100);
    PanoramaView view;
    view.pan(30, -10);
    EXPECT_EQ(view.imageRect(fitted, pane).topLeft(), QPointF(30, 140)) << "30 right, 10 up";

    const QPointF anchor(100, 180);
    const QRectF before = view.imageRect(fitted, pane);
    // The anchor's place within the picture as a share of its size: (100 - 30) / 400 = 0.175 and
    // (180 - 140) / 100 = 0.4. At zoom 1.5 the picture is 600 x 150, so its corner has to land at
    // (-5, 120) for the same spot to stay under the anchor.
    const QPointF fraction((anchor.x() - before.x()) / before.width(), (anchor.y() - before.y()) / before.height());
    view.magnify(0.5, anchor, fitted, pane);
    EXPECT_DOUBLE_EQ(view.zoom, 1.5);
    const QRectF after = view.imageRect(fitted, pane);
    EXPECT_NEAR(after.x() + fraction.x() * after.width(), anchor.x(), 1e-9);
    EXPECT_NEAR(after.y() + fraction.y() * after.height(), anchor.y(), 1e-9);

    // 1.5 * (1 - 1.5) = -0.75, which would turn the picture inside out if it were not held at the
    // lower limit.
    view.magnify(-1.5, anchor, fitted, pane);
    EXPECT_DOUBLE_EQ(view.zoom, 0.2) << "a product of 0 or less becomes the lower limit";
    const QSizeF offset = view.panOffset;
    // The zoom is already 0.2, and half of it is held at 0.2 again. The pan has to be worked out
    // from the zoom really applied, otherwise the picture would creep with each further step at
    // the limit.
    view.magnify(-0.5, anchor, fitted, pane);
    EXPECT_EQ(view.panOffset, offset) << "at a limit nothing moves";
    view.zoom = 20;
    view.magnify(0.1, anchor, fitted, pane);
    EXPECT_DOUBLE_EQ(view.zoom, 20);

    PanoramaView centred;
    // The anchor is the middle of the pane and of the unpanned picture, so growing about it needs
    // no shift.
    centred.magnify(0.3, {200, 200}, fitted, pane);
    EXPECT_NEAR(centred.panOffset.width(), 0, 1e-12);
    EXPECT_NEAR(centred.panOffset.height(), 0, 1e-12);
    PanoramaView degenerate;
    // A picture without size gives no share to keep, as that would divide by zero, so the whole
    // step is dropped and the zoom stays 1.
    degenerate.magnify(0.3, {1, 1}, {0, 0}, pane);
    EXPECT_DOUBLE_EQ(degenerate.zoom, 1.0);
}

TEST(PanoramaPane, ResetByDoubleClickOrSignalAndTheOverlayConditions)
{
    PanoramaPane pane;
    pane.resize(400, 400);
    PanoramaPane::Inputs in;
    in.aspect = 4;
    // The value of the signal means nothing by itself: a reset follows when it differs from the
    // one in the previous inputs.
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
    // The first press reports true and its release false. The second press of a double click
    // resets the zoom and reports nothing, but its release still reports false, hence three
    // entries for four calls.
    pane.catcher()->press(1);
    pane.catcher()->release();
    pane.catcher()->press(2);
    pane.catcher()->release();
    EXPECT_DOUBLE_EQ(pane.view().zoom, 1.0);
    EXPECT_EQ(presses, (std::vector<bool>{true, false, false}));

    pane.catcher()->wheel({0, 10}, false, {100, 100});
    EXPECT_DOUBLE_EQ(pane.view().zoom, 1.0) << "a wheel without Ctrl does nothing";
    // A vertical delta of 10 adds 0.05 to the factor: 1 * 1.05.
    pane.catcher()->wheel({0, 10}, true, {200, 200});
    EXPECT_DOUBLE_EQ(pane.view().zoom, 1.05);
    pane.catcher()->wheel({10, 0}, true, {200, 200});
    EXPECT_DOUBLE_EQ(pane.view().zoom, 1.05) << "only the vertical delta is read";

    EXPECT_FALSE(pane.showsImplantOverlay());
    // The overlay needs several inputs together, so everything but the image width is filled in
    // first and the width is then the one thing that decides.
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

    // A child widget counts as visible only once its parent is shown, so without this the check on
    // the catcher would fail whatever the inputs.
    pane.show();
    EXPECT_TRUE(pane.catcher()->QWidget::isVisible());
    in.forExport = true;
    pane.setInputs(in);
    EXPECT_FALSE(pane.catcher()->QWidget::isVisible()) << "an export pane takes no input";
}

/// Counts the paint events of one widget.
class PaintCount final : public QObject {
public:
    explicit PaintCount(QWidget& widget) { widget.installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Returning false lets the event travel on, so the widget still paints while it is being
        // counted.
        paints += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

/// A 4 x 1 picture: white on the left half, black on the right.
PanoramaPane::Inputs halfWhite()
{
    // Each call builds a separate QImage, so two results are equal in their pixels but share no
    // data.
    QImage image(4, 1, QImage::Format_Grayscale8);
    const uchar row[4] = {255, 255, 0, 0};
    std::copy(row, row + 4, image.scanLine(0));
    PanoramaPane::Inputs in;
    in.image = image;
    in.aspect = 4;
    return in;
}

/// Lets pending paints run (a repaint that was not asked for would come within this time).
void settle() { QTest::qWait(50); }

// The two clicks are stamped 150 ms apart but handled at least 600 ms apart. If handling time
// counted, they would be two single clicks and the zoom would stay at 2.
TEST(PanoramaPane, ADoubleClickIsTimedByItsEventsNotByWhenTheyAreHandled)
{
    PanoramaPane pane;
    pane.resize(400, 400);
    PanoramaPane::Inputs in;
    in.aspect = 4;
    pane.setInputs(in);
    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    QWidget* view = pane.catcher();
    const QPointF at(200, 200);
    const auto click = [&](quint64 milliseconds) { timedClick(view, at, milliseconds); };
    pane.magnifyAt(1.0, {50, 50});
    click(10'000);
    QTest::qWait(600); // the main thread busy for longer than a double click lasts
    click(10'150);
    EXPECT_DOUBLE_EQ(pane.view().zoom, 1.0) << "clicks 150 ms apart are a double click, which resets the zoom";
}

TEST(PanoramaPane, RepaintsOnlyWhenWhatItShowsChanges)
{
    PanoramaPane pane;
    pane.resize(400, 400);
    pane.setInputs(halfWhite());
    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    // The paints caused by showing the window must be over before the counter is attached, or they
    // would be counted as repaints.
    settle();
    PaintCount count(pane);
    pane.setInputs(halfWhite()); // a new copy of the same picture, as every workspace change hands over
    settle();
    EXPECT_EQ(count.paints, 0);

    PanoramaPane::Inputs moved = halfWhite();
    moved.selectedImplantID = core::Uuid::random();
    pane.setInputs(moved);
    EXPECT_TRUE(QTest::qWaitFor([&count] { return count.paints > 0; }, 2000));
    // The wait above ends at the first paint. This one gives a surplus second paint time to
    // arrive, so that the exact count means something.
    settle();
    EXPECT_EQ(count.paints, 1) << "a new selection repaints";
    moved.resetSignal = core::Uuid::random();
    pane.setInputs(moved);
    EXPECT_TRUE(QTest::qWaitFor([&count] { return count.paints > 1; }, 2000));
    EXPECT_EQ(count.paints, 2) << "a reset repaints";
}

TEST(PanoramaPane, ThePictureFollowsPanAndZoomWithBlackAroundAndRoundCorners)
{
    PanoramaPane pane;
    pane.resize(400, 400);
    pane.setInputs(halfWhite());
    // grab() renders the widget into a pixmap without a shown window, and afresh on every call, so
    // each reading sees the current pan and size.
    const auto grey = [&pane](int x, int y) { return qGray(pane.grab().toImage().pixel(x, y)); };
    // The fitted picture is 400 x 100 and covers y from 150 to 250, with its white half at x below
    // 200. The bounds 240 and 15 leave room for smoothing when four pixels are stretched over 400.
    EXPECT_GT(grey(50, 200), 240) << "left half white";
    EXPECT_LT(grey(350, 200), 15) << "right half black";
    EXPECT_LT(grey(50, 100), 15) << "black above the fitted picture";

    // The picture now starts at x = 200, so x = 250 lies 50 points into its white half and x = 50
    // is bare background.
    pane.panDrag(200, 0);
    EXPECT_GT(grey(250, 200), 240) << "the picture moved";
    EXPECT_LT(grey(50, 200), 15);

    pane.resetZoom();
    // With the same 4:1 shape as the picture, the pane has no black margin left, so a dark pixel
    // at (0, 0) can come only from the rounding, and (6, 6) is already inside it.
    pane.resize(400, 100);
    EXPECT_LT(grey(0, 0), 15) << "rounded corner";
    EXPECT_GT(grey(6, 6), 240);
}

} // namespace
} // namespace quor::workspace
