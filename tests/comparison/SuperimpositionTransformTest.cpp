// SPDX-License-Identifier: LicenseRef-Quor
#include "ComparisonPhantom.h"
#include "comparison/PointPairFit.h"
#include "comparison/SuperimpositionTransform.h"

#include <gtest/gtest.h>

namespace quor::comparison {
namespace {

// The three checks are EXPECT, not ASSERT, so a mismatch in x still lets y and z be reported. The
// caller's SCOPED_TRACE names the case that failed.
void expectNear(const core::Vec3& a, const core::Vec3& b, double tolerance = 1e-9)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// Compares the three rows of the 3x3 part and then the last column, which holds the translation.
// The bottom row of the matrix is not looked at.
void expectRows(const core::Mat4& m, const core::Vec3& r0, const core::Vec3& r1, const core::Vec3& r2,
                const core::Vec3& translation)
{
    expectNear({m(0, 0), m(0, 1), m(0, 2)}, r0);
    expectNear({m(1, 0), m(1, 1), m(1, 2)}, r1);
    expectNear({m(2, 0), m(2, 1), m(2, 2)}, r2);
    expectNear({m(0, 3), m(1, 3), m(2, 3)}, translation);
}

volume::Volume grid(int cols, int rows, int slices, core::Vec3 spacing)
{
    return test::gridVolume({cols, rows, slices, spacing});
}

TEST(SuperimpositionTransformTest, BaseToOverlayMatrix)
{
    const volume::Volume cube = grid(100, 100, 100, {1, 1, 1});
    struct Case {
        const char* name;
        volume::Volume base;
        volume::Volume overlay;
        SuperimpositionTransform transform;
        core::Vec3 r0, r1, r2, translation;
    };
    volume::Volume oriented = cube;
    oriented.hasOrientation = true;
    // A quarter turn about z. Given to both volumes, it is applied on the way out of the base and
    // undone on the way into the overlay, so the expected matrix is the identity.
    oriented.voxelToLPS = volume::Mat3::fromColumns({0, 1, 0}, {-1, 0, 0}, {0, 0, 1});
    // The matrix takes base millimetres to overlay millimetres and lays the volume centres on each
    // other. For the other grids the extents are 50x80x90 and 10x40x90, so the shift is (5-25,
    // 20-40, 45-45) = (-20, -20, 0). It runs against the transform: a translation of (1, 2, 3)
    // shows up negated, and a turn of 90 shows up as its inverse. The centre (50, 50, 50) then
    // turns to (50, 50, -50), which the 100 in z brings back.
    const Case cases[] = {
        {"zero transform, no orientation", cube, cube, {}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}},
        {"zero transform, same orthonormal orientation", oriented, oriented, {}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {}},
        {"other grids", grid(100, 200, 300, {0.5, 0.4, 0.3}), grid(10, 20, 30, {1, 2, 3}), {}, {1, 0, 0}, {0, 1, 0},
         {0, 0, 1}, {-20, -20, 0}},
        {"translation only", cube, cube, {{1, 2, 3}, {}}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-1, -2, -3}},
        {"quarter turn about x", cube, cube, {{}, {90, 0, 0}}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}, {0, 0, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectRows(*c.transform.matrix(c.base, c.overlay), c.r0, c.r1, c.r2, c.translation);
    }
}

TEST(SuperimpositionTransformTest, OverlayOrientationIsUndoneByItsInverse)
{
    // Unit columns that are not orthogonal (a sheared acquisition): the transpose would not undo them.
    volume::Volume sheared = grid(60, 60, 60, {1, 1, 1});
    sheared.hasOrientation = true;
    sheared.voxelToLPS = volume::Mat3::fromColumns({1, 0, 0}, {0.6, 0.8, 0}, {0, 0, 1});
    const auto same = SuperimpositionTransform{}.matrix(sheared, sheared);
    ASSERT_TRUE(same);
    expectRows(*same, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0});

