// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/model/MPRViewState.h"

#include "planning/DentalPlaneGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace quor::workspace {
namespace {

using core::Vec3;
using volume::Mat3;

// Checks how one MPR view state is blended into another and how a new rotation carries the pane
// centres along. The helper builds complete states, with a centre and a zoom for every plane, and
// the tests then remove or change single entries to reach the edge cases. Rotations blend along
// the shorter arc, zooms by ratio, and centres as offsets from the moving crosshair. Blended
// rotations are compared with a tolerance, whereas the end states must come back exactly.
MPRViewState stateWith(const Mat3& rotation, const Vec3& crosshair, double zoom)
{
    MPRViewState s;
    s.rotation = rotation;
    s.crosshair = crosshair;
    for (const DentalPlane plane : kDentalPlanes) {
        s.paneCenters[plane] = crosshair;
        s.paneZooms[plane] = zoom;
    }
    return s;
}

void expectNear(const Mat3& a, const Mat3& b, double tolerance = 1e-9)
{
    // Comparing component by component lets a failure show which entry is off; the tolerance
    // absorbs rounding from the trigonometry.
    for (std::size_t c = 0; c < 3; ++c) {
        EXPECT_NEAR(a.column(c).x, b.column(c).x, tolerance);
        EXPECT_NEAR(a.column(c).y, b.column(c).y, tolerance);
        EXPECT_NEAR(a.column(c).z, b.column(c).z, tolerance);
    }
}

TEST(MPRViewStateTest, EndsAreReturnedUnchangedEvenWithPartialMaps)
{
    // This state has one zoom and no centres at all, so any filling of gaps at the ends would show
    // as a difference.
    MPRViewState from;
    from.paneZooms[DentalPlane::axial] = 3;
    MPRViewState to = stateWith(planning::rotationMatrixAboutAxis({0, 0, 1}, 1), {1, 2, 3}, 2);
    EXPECT_EQ(MPRViewState::interpolated(from, to, Mat3::identity(), 0), from);
    // A t below 0 is treated as the start and does not extrapolate.
    EXPECT_EQ(MPRViewState::interpolated(from, to, Mat3::identity(), -1), from);
    EXPECT_EQ(MPRViewState::interpolated(from, to, Mat3::identity(), 1), to);
    // Between the ends, every plane gets a centre and a zoom even though the start state lacks
    // most of them.
    const MPRViewState mid = MPRViewState::interpolated(from, to, Mat3::identity(), 0.5);
    EXPECT_EQ(mid.paneCenters.size(), 3u);
    EXPECT_EQ(mid.paneZooms.size(), 3u);
}

TEST(MPRViewStateTest, SlerpHalvesTheAngleAndTakesTheShorterWay)
{
    const Mat3 base = Mat3::identity();
    const MPRViewState from = stateWith(planning::rotationMatrixAboutAxis({0, 0, 1}, -0.4), {}, 1);
    const MPRViewState to = stateWith(planning::rotationMatrixAboutAxis({0, 0, 1}, 0.8), {}, 1);
    // The halfway angle is (-0.4 + 0.8) / 2 = 0.2 radians.
    expectNear(MPRViewState::interpolated(from, to, base, 0.5).rotation,
               planning::rotationMatrixAboutAxis({0, 0, 1}, 0.2));
    // 170 degrees to -170 degrees: the short way passes 180, not 0.
    const double a = 170.0 * std::numbers::pi / 180.0;
    const MPRViewState far0 = stateWith(planning::rotationMatrixAboutAxis({0, 0, 1}, a), {}, 1);
    const MPRViewState far1 = stateWith(planning::rotationMatrixAboutAxis({0, 0, 1}, -a), {}, 1);
    // A turn by pi and one by -pi give the same matrix up to rounding, so it does not matter from
    // which side the blend arrives.
    expectNear(MPRViewState::interpolated(far0, far1, base, 0.5).rotation,
               planning::rotationMatrixAboutAxis({0, 0, 1}, std::numbers::pi));
    // Blending happens relative to the base: equal rotations stay for every t.
    const Mat3 tilted = planning::rotationMatrixAboutAxis({1, 1, 0}, 0.7);
    const MPRViewState same = stateWith(tilted, {}, 1);
    for (const double t : {0.1, 0.5, 0.9})
        expectNear(MPRViewState::interpolated(same, same, planning::rotationMatrixAboutAxis({0, 1, 0}, 0.3), t).rotation,
                   tilted);
}

TEST(MPRViewStateTest, ZoomsBlendGeometricallyAndCentresFollowTheirPlanes)
{
    MPRViewState from = stateWith(Mat3::identity(), {0, 0, 0}, 1);
    MPRViewState to = stateWith(Mat3::identity(), {10, 0, 0}, 4);
    // A zoom of 0 has no ratio to blend by, so it is raised to 0.01 first. The ratio to 4 is then
    // 400, and halfway gives 0.01 x 20 = 0.2.
    from.paneZooms[DentalPlane::coronal] = 0;
    from.paneCenters[DentalPlane::axial] = {0, 4, 0};
    // A missing centre counts as lying on the crosshair, so the axial offset shrinks from (0, 4,
    // 0) to nothing and is (0, 2, 0) halfway.
    to.paneCenters.erase(DentalPlane::axial);
    const MPRViewState mid = MPRViewState::interpolated(from, to, Mat3::identity(), 0.5);
    // The blend is geometric: the square root of 1 x 4 is 2, where a linear one would give 2.5.
    EXPECT_DOUBLE_EQ(mid.paneZooms.at(DentalPlane::axial), 2.0);
    EXPECT_DOUBLE_EQ(mid.paneZooms.at(DentalPlane::coronal), 0.01 * std::pow(400.0, 0.5));
    EXPECT_EQ(mid.crosshair, (Vec3{5, 0, 0}));
    // Axial centre: offset (0, 4, 0) at the start, none at the end (the crosshair).
    EXPECT_EQ(mid.paneCenters.at(DentalPlane::axial), (Vec3{5, 2, 0}));
}

TEST(MPRViewStateTest, WithRotationMovesCentresOntoPlanesThroughTheCrosshair)
{
    MPRViewState s = stateWith(Mat3::identity(), {10, 10, 10}, 1);
    // This centre is panned within the axial plane but shares z = 10 with the crosshair, so the
    // same rotation has nothing to correct.
    s.paneCenters[DentalPlane::axial] = {12, 13, 10};
    EXPECT_EQ(s.withRotation(Mat3::identity()), s);
    // Now the centre is 7 mm off the plane. Only the part along the normal is removed, so the pan
    // of (2, 3) survives.
    s.paneCenters[DentalPlane::axial] = {12, 13, 17};
    const MPRViewState turned = s.withRotation(Mat3::identity());
    EXPECT_EQ(turned.paneCenters.at(DentalPlane::axial), (Vec3{12, 13, 10}));
}

TEST(MPRViewStateTest, EqualityIsExact)
{
    const MPRViewState a = stateWith(Mat3::identity(), {1, 2, 3}, 1);
    MPRViewState b = a;
    EXPECT_EQ(a, b);
    // The change is far below any drawing precision but still counts, as equality uses no
    // tolerance.
    b.rotation.columns[0].x += 1e-12;
    EXPECT_NE(a, b);
    MPRViewState c = a;
    c.crosshair.x = std::nan("");
    // NaN is unequal to itself, and the state inherits this, so a state holding one compares as
    // changed even against itself.
    EXPECT_NE(c, c);
}

} // namespace
} // namespace quor::workspace
