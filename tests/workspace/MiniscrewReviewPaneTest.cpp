// SPDX-License-Identifier: LicenseRef-Quor
#include "WorkspaceTestVolume.h"

#include "desktop/GpuContext.h"
#include "render/MprRenderer.h"
#include "render/VolumeTexture.h"
#include "ui/Fonts.h"
#include "ui/Glass.h"
#include "ui/Palette.h"
#include "workspace/panes/MiniscrewReviewPane.h"

#include <QtGui/QPainter>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace quor::workspace::test {
namespace {

using planning::MiniscrewHandle;

TEST(MiniscrewReviewPaneTest, RequestAtTheDisplaysPixelSize)
{
    // `u` and `v` are the directions of the section in the volume; the plane's normal follows from
    // them as u × v = (0, 1, 0) × (0, 0, -1) = (-1, 0, 0).
    MiniscrewReviewPane::Inputs in;
    in.center = {1, 2, 3};
    in.u = {0, 1, 0};
    in.v = {0, 0, -1};
    in.fieldMM = 16;
    const render::MprRequest r = MiniscrewReviewPane::request(in, QSizeF(300, 200), 2);
    EXPECT_EQ(r.widthPx, 600);
    EXPECT_EQ(r.heightPx, 400);
    // The field spans the shorter side: 16 mm over 200 points × 2 pixels = 400 pixels gives 0.04
    // mm per pixel. Over the 600 pixels of the width it would be about 0.027.
    EXPECT_DOUBLE_EQ(r.pixelMM, 0.04);
    EXPECT_EQ(r.nMM, (core::Vec3{-1, 0, 0}));
    EXPECT_EQ(r.thicknessMM, 0);
    // A pane of less than a point still asks for one pixel.
    EXPECT_EQ(MiniscrewReviewPane::request(in, QSizeF(0.2, 0.2), 1).widthPx, 1);
}

TEST(MiniscrewReviewPaneTest, HandlesAreGrabbedWithinTenPointsTheEntryWinningTies)
{
    // The entry is index 0 and the other handle lies 20 points to its right, so x = 110 is exactly
    // 10 from both. A distance of exactly 10 still grabs (x = 90), 10.5 does not (x = 89.5), and
    // at x = 111 the second handle wins with 9 against 11.
    const std::vector<QPointF> handles{{100, 100}, {120, 100}};
    EXPECT_EQ(MiniscrewReviewPane::grabbedHandle(handles, {90, 100}), 0u);
    EXPECT_EQ(MiniscrewReviewPane::grabbedHandle(handles, {89.5, 100}), std::nullopt);
    EXPECT_EQ(MiniscrewReviewPane::grabbedHandle(handles, {110, 100}), 0u) << "a tie goes to the entry";
    EXPECT_EQ(MiniscrewReviewPane::grabbedHandle(handles, {111, 100}), 1u);
    EXPECT_EQ(MiniscrewReviewPane::grabbedHandle({}, {0, 0}), std::nullopt);
}

TEST(MiniscrewReviewPaneTest, WheelAmountsOfTouchpadsAndMice)
{
    // The first argument is a touchpad's movement in pixels, 10 of them to a step. The second is a
    // mouse wheel's angle, where 120 is one notch in Qt. Only the vertical part counts in either.
    EXPECT_DOUBLE_EQ(MiniscrewReviewPane::scrollAmount({0, 25}, {0, 0}), 2.5);
    EXPECT_DOUBLE_EQ(MiniscrewReviewPane::scrollAmount({}, {0, 120}), 1);
    EXPECT_DOUBLE_EQ(MiniscrewReviewPane::scrollAmount({}, {120, 0}), 0);
    EXPECT_DOUBLE_EQ(MiniscrewReviewPane::scrollAmount({30, 0}, {}), 0);
}

class ReviewPaneFixture : public ::testing::Test {
protected:
    ReviewPaneFixture()
    {
        // The volume is 40 voxels of 0.5 mm a side, 20 mm in all, with its middle near the centre
        // used below. Values rise with x only, from 0 to 39 × 40 = 1560, so the section is a
        // horizontal ramp.
        in.volume = testVolume(40, 40, 40, {0.5, 0.5, 0.5}, [](int x, int, int) { return std::uint16_t(x * 40); });
        in.window = {800, 1600};
        in.center = {10, 10, 10};
        in.fieldMM = 16;
        in.screw.centerMM = {10, 10, 10};
        // With a length of 8 around (10, 10, 10) the screw's ends are at y = 6 and y = 14. The
        // axis points to the end at y = 6, which is the entry.
        in.screw.axisDirection = {0, -1, 0};
        in.screw.length = 8;
        in.screw.diameter = 1.6;
        in.screw.isMiniscrew = true;
        in.handles = {MiniscrewHandle::entry, MiniscrewHandle::tip};
        // Starts and ends go into one list, so that a test can check their order as well as their
        // number.
        in.onDragStart = [this](MiniscrewHandle h) { events.push_back(h == MiniscrewHandle::entry ? "start entry" : "start tip"); };
        in.onDrag = [this](MiniscrewHandle, const core::Vec3& d) { drags.push_back(d); };
        in.onDragEnd = [this] { events.push_back("end"); };
        // Title row and gap are added to 100, which leaves a section of exactly 200 × 100 points.
        // At a field of 16 mm that is 0.16 mm per point, the scale the mouse tests count with.
        pane.resize(200, 100 + MiniscrewReviewPane::kTitleRow + MiniscrewReviewPane::kTitleGap);
        pane.setInputs(in);
        // Rendering here at once gives every test a pane that already has its image, without
        // waiting for events.
        pane.renderNow();
    }

