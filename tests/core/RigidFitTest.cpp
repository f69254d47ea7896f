// SPDX-License-Identifier: LicenseRef-Quor
#include "core/RigidFit.h"
#include "core/Mat4.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

namespace quor::core {
namespace {

// Checks fitRigidTransform by moving known points with a known matrix and comparing the returned
// transform and residuals, then checks largestEigenvector on small symmetric matrices. moved()
// makes the target points and expectTransform() compares the matrices element by element. Points
// are paired by index, so both lists must keep the same order and length. These five landmarks do
// not lie in one plane, so they pin down the whole rotation.
const std::vector<Float3> kLandmarks{{10, 0, 0}, {0, 20, 0}, {0, 0, 30}, {-5, 7, 2}, {12, -9, 4}};

// The result keeps the order of the input, which the fit relies on for pairing. Coordinates are
// narrowed to float only after the transform, so even an exact motion carries float rounding and
// the checks need a small tolerance.
std::vector<Float3> moved(const std::vector<Float3>& points, const Mat4& m)
{
    std::vector<Float3> out;
    for (const Float3& p : points) {
        const Vec3 q = m.transformPoint({p.x, p.y, p.z});
        out.push_back({static_cast<float>(q.x), static_cast<float>(q.y), static_cast<float>(q.z)});
    }
    return out;
}

// Both matrices are read by row and column, so the comparison does not depend on how either one
// stores its elements.
void expectTransform(const Float4x4& actual, const Mat4& expected, float tolerance)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(actual.at(r, c), expected(r, c), tolerance) << "row " << r << " column " << c;
}

TEST(RigidFitTest, RecoversKnownRigidMotions)
{
    struct Case {
        const char* name;
        Mat4 motion;
    };
    // A half turn is an edge case for rotation fitting: the scalar part of its quaternion is
    // cos(90°) = 0, and the trace of its rotation matrix is 1 - 1 - 1 = -1.
    const Case cases[] = {
        {"identity", Mat4::identity()},
        {"shift", Mat4::translation({3, -4, 5.5})},
        {"quarter turn about z", Mat4::rotation({0, 0, 1}, std::numbers::pi / 2)},
        {"half turn about x", Mat4::rotation({1, 0, 0}, std::numbers::pi)},
        {"oblique turn and shift",
         Mat4::translation({-12, 7, 3}) * Mat4::rotation(Vec3{1, 2, -1}.normalized(), 0.7)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto fit = fitRigidTransform(kLandmarks, moved(kLandmarks, c.motion));
        ASSERT_TRUE(fit);
        expectTransform(fit->transform, c.motion, 2e-5f);
        EXPECT_NEAR(fit->rms, 0.0f, 1e-4f);
        EXPECT_NEAR(fit->maximumError, 0.0f, 1e-4f);
        // A fit from point pairs alone leaves surfaceQuality unset.
        EXPECT_FALSE(fit->surfaceQuality);
    }
}

TEST(RigidFitTest, ResidualsDescribeTheReturnedTransform)
{
    // The fixed seed repeats the same noise on every run with a given standard library.
    std::mt19937 random(7);
    std::normal_distribution<float> noise(0.0f, 0.5f);
    std::vector<Float3> target = moved(kLandmarks, Mat4::rotation({0, 1, 0}, 0.3));
    // Braces evaluate their elements from left to right, so the draws go to x, y and z in that
    // order.
    for (Float3& p : target)
        p = p + Float3{noise(random), noise(random), noise(random)};
    const auto fit = fitRigidTransform(kLandmarks, target);
    ASSERT_TRUE(fit);

    // The residuals are worked out again from the transform the caller receives. The reported
    // figures must describe that matrix, not some intermediate result of the fit.
    double sumSquares = 0.0, maximum = 0.0;
    for (std::size_t i = 0; i < kLandmarks.size(); ++i) {
        const Float4 q = fit->transform * Float4(kLandmarks[i], 1.0f);
        const double d = (q.xyz() - target[i]).length();
        sumSquares += d * d;
        maximum = std::max(maximum, d);
    }
    // With an almost perfect fit the comparisons below would hold for nearly any formula; the
    // noise has to leave a real residual.
    EXPECT_GT(fit->rms, 0.05f);
    EXPECT_NEAR(fit->rms, std::sqrt(sumSquares / static_cast<double>(kLandmarks.size())), 1e-4);
    EXPECT_NEAR(fit->maximumError, maximum, 1e-4);
    EXPECT_GE(fit->maximumError, fit->rms);
    // A rotation block that is orthonormal with determinant +1 (never a reflection).
    Mat4 r = Mat4::identity();
    // Only the 3 x 3 block is copied. The identity supplies the last row and column, so the 4 x 4
    // determinant equals that of the block and the shift plays no part.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r(i, j) = fit->transform.at(i, j);
    EXPECT_NEAR(r.determinant(), 1.0, 1e-5);
}

TEST(RigidFitTest, CollinearPointsStillFitAlongTheirLine)
{
    // Points on one line leave the turn about that line open, so many transforms fit equally well.
    // The test therefore checks the residual and not the matrix.
    const std::vector<Float3> line{{0, 0, 0}, {1, 1, 1}, {3, 3, 3}, {7, 7, 7}};
    const auto fit = fitRigidTransform(line, moved(line, Mat4::translation({2, 0, 0})));
    ASSERT_TRUE(fit);
    EXPECT_NEAR(fit->rms, 0.0f, 1e-4f);
}

TEST(RigidFitTest, GivesNothingForUnusableInput)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Three points are enough by count, but they coincide and give no direction to align.
    const std::vector<Float3> same{{1, 2, 3}, {1, 2, 3}, {1, 2, 3}};
    std::vector<Float3> withNaN = kLandmarks;
    withNaN[2].y = nan;
    std::vector<Float3> withInf = kLandmarks;
    withInf[0].z = inf;
    const std::vector<Float3> two(kLandmarks.begin(), kLandmarks.begin() + 2);
    // Four points against five cannot be paired by index.
    const std::vector<Float3> four(kLandmarks.begin(), kLandmarks.begin() + 4);

    EXPECT_FALSE(fitRigidTransform(two, two));
    EXPECT_FALSE(fitRigidTransform(four, kLandmarks));
    EXPECT_FALSE(fitRigidTransform(same, same));
    // The bad coordinate sits once in the source and once in the target, so both lists have to be
    // checked.
    EXPECT_FALSE(fitRigidTransform(withNaN, kLandmarks));
    EXPECT_FALSE(fitRigidTransform(kLandmarks, withInf));
}

TEST(RigidFitTest, LargestEigenvectorOfSymmetricMatrices)
{
    const auto diagonal = largestEigenvector({{{1, 0, 0, 0}, {0, 5, 0, 0}, {0, 0, 2, 0}, {0, 0, 0, 3}}});
    ASSERT_TRUE(diagonal);
    // An eigenvector may come back with either sign, hence the absolute value. The largest
    // eigenvalue, 5, belongs to index 1.
    EXPECT_NEAR(std::abs((*diagonal)[1]), 1.0, 1e-12);

    // [[2, 1], [1, 2]] in the upper block: eigenvalue 3 with (1, 1) / sqrt 2.
    const auto coupled = largestEigenvector({{{2, 1, 0, 0}, {1, 2, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}});
    ASSERT_TRUE(coupled);
    EXPECT_NEAR(std::abs((*coupled)[0]), std::sqrt(0.5), 1e-12);
    // The two components must agree in sign as well as size; this holds for the vector and for its
    // negative.
    EXPECT_NEAR((*coupled)[0], (*coupled)[1], 1e-12);

    // In the zero matrix all four eigenvalues are equal, so no direction stands out as the
    // largest.
    EXPECT_FALSE(largestEigenvector({}));
    EXPECT_FALSE(largestEigenvector({{{std::numeric_limits<double>::infinity(), 0, 0, 0}, {}, {}, {}}}));
}

} // namespace
} // namespace quor::core
