// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/screen/MiniscrewReviewState.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quor::workspace::test {
namespace {

using planning::DentalPlane;
using planning::MiniscrewHandle;
using planning::OrthodonticMiniscrew;

// Drives the review state of one screw through zoom, depth changes and handle drags, and compares
// what it reports with geometry worked out by hand. The helpers build a screw that enters at (20,
// 20, 20) and points up z unless told otherwise, inside a 40 mm box with 0.3 mm voxels by default.
// The tests change the state and then read it back, so the expected numbers depend on the order of
// calls within each test.
OrthodonticMiniscrew screwOf(double length, double diameter = 1.6, core::Vec3 direction = {0, 0, 1})
{
    OrthodonticMiniscrew s;
    s.id = core::Uuid::random();
    s.entryMM = {20, 20, 20};
    s.direction = direction;
    s.size = {diameter, length};
    return s;
}

MiniscrewReviewState reviewOf(const OrthodonticMiniscrew& screw, core::Vec3 spacing = {0.3, 0.3, 0.3})
{
    return MiniscrewReviewState(screw, planning::MiniscrewReviewOrientation::make(volume::Mat3::identity(), screw.direction),
                                {40, 40, 40}, spacing);
}

TEST(MiniscrewReviewStateTest, FieldOfViewAndZoomSteps)
{
    struct Case {
        double length;
        int zoomIns;
        double fieldMM;
    };
    // At scale 1 the 10 mm screw gets an 18 mm field. Ten zoom steps give 18 / 2 = 9 mm because
    // the scale stops at 2, so the presses past the limit must change nothing.
    for (const Case& c : {Case{6, 0, 16}, Case{10, 0, 18}, Case{10, 10, 9}}) {
        MiniscrewReviewState review = reviewOf(screwOf(c.length));
        for (int i = 0; i < c.zoomIns; ++i)
            review.zoomIn();
        EXPECT_DOUBLE_EQ(review.fieldMM(), c.fieldMM) << c.length << " mm, " << c.zoomIns << " zoom steps";
        EXPECT_DOUBLE_EQ(review.section(DentalPlane::sagittal, false).fieldMM, c.fieldMM);
    }

    MiniscrewReviewState in = reviewOf(screwOf(8));
    // Each step multiplies the scale by 1.25. The fourth would give 1.953125 x 1.25 = 2.44 and is
    // cut to 2.0, so zooming in must still be allowed at 1.953125.
    for (const double expected : {1.25, 1.5625, 1.953125, 2.0}) {
        ASSERT_TRUE(in.canZoomIn());
        in.zoomIn();
        EXPECT_DOUBLE_EQ(in.fieldScale(), expected);
    }
    EXPECT_FALSE(in.canZoomIn());

    MiniscrewReviewState out = reviewOf(screwOf(8));
    // Zooming out divides by 1.25, and 0.512 / 1.25 = 0.41 is cut to 0.5.
    for (const double expected : {0.8, 0.64, 0.512, 0.5}) {
        ASSERT_TRUE(out.canZoomOut());
        out.zoomOut();
        EXPECT_DOUBLE_EQ(out.fieldScale(), expected);
    }
    EXPECT_FALSE(out.canZoomOut());
}

TEST(MiniscrewReviewStateTest, OneSectionAcrossTheScrewAndTwoAlongIt)
{
    const core::Vec3 d = core::Vec3{0.3, -0.2, 1}.normalized();
    MiniscrewReviewState review = reviewOf(screwOf(8, 1.6, d));
    review.setDepth(3);
    for (const DentalPlane plane : planning::kDentalPlanes) {
        const auto s = review.section(plane, true);
        if (s.transverse) {
            EXPECT_EQ(plane, DentalPlane::axial);
            // The absolute value accepts a normal pointing either way along the screw.
            EXPECT_NEAR(std::abs(s.n.dot(d)), 1, 1e-12);
            const core::Vec3 expectedCentre = review.screw().entryMM + d * 3.0;
            EXPECT_NEAR((s.center - expectedCentre).length(), 0, 1e-12);
            EXPECT_TRUE(s.handles.empty());
            EXPECT_FALSE(s.depthGuide);
        } else {
            EXPECT_NEAR(s.n.dot(d), 0, 1e-12) << "the section contains the axis";
            EXPECT_NEAR((s.center - (review.screw().entryMM + review.screw().tip()) / 2.0).length(), 0, 1e-12);
            EXPECT_EQ(s.handles, (std::vector<MiniscrewHandle>{MiniscrewHandle::entry, MiniscrewHandle::tip}));
            ASSERT_TRUE(s.depthGuide);
            // The offset counts from the middle of the 8 mm screw, where these sections are
            // centred, so depth 3 lies at 3 - 4 = -1.
            EXPECT_NEAR(s.depthGuide->offset, 3 - 4, 1e-12);
            EXPECT_NEAR(std::hypot(s.depthGuide->axis.x, s.depthGuide->axis.y), 1, 1e-12);
        }
        ASSERT_TRUE(s.axis) << "the axis is drawn on every section";
    }
    EXPECT_FALSE(review.section(DentalPlane::coronal, false).axis);
    review.setRulerEnabled(true);
    EXPECT_TRUE(review.section(DentalPlane::coronal, false).handles.empty()) << "no handles while measuring";
}

TEST(MiniscrewReviewStateTest, DepthByScrollAndByClicksStaysOnTheScrew)
{
    MiniscrewReviewState review = reviewOf(screwOf(8));
    review.scroll(2);
    EXPECT_DOUBLE_EQ(review.depth(), 0.6);
    review.scroll(-100);
    EXPECT_DOUBLE_EQ(review.depth(), 0);
    review.scroll(100);
    EXPECT_DOUBLE_EQ(review.depth(), 8);
    // An offset of -1 from the middle means depth 4 - 1 = 3, whatever the depth was before (8
    // here). The next call asks for 4 - 10 = -6 and is held at 0.
    review.navigate(-1, 8);
    EXPECT_DOUBLE_EQ(review.depth(), 3);
    review.navigate(-10, 8);
    EXPECT_DOUBLE_EQ(review.depth(), 0);

    // A screw shorter than the smallest voxel: one scroll unit is the whole screw.
    MiniscrewReviewState tiny = reviewOf(screwOf(0.2), {0.3, 0.4, 0.5});
    // Half a unit of 0.2 mm is 0.1 mm; with the 0.3 mm voxel as the unit it would be 0.15.
    tiny.scroll(0.5);
    EXPECT_DOUBLE_EQ(tiny.depth(), 0.1);
}

TEST(MiniscrewReviewStateTest, HandleDragsWorkOnTheScrewAsItWasAtThePress)
{
    MiniscrewReviewState review = reviewOf(screwOf(8));
    const OrthodonticMiniscrew start = review.screw();
    const auto planeAtPress = review.section(DentalPlane::sagittal, false);

    review.beginDrag(DentalPlane::sagittal);
    review.drag(MiniscrewHandle::tip, {0, 4, 0});
    review.drag(MiniscrewHandle::tip, {0, 8, 0}); // from the press, not accumulated
    // The tip starts 8 mm above the entry, so a shift of 8 along y puts it at (0, 8, 8) from the
    // entry. Adding up both drags would give (0, 12, 8) instead.
    EXPECT_NEAR((review.screw().direction - core::Vec3{0, 1, 1}.normalized()).length(), 0, 1e-12);
    // The dragged section keeps its plane and loses its depth guide; the others follow.
    const auto dragged = review.section(DentalPlane::sagittal, false);
    EXPECT_EQ(dragged.n, planeAtPress.n);
    EXPECT_FALSE(dragged.depthGuide);
    EXPECT_NEAR(std::abs(review.section(DentalPlane::axial, false).n.dot(review.screw().direction)), 1, 1e-12);

    // The tip dragged onto the entry keeps the direction of the press.
    review.drag(MiniscrewHandle::tip, {0, 0, -8});
    // Entry and tip now coincide, and a zero-length vector has no direction to take.
    EXPECT_EQ(review.screw().direction, start.direction);
    review.endDrag();
    EXPECT_FALSE(review.draggedPane());

    // The entry stops at the box; the tip may stick out, which the warning reports.
    EXPECT_FALSE(review.partlyOutside());
    review.beginDrag(DentalPlane::coronal);
    // The entry would land at z = 20 + 30 = 50 and is held at 40, which leaves the 8 mm screw's
    // tip at 48, outside the box.
    review.drag(MiniscrewHandle::entry, {0, 0, 30});
    review.endDrag();
    EXPECT_EQ(review.screw().entryMM, (core::Vec3{20, 20, 40}));
    EXPECT_TRUE(review.partlyOutside());
}

} // namespace
} // namespace quor::workspace::test