    /// A point of the section in the pane's coordinates.
    QPoint at(double x, double y) const
    {
        return (pane.sectionRect().topLeft() + QPointF(x, y)).toPoint();
    }

    MiniscrewReviewPane::Inputs in;
    MiniscrewReviewPane pane;
    std::vector<std::string> events;
    std::vector<core::Vec3> drags;
};

TEST_F(ReviewPaneFixture, AnImageShowsOnlyForTheRequestItWasMadeFor)
{
    ASSERT_TRUE(pane.shownImage()) << "drawn on the CPU without a GPU texture";
    // The section's size in points, at whatever pixels a point the display has.
    EXPECT_EQ(pane.shownImage()->deviceIndependentSize(), QSizeF(200, 100));
    // The centre moves by 1 mm along z, out of the displayed plane, so the image at hand no longer
    // answers the request.
    in.center = {10, 10, 11};
    pane.setInputs(in);
    EXPECT_FALSE(pane.shownImage()) << "the old image is not shown for the new plane";
    pane.renderNow();
    EXPECT_TRUE(pane.shownImage());
    // The second value of the window is zero, which leaves no range of values to show; even an
    // explicit render must then give no image.
    in.window = {800, 0};
    pane.setInputs(in);
    pane.renderNow();
    EXPECT_FALSE(pane.shownImage()) << "no window, no image";
}

TEST_F(ReviewPaneFixture, ANewPlaneStartsItsSectionAtOnceAndShowsTheSameImage)
{
    // Without a GPU context there is no texture to draw from, so the test is skipped before it
    // asks for one.
    if (!desktop::GpuContext::shared())
        GTEST_SKIP() << "no GPU context";
    in.texture = render::VolumeTexture::make(*in.volume, [] { return false; });
    ASSERT_TRUE(in.texture);
    render::MprRenderer& shared = render::MprRenderer::shared();
    // The renderer is shared across the process, so its cache is emptied before this test counts
    // pending draws.
    shared.clearCache();
    in.center = {10, 10, 12};
    // The plane is new, but the pane is still hidden, so no draw may be queued yet.
    pane.setInputs(in);
    EXPECT_EQ(shared.pendingCount(), 0u) << "not before the pane is shown";
    pane.show();
    pane.resize(pane.width() + 10, pane.height());
    EXPECT_EQ(shared.pendingCount(), 0u) << "nor for a resize";
    in.center = {10, 10, 13};
    // For a visible pane, the new plane queues its draw inside this call, before any paint or
    // render asks for the image.
    pane.setInputs(in);
    EXPECT_EQ(shared.pendingCount(), 1u) << "the draw starts with the new inputs";
    pane.renderNow();
    EXPECT_EQ(shared.pendingCount(), 0u) << "and is taken by the render";

    // A separate renderer draws the same request again, so the comparison is not between an image
    // and itself. The request is built from the pane's own inputs, section size and pixel ratio.
    render::MprRenderer alone(1);
    const auto drawn = alone.render(
        *in.texture, nullptr,
        MiniscrewReviewPane::request(pane.inputs(), pane.sectionRect().size(), pane.devicePixelRatioF()));
    ASSERT_TRUE(drawn && pane.shownImage());
    // QImage's equality also compares the format, hence the conversion before the exact
    // comparison.
    EXPECT_EQ(*pane.shownImage(), drawn->convertToFormat(QImage::Format_RGB32));
}

/// The largest difference of one channel between two images of one size.
int largestDifference(const QImage& a, const QImage& b)
{
    // Both images are brought to one format so that like channels are compared. The loop runs over
    // the first image's size, so callers must pass images of equal size.
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    int largest = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row);
            const QRgb q = y.pixel(col, row);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return largest;
}