    volume::Volume flat = sheared;
    // Two equal columns have a zero determinant, so there is no inverse: the matrix comes back
    // empty and the texture transform falls back to the identity.
    flat.voxelToLPS = volume::Mat3::fromColumns({1, 0, 0}, {1, 0, 0}, {0, 0, 1});
    EXPECT_FALSE(SuperimpositionTransform{}.matrix(sheared, flat));
    EXPECT_EQ(overlayTextureTransform({}, sheared, flat), core::Float4x4::identity());
    const SuperimpositionTransform broken{{std::nan(""), 0, 0}, {}};
    EXPECT_FALSE(broken.matrix(sheared, sheared));
}

TEST(SuperimpositionTransformTest, AnglesRoundTripAndGimbalCase)
{
    // Beta stays inside (-90, 90) and the other two angles inside (-180, 180), where one matrix
    // has one set of angles. Outside these ranges the same rotation could come back as a different
    // triple.
    const core::Vec3 cases[] = {{0, 0, 0}, {10, -20, 30}, {179, 45, -179}, {-90, 89, 12}, {-170, -80, 100}};
    for (const core::Vec3& angles : cases) {
        SCOPED_TRACE(angles.x);
        const auto back = rotationDegreesFromMatrix(rotationMatrixFromDegrees(angles));
        ASSERT_TRUE(back);
        expectNear(*back, angles, 1e-7);
    }
    // At beta = 90 degrees only alpha - gamma is determined.
    const auto gimbal = rotationDegreesFromMatrix(rotationMatrixFromDegrees({30, 90, 10}));
    ASSERT_TRUE(gimbal);
    // Gamma is put to zero and alpha takes the whole difference: 30 - 10 = 20.
    expectNear(*gimbal, {20, 90, 0}, 1e-6);
    // The x rotation acts first: (90, 0, 90) takes y to z, then z stays z.
    expectNear(rotationMatrixFromDegrees({90, 0, 90}) * core::Vec3{0, 1, 0}, {0, 0, 1});
    volume::Mat3 broken = volume::Mat3::identity();
    broken.columns[2].z = std::nan("");
    EXPECT_FALSE(rotationDegreesFromMatrix(broken));
}

TEST(SuperimpositionTransformTest, TextureTransformHitsTexelCentres)
{
    const volume::Volume base = grid(50, 40, 30, {0.5, 0.5, 1.0});
    const volume::Volume overlay = grid(50, 40, 30, {0.5, 0.5, 1.0});
    const core::Float4x4 m = overlayTextureTransform({}, base, overlay);
    // Voxel (7, 3, 4) lies at (3.5, 1.5, 4.0) mm. Texture coordinates count from the edge of the
    // first texel, hence the added half: (7 + 0.5) / 50.
    const core::Float4 texel = m * core::Float4(static_cast<float>(7 * 0.5), static_cast<float>(3 * 0.5), 4.0f, 1.0f);
    EXPECT_NEAR(texel.x, 7.5 / 50, 1e-6);
    EXPECT_NEAR(texel.y, 3.5 / 40, 1e-6);
    EXPECT_NEAR(texel.z, 4.5 / 30, 1e-6);
    // An overlay without slices gives the identity even though the transform is not zero.
    EXPECT_EQ(overlayTextureTransform({{1, 2, 3}, {4, 5, 6}}, base, grid(50, 40, 0, {1, 1, 1})),
              core::Float4x4::identity());
}

TEST(SuperimpositionTransformTest, CentredPatientPointUsesOrientation)
{
    volume::Volume v = grid(10, 20, 30, {1, 1, 1});
    expectNear(centeredPatientPoint(v, {5, 10, 15}), {0, 0, 0});
    v.hasOrientation = true;
    v.voxelToLPS = volume::Mat3::fromColumns({-1, 0, 0}, {0, 0, 1}, {0, 1, 0});
    // The offset from the centre is (1, 0, 0), so the result is the first column of the
    // orientation. The next check is two millimetres along the second.
    expectNear(centeredPatientPoint(v, {6, 10, 15}), {-1, 0, 0});
    expectNear(centeredPatientPoint(v, {5, 12, 15}), {0, 0, 2});
}

} // namespace
} // namespace quor::comparison
