// SPDX-License-Identifier: LicenseRef-Quor
#include "planning/DentalPlaneGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace quor::planning {
namespace {

using core::Vec2;
using core::Vec3;
using volume::Mat3;

// Checks the geometry behind the dental planes: their axes, clamping, voxel steps, crossing lines,
// pane rectangles and the rotation that lays a plane across a screw. Two helpers compare vectors
// by component and test a set of axes for unit length, right angles and handedness. The tests on
// screw orientation build plane axes again from the rotated matrices, so they rest on the
// conventions that the first basis test pins down.
void expectNear(const Vec3& actual, const Vec3& expected, double tolerance = 1e-12)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

void expectRightHandedOrthonormal(const DentalPlaneAxes& axes)
{
    EXPECT_NEAR(axes.u.length(), 1, 1e-12);
    EXPECT_NEAR(axes.v.length(), 1, 1e-12);
    EXPECT_NEAR(axes.n.length(), 1, 1e-12);
    EXPECT_NEAR(axes.u.dot(axes.v), 0, 1e-12);
    // With u and v already at unit length and right angles, this equality rejects a mirrored set,
    // where the cross product would be -n.
    expectNear(axes.u.cross(axes.v), axes.n);
}

TEST(DentalPlaneGeometryTest, BasisOfEachPlaneWithStraightMatrices)
{
    struct Case {
        DentalPlane plane;
        Vec3 u, v, n;
    };
    // The normal is column 2 for axial, minus column 0 for sagittal and column 1 for coronal. v is
    // column 1 for axial and minus column 2 for the others, and u is v x n: for coronal, (0, 0,
    // -1) x (0, 1, 0) = (1, 0, 0).
    const Case cases[] = {
        {DentalPlane::axial, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {DentalPlane::sagittal, {0, 1, 0}, {0, 0, -1}, {-1, 0, 0}},
        {DentalPlane::coronal, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(dentalPlaneName(c.plane)));
        const DentalPlaneAxes axes = dentalPlaneBasis(c.plane, Mat3::identity(), Mat3::identity());
        expectNear(axes.u, c.u);
        expectNear(axes.v, c.v);
        expectNear(axes.n, c.n);
    }
}

TEST(DentalPlaneGeometryTest, DownCandidateAlongTheNormalFallsBackOnAFixedAxis)
{
    // Axial with B's column 1 on the normal: v falls back on x.
    const Mat3 up = Mat3::fromColumns({1, 0, 0}, {0, 0, 1}, {0, 1, 0});
    const DentalPlaneAxes axes = dentalPlaneBasis(DentalPlane::axial, Mat3::identity(), up);
    expectNear(axes.v, {1, 0, 0});
    // u still follows as v x n, here x cross z = -y.
    expectNear(axes.u, {0, -1, 0});
    expectNear(axes.n, {0, 0, 1});

    // |n.x| = 0.9 exactly takes y instead (x would lie too close to the normal).
    const Vec3 n{0.9, 0.0, std::sqrt(1.0 - 0.81)};
    // Normalising must leave exactly 0.9. A value one rounding step lower would land on the other
    // side of the limit, and the case would no longer test the boundary.
    ASSERT_EQ(n.normalized().x, 0.9);
    const Mat3 tilted = Mat3::fromColumns({1, 0, 0}, n, n);
    const DentalPlaneAxes fallback = dentalPlaneBasis(DentalPlane::axial, tilted, tilted);
    expectNear(fallback.v, {0, 1, 0});
    expectRightHandedOrthonormal(fallback);
}

TEST(DentalPlaneGeometryTest, ReflectedOrientationStillGivesARightHandedBasis)
{
    // Slices running against the patient's superior axis: a reflection.
    const Mat3 reflected = Mat3::fromColumns({1, 0, 0}, {0, 1, 0}, {0, 0, -1});
    const Mat3 turned = rotationMatrixAboutAxis({1, 2, 3}, 0.4);
    for (const DentalPlane plane : kDentalPlanes) {
        SCOPED_TRACE(std::string(dentalPlaneName(plane)));
        expectRightHandedOrthonormal(dentalPlaneBasis(plane, reflected, reflected));
        // Here the normal and the down direction come from unrelated matrices, so v has to be made
        // perpendicular to the normal first.
        expectRightHandedOrthonormal(dentalPlaneBasis(plane, turned, reflected));
    }
}

TEST(DentalPlaneGeometryTest, ClampsIntoTheBox)
{
    const Vec3 extent{10, 20, 30};
    // Each coordinate is held to 0...extent on its own: -1 becomes 0, 25 becomes 20 and 12 stays.
    EXPECT_EQ(clampToExtent({-1, 25, 12}, extent), (Vec3{0, 20, 12}));
    // Along the normal the point stays outside; across it, it comes inside.
    EXPECT_EQ(clampToExtentInPlane({-5, 25, 40}, {0, 0, 1}, extent), (Vec3{0, 20, 40}));
}

TEST(DentalPlaneGeometryTest, VoxelStepAlongADirection)
{
    struct Case {
        Vec3 direction;
        Vec3 spacing;
        double step;
    };
    // The step is one over the voxels crossed per mm of unit direction. For {1, 1, 0} each of x
    // and y gives 0.707 / 0.2 = 3.54, together 5 voxels per mm, so the step is 0.2. In the last
    // case z does not move, yet 0 / NAN is still NAN and reaches the sum.
    const Case cases[] = {
        {{0, 0, 1}, {0.2, 0.2, 0.3}, 0.3},
        {{1, 1, 0}, {0.2, 0.2, 0.3}, 0.2},
        {{0, 0, 0}, {0.2, 0.2, 0.3}, 0.0},
        {{0, 0, 1}, {0.2, 0.2, 0.0}, 0.0},  // infinite voxels per mm: no step
        {{1, 0, 0}, {0.2, 0.2, NAN}, 0.0}, // a spacing that is not a number spoils the step
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.direction.x << "," << c.direction.y << "," << c.direction.z);
        EXPECT_NEAR(voxelStepAlong(c.direction, c.spacing), c.step, 1e-12);
    }
}

TEST(DentalPlaneGeometryTest, CrossPlaneDirections)
{
    const auto axial = crossPlaneDirections(DentalPlane::axial, Mat3::identity(), Mat3::identity());
    ASSERT_EQ(axial.size(), 2u);
    EXPECT_EQ(axial[0].first, DentalPlane::sagittal);
    // Lines are given in the plane's own u and v. The direction is this plane's normal cross the
    // other one's: z x (-x) = -y for sagittal, and z x y = -x for coronal.
    EXPECT_NEAR(axial[0].second.x, 0, 1e-12);
    EXPECT_NEAR(axial[0].second.y, -1, 1e-12);
    EXPECT_EQ(axial[1].first, DentalPlane::coronal);
    EXPECT_NEAR(axial[1].second.x, -1, 1e-12);
    EXPECT_NEAR(axial[1].second.y, 0, 1e-12);

    // A rotation whose sagittal normal (-column 0) coincides with the axial one (column 2)
    // leaves the sagittal line out.
    const Mat3 degenerate = Mat3::fromColumns({0, 0, -1}, {0, 1, 0}, {0, 0, 1});
    const auto lines = crossPlaneDirections(DentalPlane::axial, degenerate, Mat3::identity());
    // Parallel normals have a zero cross product, which gives no direction to draw. The coronal
    // normal, column 1, is untouched, so its line remains.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].first, DentalPlane::coronal);
}

TEST(DentalPlaneGeometryTest, RotationAboutAnAxis)
{
    const Mat3 quarter = rotationMatrixAboutAxis({0, 0, 2}, std::numbers::pi / 2);
    expectNear(quarter * Vec3{1, 0, 0}, {0, 1, 0});
    // An axis this short gives no usable direction, so the result is no turn at all.
    EXPECT_EQ(rotationMatrixAboutAxis({0, 0, 1e-10}, 1.0), Mat3::identity());
}

TEST(DentalPlaneGeometryTest, RectanglesClippedToAPaneAndHitTested)
{
    const PaneRect pane{100, 50, 200, 100};
    const std::vector<PaneRect> frames{
        {80, 40, 60, 30},   // overlaps the top-left corner
        {400, 40, 10, 10},  // misses the pane
        {150, 60, 0, 10},   // empty
        {250, 120, 100, 100}, // overlaps the bottom-right corner
    };
    const std::vector<PaneRect> local = clipRectsToLocal(frames, pane);
    ASSERT_EQ(local.size(), 2u);
    // The first frame spans x 80...140 and y 40...70. Clipped to the pane it starts at (100, 50),
    // which is local (0, 0), and 40 x 20 of it remains. Survivors keep their order.
    EXPECT_EQ(local[0], (PaneRect{0, 0, 40, 20}));
    EXPECT_EQ(local[1], (PaneRect{150, 70, 50, 30}));
    EXPECT_TRUE(clipRectsToLocal(frames, std::nullopt).empty());
    EXPECT_TRUE(clipRectsToLocal(frames, PaneRect{0, 0, 0, 10}).empty());

    EXPECT_FALSE(anyRectContains({}, 10, 10, 100));
    // y runs up from the bottom: the top edge (y = height) is local y 0.
    EXPECT_TRUE(anyRectContains(local, 0, 100, 100));
    // y 80.1 in a height of 100 is local y 19.9, just inside the 20 high rectangle.
    EXPECT_TRUE(anyRectContains(local, 39.9, 80.1, 100));
    EXPECT_FALSE(anyRectContains(local, 40, 90, 100)); // right edge excluded
    // An empty rectangle contains no point, not even its own corner.
    EXPECT_FALSE(anyRectContains({PaneRect{0, 0, 0, 50}}, 0, 100, 100));
}

TEST(DentalPlaneGeometryTest, ReviewOrientationPicksThePlaneAcrossTheScrew)
{
    struct Case {
        Vec3 direction;
        DentalPlane plane;
        Vec3 sourceNormal;
    };
    // The plane chosen is the one whose normal lies closest to the direction in either sense, and
    // axial wins ties. The source normal is then signed to point the screw's way: for {0.1, -3,
    // 0.5} the coronal normal y becomes -y.
    const Case cases[] = {
        {{0, 0, -1}, DentalPlane::axial, {0, 0, -1}},
        {{1, 0, 0.2}, DentalPlane::sagittal, {1, 0, 0}},
        {{0.1, -3, 0.5}, DentalPlane::coronal, {0, -1, 0}},
        {{1, 0, 1}, DentalPlane::axial, {0, 0, 1}},   // tie of axial and sagittal
        {{0, 1, -1}, DentalPlane::axial, {0, 0, -1}}, // tie of axial and coronal
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.direction.x << "," << c.direction.y << "," << c.direction.z);
        const auto o = MiniscrewReviewOrientation::make(Mat3::identity(), c.direction);
        EXPECT_EQ(o.transversePlane, c.plane);
        expectNear(o.sourceNormal, c.sourceNormal);
        // This axis lies in the chosen plane, so a half turn about it reverses the normal.
        expectNear(o.halfTurnAxis, dentalPlaneBasis(c.plane, Mat3::identity(), Mat3::identity()).u);
        EXPECT_EQ(o.anatomicalRotation, Mat3::identity());
    }
}