TEST_F(ReviewPaneFixture, TheGuideLayerShowsWhatThePaneWouldPaintItself)
{
    if (!desktop::GpuContext::shared())
        GTEST_SKIP() << "no GPU context";
    in.texture = render::VolumeTexture::make(*in.volume, [] { return false; });
    ASSERT_TRUE(in.texture);
    // This plane differs from the one the fixture rendered, so the visible pane has to start a new
    // section, and its guide layer with it.
    in.center = {10, 10, 10.5};
    in.depthGuide = MiniscrewReviewPane::DepthGuide{{0, 1}, 2, {}};
    // Inputs given while hidden start no layer: that pane paints its guides itself.
    MiniscrewReviewPane direct;
    direct.resize(pane.size());
    // The order matters: this pane gets its inputs before it is shown, the other one after.
    direct.setInputs(in);
    direct.show();
    direct.renderNow();
    EXPECT_FALSE(direct.hasGuideLayer());
    pane.show();
    pane.setInputs(in);
    EXPECT_TRUE(pane.hasGuideLayer()) << "a new plane of a shown pane starts its layer";
    pane.renderNow();
    // Grabbing runs the pane's painting, so the picture contains the section, the guides and the
    // title as laid together.
    const QImage layered = pane.grab().toImage();
    EXPECT_TRUE(pane.hasGuideLayer()) << "the paint laid the layer over the image";
    // The sizes must agree before the channels are compared, because the comparison reads the
    // second image at the first one's coordinates.
    ASSERT_EQ(layered.size(), direct.grab().toImage().size());
    // Laid over the image at once, not blended shape by shape: a rounding apart at most.
    EXPECT_LE(largestDifference(layered, direct.grab().toImage()), 2);

    // The screw moves in the same plane: no new section, so no layer; the pane draws the
    // moved screw itself rather than the layer of the old one.
    in.screw.centerMM = {11, 10, 10.5};
    pane.setInputs(in);
    direct.setInputs(in);
    EXPECT_FALSE(pane.hasGuideLayer());
    const QImage moved = pane.grab().toImage();
    // Both panes now paint their guides directly, so the pictures must be equal exactly, without
    // the allowance of 2.
    EXPECT_EQ(moved, direct.grab().toImage());
    // Equality alone would also hold if both panes still showed the old position, so the picture
    // must differ clearly from the earlier one as well.
    EXPECT_GT(largestDifference(moved, layered), 100) << "the screw is drawn where it went";
}

TEST_F(ReviewPaneFixture, TheTitleRowShowsTheCurrentTitle)
{
    // The row's height is in points while the grabbed image is in pixels, hence the factor.
    const auto titleRow = [](MiniscrewReviewPane& p) {
        const QImage image = p.grab().toImage();
        return image.copy(0, 0, image.width(), static_cast<int>(MiniscrewReviewPane::kTitleRow * p.devicePixelRatioF()));
    };
    in.title = QStringLiteral("Sagittal · вдоль");
    pane.setInputs(in);
    const QImage first = titleRow(pane);
    // The second title starts with the first title's text and is far too wide for the 200 points
    // of the pane, so it covers both a longer text and one that has to be cut.
    for (const QString& title : {QStringLiteral("Coronal · поперёк"), QStringLiteral("Sagittal · вдоль ") + QString(40, u'ш')}) {
        SCOPED_TRACE(title.toStdString());
        in.title = title;
        pane.setInputs(in);
        // A new pane has no earlier title to keep, so any difference would come from something
        // left over in the reused one.
        MiniscrewReviewPane fresh;
        fresh.resize(pane.size());
        fresh.setInputs(in);
        const QImage shown = titleRow(pane);
        EXPECT_NE(shown, first);
        EXPECT_EQ(shown, titleRow(fresh)) << "as a pane that never showed another title";
        // As the text drawn left and centred in the row, cut at its end.
        QImage expected(shown.size(), QImage::Format_ARGB32_Premultiplied);
        // With the ratio set, the painter below works in points, like the pane.
        expected.setDevicePixelRatio(pane.devicePixelRatioF());
        expected.fill(pane.palette().window().color()); // a window's grab lies on its background
        QPainter painter(&expected);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(in.titleColor);
        // The dot is 6 points wide and centred on the row's height; the text begins at 12, which
        // leaves a gap of 6.
        painter.drawEllipse(QRectF(0, MiniscrewReviewPane::kTitleRow / 2 - 3, 6, 6));
        painter.setFont(ui::uiFont(12, QFont::Medium));
        painter.setPen(ui::Palette::quorText());
        painter.drawText(QRectF(12, 0, pane.width() - 12, MiniscrewReviewPane::kTitleRow),
                         Qt::AlignLeft | Qt::AlignVCenter, title);
        // Painting has to end before the image is read.
        painter.end();
        EXPECT_LE(largestDifference(shown, expected), 2);
    }
}

