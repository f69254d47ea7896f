// SPDX-License-Identifier: LicenseRef-Quor
#include "core/Mat4.h"
#include "core/Parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <numbers>

namespace quor::core {
namespace {

// Checks vector arithmetic, 4x4 transforms and the parallel loop against small results worked out
// by hand. Vectors that went through rounding are compared component by component with an absolute
// tolerance, 1e-12 unless the caller passes a wider one, while results that come out exact are
// compared for equality. The tests share no state and can run in any order.
void expectNear(const Vec3& a, const Vec3& b, double tolerance = 1e-12)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

TEST(GeometryTest, VectorArithmetic)
{
    const Vec3 row{1, 0, 0};
    const Vec3 column{0, 1, 0};
    EXPECT_EQ(row.cross(column), (Vec3{0, 0, 1})); // LPS: row x column points to the slice normal
    EXPECT_DOUBLE_EQ((Vec3{3, 4, 12}).length(), 13.0);
    EXPECT_DOUBLE_EQ(distance({1, 1, 1}, {4, 5, 1}), 5.0);
    EXPECT_EQ((Vec3{}).normalized(), (Vec3{})); // zero stays zero, no NaN
    expectNear((Vec3{0, 0, 7}).normalized(), {0, 0, 1});
}

TEST(GeometryTest, VoxelToPatientTransformAndInverse)
{
    // Columns: row direction x 0.3 mm, column direction x 0.3 mm, slice x 0.5 mm, origin.
    const Mat4 voxelToPatient = Mat4::fromColumns({0.3, 0, 0}, {0, 0.3, 0}, {0, 0, 0.5}, {-60, -70, 20});
    // Each index is scaled by its column and the origin added: -60 + 10 * 0.3 = -57, -70 + 20 *
    // 0.3 = -64, 20 + 4 * 0.5 = 22.
    expectNear(voxelToPatient.transformPoint({10, 20, 4}), {-57, -64, 22});
    // A direction takes no origin, or the result would be shifted by (-60, -70, 20).
    expectNear(voxelToPatient.transformDirection({1, 1, 1}), {0.3, 0.3, 0.5});
    const auto patientToVoxel = voxelToPatient.inverted();
    ASSERT_TRUE(patientToVoxel);
    expectNear(patientToVoxel->transformPoint({-57, -64, 22}), {10, 20, 4}, 1e-9);
    EXPECT_FALSE(Mat4::scaling({1, 0, 1}).inverted()); // singular
}

TEST(GeometryTest, RotationIsRightHandedAndComposes)
{
    const Mat4 quarter = Mat4::rotation({0, 0, 1}, std::numbers::pi / 2);
    expectNear(quarter.transformPoint({1, 0, 0}), {0, 1, 0});
    expectNear((quarter * quarter).transformPoint({1, 0, 0}), {-1, 0, 0});
    EXPECT_NEAR(quarter.determinant(), 1.0, 1e-12);
    // The right factor acts first: (1, 0, 0) turns to (0, 1, 0), then moves to (1, 3, 3). The
    // other order would give (-2, 2, 3).
    expectNear((Mat4::translation({1, 2, 3}) * quarter).transformPoint({1, 0, 0}), {1, 3, 3});
}

TEST(GeometryTest, ParallelForVisitsEveryIndexOnce)
{
    // The counters are atomic because the body may run on several threads, and start at zero, so a
    // skipped index reads 0 and a repeated one 2 or more.
    std::vector<std::atomic<int>> visits(10007);
    parallelFor(0, visits.size(), [&](std::size_t i) { visits[i].fetch_add(1); });
    for (const auto& v : visits)
        ASSERT_EQ(v.load(), 1);
    bool called = false;
    parallelFor(5, 5, [&](std::size_t) { called = true; });
    EXPECT_FALSE(called);
}

} // namespace
} // namespace quor::core
