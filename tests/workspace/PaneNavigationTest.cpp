// SPDX-License-Identifier: LicenseRef-Quor
#include "WorkspaceModelFixture.h"
#include "WorkspaceTestVolume.h"

#include "planning/DentalPlaneGeometry.h"
#include "workspace/actions/PaneNavigation.h"

namespace quor::workspace::test {
namespace {

using core::Vec3;
namespace nav = PaneNavigation;

TEST(PaneNavigationTest, WindowDragStepsGrowWithTheWidth)
{
    struct Row {
        double width, dx, dy, expectedWidth, expectedCentre;
    };
    // At a width of 50 each point of drag adds 2 to the width and 1 to the centre; at 3000 it adds
    // 30 and 15. In the last row 5 - 20 would be negative, so the width stops at 1.
    for (const Row r : {Row{50, 10, 5, 70, 5}, Row{3000, 1, 1, 3030, 15}, Row{5, -10, 0, 1, 0}}) {
        const auto w = nav::dragWindow({0, r.width}, r.dx, r.dy);
        EXPECT_DOUBLE_EQ(w.width, r.expectedWidth) << r.width;
        EXPECT_DOUBLE_EQ(w.center, r.expectedCentre) << r.width;
    }
}

class NavigationFixture : public ModelFixture {
protected:
    // Member initializers run before the constructor's body, so the volume below already exists
    // when the model receives it.
    NavigationFixture() { model->setVolume(volume); }
    std::shared_ptr<const volume::Volume> volume = testVolume(100, 80, 60);
};

TEST_F(NavigationFixture, ZoomIsClampedAndAnEndStopMovesNothing)
{
    struct Row {
        double z0, m, expected;
    };
    // The new zoom is the old one times (1 + m), held between 0.2 and 20: 19 x 1.1 = 20.9 becomes
    // 20, and 0.2 x 0.5 = 0.1 stays at 0.2.
    for (const Row r : {Row{1, 0.1, 1.1}, Row{19, 0.1, 20}, Row{20, 0.5, 20}, Row{0.2, -0.5, 0.2}}) {
        model->setPaneZooms({{DentalPlane::axial, r.z0}});
        model->setPaneCenters({{DentalPlane::axial, {30, 30, 30}}});
        // The anchor is far from the middle, so a shift worked out from the unclamped zoom would
        // visibly move the centre at an end stop.
        nav::magnifyPane(*model, DentalPlane::axial, *volume, r.m, 0.9, 0.1, 400, 300);
        EXPECT_NEAR(model->paneZooms().at(DentalPlane::axial), r.expected, 1e-12) << r.z0;
        if (r.expected == r.z0) {
            EXPECT_EQ(model->paneCenters().at(DentalPlane::axial), (Vec3{30, 30, 30}));
        }
    }
}

TEST_F(NavigationFixture, ZoomKeepsThePointUnderTheAnchor)
{
    // Axial pane of 400 x 300 points: fit = max(100 / 400, 80 / 300) mm per point.
    const double fit = nav::fitScale(*volume, DentalPlane::axial, 400, 300);
    // The larger of the two scales is taken, 0.267 rather than 0.25, so that the whole slice fits
    // into the pane.
    EXPECT_DOUBLE_EQ(fit, 80.0 / 300.0);
    model->setPaneCenters({{DentalPlane::axial, {50, 40, 30}}});
    const auto axes = nav::planeAxes(*model, DentalPlane::axial);
    // Reads zoom and centre from the model on each call, so the same lambda gives the point before
    // and after the zoom.
    const auto pointUnder = [&](double fx, double fy) {
        const double s = fit / model->paneZooms().at(DentalPlane::axial);
        return model->paneCenters().at(DentalPlane::axial) + axes.u * ((fx - 0.5) * 400 * s) +
               axes.v * ((fy - 0.5) * 300 * s);
    };
    const Vec3 before = pointUnder(0.7, 0.4);
    // Doubles the zoom. The anchor lies at x = 50 + 80 x 0.267 = 71.33, and with half the scale
    // the centre has to move to 60.67 to keep it there.
    nav::magnifyPane(*model, DentalPlane::axial, *volume, 1.0, 0.7, 0.4, 400, 300);
    const Vec3 after = pointUnder(0.7, 0.4);
    EXPECT_NEAR(after.x, before.x, 1e-9);
    EXPECT_NEAR(after.y, before.y, 1e-9);
    EXPECT_DOUBLE_EQ(model->paneZooms().at(DentalPlane::axial), 2.0);
}

TEST_F(NavigationFixture, FirstPanStartsAtTheVolumeCentreAndStaysInTheBoxInPlane)
{
    // With no centre stored, the pan has to begin at the middle of the volume, (50, 40) in this
    // plane.
    model->setPaneCenters({});
    nav::panPane(*model, DentalPlane::axial, *volume, 10, 0, 400, 300);
    const double s = 80.0 / 300.0;
    const Vec3 c = model->paneCenters().at(DentalPlane::axial);
    // Dragging right moves the centre left, so the image follows the pointer: 50 - 2.67 = 47.33.
    EXPECT_NEAR(c.x, 50 - 10 * s, 1e-12);
    EXPECT_NEAR(c.y, 40, 1e-12);
    // A huge pan stops at the box edge; the depth along the normal is kept even outside.
    model->setPaneCenters({{DentalPlane::axial, {50, 40, 75}}});
    nav::panPane(*model, DentalPlane::axial, *volume, -1e6, 0, 400, 300);
    EXPECT_EQ(model->paneCenters().at(DentalPlane::axial), (Vec3{100, 40, 75}));
}

TEST_F(NavigationFixture, RotationKeepsEveryPlaneThroughTheCrosshair)
{
    model->setCrosshairMM({40, 30, 20});
    // Both centres start off their planes through the crosshair; the axial one is 30 mm too high.
    // Even the angle 0 has to bring them back.
    model->setPaneCenters({{DentalPlane::axial, {10, 10, 50}}, {DentalPlane::coronal, {60, 5, 5}}});
    // The model is not reset between the angles, so the rotations add up.
    for (const double angle : {0.0, 0.3, -1.2}) {
        nav::rotateAboutPane(*model, DentalPlane::sagittal, angle);
        for (const DentalPlane p : kDentalPlanes) {
            const Vec3 n = nav::planeAxes(*model, p).n;
            EXPECT_NEAR(n.dot(model->paneCenters().at(p) - model->crosshairMM()), 0.0, 1e-9);
        }
    }
    // Turning about a pane's own normal must leave that normal as it was.
    const Vec3 sagittalNormal = nav::planeAxes(*model, DentalPlane::sagittal).n;
    EXPECT_NEAR(sagittalNormal.x, -1.0, 1e-12);
}

TEST_F(NavigationFixture, ResetPutsZoomOneAndTheCentreOnTheCrosshair)
{
    model->setCrosshairMM({1, 2, 3});
    model->setPaneZooms({{DentalPlane::coronal, 7.0}});
    nav::resetPaneZoom(*model, DentalPlane::coronal);
    EXPECT_EQ(model->paneZooms().at(DentalPlane::coronal), 1.0);
    EXPECT_EQ(model->paneCenters().at(DentalPlane::coronal), (Vec3{1, 2, 3}));
}

TEST(PaneNavigationTest, TinyPanesCountAsOnePoint)
{
    const auto volume = testVolume(10, 10, 10);
    // Both sides count as 1 point, which gives 10 / 1 and avoids dividing by the zero height.
    EXPECT_DOUBLE_EQ(nav::fitScale(*volume, DentalPlane::axial, 0.2, 0), 10.0);
}

TEST(PaneNavigationTest, AnAxisOfOneVoxelHasNoDepthToLeave)
{
    struct Row {
        int cols, rows, slices;
        Vec3 expected;
    };
    // Spacing (0.5, 0.4, 2): the voxels' box, flat along the plane of a lone voxel.
    for (const Row r : {Row{10, 20, 30, {5, 8, 60}}, Row{10, 20, 1, {5, 8, 0}}, Row{1, 20, 2, {0, 8, 4}},
                        Row{10, 1, 30, {5, 0, 60}}}) {
        const auto volume = testVolume(r.cols, r.rows, r.slices, {0.5, 0.4, 2});
        // An axis is its voxel count times the spacing, 10 x 0.5 = 5, except that a single voxel
        // gives 0. Two slices already count in full, 2 x 2 = 4.
        EXPECT_EQ(nav::extentOf(*volume), r.expected) << r.cols << " x " << r.rows << " x " << r.slices;
    }
}

} // namespace
} // namespace quor::workspace::test