TEST(DentalPlaneGeometryTest, AlignedRotationPutsTheTransversePlaneAcrossTheScrew)
{
    const Mat3 anatomical = rotationMatrixAboutAxis({0.3, -1, 0.2}, 0.7);
    const Vec3 start = Vec3{0.2, 0.1, -1}.normalized();
    const auto o = MiniscrewReviewOrientation::make(anatomical, start);

    // Along the source normal: the anatomical matrix, bit for bit.
    EXPECT_EQ(o.alignedRotation(o.sourceNormal), anatomical);
    // Against it: the half turn about the right axis.
    const Mat3 half = multiply(rotationMatrixAboutAxis(o.halfTurnAxis, std::numbers::pi), anatomical);
    // Opposite directions have a zero cross product and so define no turning axis; the stored one
    // decides.
    EXPECT_EQ(o.alignedRotation(-o.sourceNormal), half);

    for (const Vec3& d : {start, Vec3{1, 0.4, -0.3}.normalized(), Vec3{-0.2, 0.9, 0.1}.normalized()}) {
        SCOPED_TRACE(testing::Message() << d.x << "," << d.y << "," << d.z);
        const Mat3 turned = o.alignedRotation(d);
        // An unchanged determinant shows that the result was only turned, not mirrored or scaled.
        EXPECT_NEAR(determinant(turned), determinant(anatomical), 1e-12);
        for (const DentalPlane plane : kDentalPlanes) {
            const Vec3 n = dentalPlaneBasis(plane, turned, turned).n;
            // The normal may run with or against the screw, hence the absolute value. The other
            // two normals are perpendicular to it, so those planes contain the screw's direction.
            if (plane == o.transversePlane)
                EXPECT_NEAR(std::abs(n.dot(d)), 1, 1e-12);
            else
                EXPECT_NEAR(n.dot(d), 0, 1e-12);
        }
    }
}

} // namespace
} // namespace quor::planning