/// The largest difference between the corners of `p`'s section and its image laid on
/// black through the section's rounded outline.
int cornerDifference(MiniscrewReviewPane& p)
{
    // The pane must already have an image, since it is dereferenced below; callers assert this
    // first.
    const QImage shown = p.grab().toImage();
    QImage expected(shown.size(), QImage::Format_ARGB32_Premultiplied);
    const double s = p.devicePixelRatioF();
    expected.setDevicePixelRatio(s);
    expected.fill(p.palette().window().color()); // a window's grab lies on its background
    const QRectF r = p.sectionRect();
    // The radius is 14 points unless half of a side is less: a section 100 points high keeps 14,
    // one 20 points high gets 10.
    const double radius = std::min({14.0, r.width() / 2, r.height() / 2});
    QPainter painter(&expected);
    painter.setRenderHint(QPainter::Antialiasing);
    std::vector<QRect> corners;
    // Only the four corner squares are drawn and compared, so the guides in the middle of the
    // section do not disturb the result.
    for (const bool right : {false, true})
        for (const bool bottom : {false, true}) {
            const QRectF square(right ? r.right() - radius : r.left(), bottom ? r.bottom() - radius : r.top(), radius,
                                radius);
            painter.save();
            painter.setClipRect(square);
            // The path is intersected with the square set just before; replacing that clip would
            // let the drawing spill beyond the corner.
            painter.setClipPath(ui::roundedRect(r, radius), Qt::IntersectClip);
            painter.fillRect(square, Qt::black);
            painter.drawImage(r.topLeft(), *p.shownImage());
            painter.restore();
            // The squares are in points and the comparison cuts out pixels, so both position and
            // size are scaled.
            corners.push_back(QRectF(square.topLeft() * s, square.size() * s).toRect());
        }
    painter.end();
    int largest = 0;
    for (const QRect& corner : corners)
        largest = std::max(largest, largestDifference(shown.copy(corner), expected.copy(corner)));
    return largest;
}

TEST_F(ReviewPaneFixture, TheSectionsCornersAreCutByItsRoundedOutline)
{
    pane.show();
    pane.renderNow();
    ASSERT_TRUE(pane.shownImage());
    EXPECT_LE(cornerDifference(pane), 2);
    // A section too low for the full radius rounds its corners less; then the first again.
    MiniscrewReviewPane low;
    // This leaves a section 20 points high, so its corners are expected with a radius of 10.
    low.resize(200, static_cast<int>(MiniscrewReviewPane::kTitleRow + MiniscrewReviewPane::kTitleGap) + 20);
    low.setInputs(in);
    low.show();
    low.renderNow();
    ASSERT_TRUE(low.shownImage());
    EXPECT_LE(cornerDifference(low), 2);
    // The first pane is checked again after one with another radius was painted, which would
    // reveal corner shapes carried over from one pane to the other.
    EXPECT_LE(cornerDifference(pane), 2);
}

TEST_F(ReviewPaneFixture, PressesNearAHandleDragItOthersClick)
{
    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    pane.renderNow();
    // 16 mm over 100 points: the entry (10, 6, 10) lies 25 points above the centre.
    QTest::mousePress(&pane, Qt::LeftButton, {}, at(100, 25));
    // The pointer moves down 10 points, and 10 × 0.16 mm = 1.6 mm, which the section reports as a
    // move along +y.
    QTest::mouseMove(&pane, at(100, 35));
    QTest::mouseRelease(&pane, Qt::LeftButton, {}, at(100, 35));
    // The whole gesture gives one start, naming the grabbed handle, and one end.
    EXPECT_EQ(events, (std::vector<std::string>{"start entry", "end"}));
    ASSERT_FALSE(drags.empty());
    EXPECT_NEAR((drags.back() - core::Vec3{0, 1.6, 0}).length(), 0, 1e-9);

    // Ruler: clicks away from the handles place points; a third starts again.
    in.rulerEnabled = true;
    // Without handles no press can become a drag, so every click goes to the ruler.
    in.handles.clear();
    pane.setInputs(in);
    for (const QPoint p : {at(20, 20), at(40, 20), at(60, 20)})
        QTest::mouseClick(&pane, Qt::LeftButton, {}, p);
    // The first two clicks complete a ruler; the third discards it and leaves its own point as the
    // only one.
    ASSERT_EQ(pane.rulerPoints().size(), 1u);
    // Ruler points are kept in millimetres from the section's centre: the third click is 40 points
    // left of it, so x = -40 × 0.16 = -6.4.
    EXPECT_NEAR(pane.rulerPoints()[0].x, (60 - 100) * 0.16, 1e-9);
    in.center = {10, 10, 12};
    pane.setInputs(in);
    EXPECT_TRUE(pane.rulerPoints().empty()) << "a moved plane drops the ruler";
}

} // namespace
} // namespace quor::workspace::test
