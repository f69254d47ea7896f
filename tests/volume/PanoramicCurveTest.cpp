// SPDX-License-Identifier: LicenseRef-Quor
#include "volume/PanoramicCurve.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quor::volume {
namespace {

using core::Vec2;

void expectNear(const Vec2& actual, const Vec2& expected, double tolerance = 1e-9)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
}

TEST(PanoramicCurveTest, TwoPointsSampleAStraightLine)
{
    const PanoramicCurve curve{{{0, 0}, {10, 0}}};
    const auto samples = curve.sampleSpline(4);
    ASSERT_EQ(samples.points.size(), 5U);
    ASSERT_EQ(samples.directions.size(), 5U);
    for (std::size_t i = 0; i < 5; ++i) {
        expectNear(samples.points[i], {2.5 * static_cast<double>(i), 0.0});
        expectNear(samples.directions[i], {1.0, 0.0});
    }
    EXPECT_NEAR(curve.length(), 10.0, 1e-9);
}

TEST(PanoramicCurveTest, SampleCountsAndDegenerateCurves)
{
    const PanoramicCurve three{{{0, 0}, {10, 0}, {10, 10}}};
    EXPECT_EQ(three.sampleSpline(8).points.size(), 17U);
    // The spline passes through every control point.
    expectNear(three.sampleSpline(8).points[8], {10, 0});
    expectNear(three.sampleSpline(8).points[16], {10, 10});
    EXPECT_EQ(three.sampleSpline(0).points.size(), 1U);

    const auto single = PanoramicCurve{{{3, 4}}}.sampleSpline(5);
    ASSERT_EQ(single.points.size(), 1U);
    expectNear(single.directions[0], {1, 0});
    EXPECT_TRUE(PanoramicCurve{}.sampleSpline(5).points.empty());

    // Coincident points: tangents cannot be normalised and fall back to (1, 0).
    const auto stuck = PanoramicCurve{{{2, 2}, {2, 2}}}.sampleSpline(3);
    for (const Vec2& tangent : stuck.directions)
        expectNear(tangent, {1, 0});
}

TEST(PanoramicCurveTest, ResampleByArcLengthUsesSampleCentres)
{
    const PanoramicCurve curve{{{0, 0}, {10, 0}}};
    const auto samples = curve.resampleByArcLength(3.0);
    ASSERT_EQ(samples.points.size(), 3U);
    const double expectedX[] = {1.5, 4.5, 7.5};
    for (std::size_t i = 0; i < 3; ++i) {
        expectNear(samples.points[i], {expectedX[i], 0.0});
        expectNear(samples.directions[i], {0.0, 1.0});
    }
    const PanoramicCurve tiny{{{0, 0}, {0.0005, 0}}};
    EXPECT_TRUE(tiny.resampleByArcLength(0.0001).points.empty());
    EXPECT_TRUE(curve.resampleByArcLength(0.0).points.empty());
    EXPECT_TRUE(curve.resampleByArcLength(-1.0).points.empty());
    const PanoramicCurve single{{{1, 1}}};
    EXPECT_TRUE(single.resampleByArcLength(1.0).points.empty());
    // A spacing longer than the curve still gives one point (count at least 1).
    EXPECT_EQ(curve.resampleByArcLength(50.0).points.size(), 1U);
}

TEST(PanoramicCurveTest, ResampledNormalsTurnWithTheArch)
{
    const PanoramicCurve arch{PanoramicCurve::defaultArch({100, 80})};
    const auto samples = arch.resampleByArcLength(0.5);
    ASSERT_GT(samples.points.size(), 100U);
    EXPECT_NEAR(static_cast<double>(samples.points.size()), std::round(arch.length() / 0.5), 1.0);
    for (const Vec2& normal : samples.directions)
        EXPECT_NEAR(normal.length(), 1.0, 1e-9);
    // At the incisors (the middle) the curve runs along +x and its normal points to -y... rotated +90: (0, 1).
    const Vec2 middle = samples.directions[samples.directions.size() / 2];
    EXPECT_NEAR(middle.x, 0.0, 0.05);
    EXPECT_NEAR(middle.y, 1.0, 0.05);
}

TEST(PanoramicCurveTest, ProjectFindsTheNearestPointAndPrefersTheEarlierSegment)
{
    const PanoramicCurve curve{{{0, 0}, {10, 0}}};
    const auto onLine = curve.project(4, {3.0, 2.0});
    ASSERT_TRUE(onLine);
    EXPECT_NEAR(onLine->arcLength, 3.0, 1e-9);
    EXPECT_NEAR(onLine->distance, 2.0, 1e-9);
    expectNear(onLine->nearest, {3.0, 0.0});

    // A V shape: (5, 5) is equally far from both arms; the first arm wins.
    const PanoramicCurve vee{{{0, 0}, {5, 0}, {10, 0}}};
    const auto beyondEnd = vee.project(2, {12.0, 0.0});
    ASSERT_TRUE(beyondEnd);
    EXPECT_NEAR(beyondEnd->arcLength, 10.0, 1e-9);
    EXPECT_NEAR(beyondEnd->distance, 2.0, 1e-9);

    // Exactly between two sample points (2.5 and 5 along x) and equally far from both segments' ends.
    const auto between = curve.project(4, {2.5, 1.0});
    ASSERT_TRUE(between);
    EXPECT_NEAR(between->arcLength, 2.5, 1e-9);

    const PanoramicCurve single{{{1, 1}}};
    EXPECT_FALSE(single.project(4, {0, 0}));
}

TEST(PanoramicCurveTest, ProjectTiesGoToTheFirstSegment)
{
    // Samples (0,0) -> (1,1) -> (2,0) form a roof; a point straight below the ridge is
    // equally near both segments.
    const PanoramicCurve roof{{{0, 0}, {1, 1}, {2, 0}}};
    const auto hit = roof.project(1, {1.0, 0.0});
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit->arcLength, std::sqrt(2.0) / 2.0, 1e-9);
    expectNear(hit->nearest, {0.5, 0.5});
}

TEST(PanoramicCurveTest, DefaultArch)
{
    const auto points = PanoramicCurve::defaultArch({100, 80});
    ASSERT_EQ(points.size(), 9U);
    expectNear(points[0], {9, 64.32});
    expectNear(points[4], {50, 19.52});
    expectNear(points[8], {91, 64.32});
    expectNear(points[2], {50 - 82.0 / 3.2, 40 - 0.4 * 25.6});
}

TEST(PanoramicCurveTest, FitToBoneUsesTheBoneBoundingBox)
{
    // 200 x 160 pixels over 100 x 80 mm; bone (1000 HU) in rows 40 ... 119 and columns 30 ... 169.
    const int width = 200;
    const int height = 160;
    std::vector<std::int32_t> image(static_cast<std::size_t>(width * height), 0);
    for (int y = 40; y < 120; ++y)
        for (int x = 30; x < 170; ++x)
            image[static_cast<std::size_t>(y * width + x)] = 2024; // 2024 - 1024 = 1000 HU
    // A few stray bright pixels do not qualify a row or column.
    image[5] = 5000;
    const auto points = PanoramicCurve::fitToBone(image, width, height, {100, 80}, 1.0, -1024.0);
    ASSERT_EQ(points.size(), 9U);
    const double cx = 100.0 * ((30 + 169) / 2.0 + 0.5) / width;
    const double cy = 80.0 * ((40 + 119) / 2.0 + 0.5) / height;
    const double w = 0.92 * 100.0 * (169 - 30) / width;
    const double h = 0.85 * 80.0 * (119 - 40) / height;
    expectNear(points[0], {cx - 0.5 * w, cy + 0.48 * h});
    expectNear(points[4], {cx, cy - 0.45 * h});
    expectNear(points[6], {cx + w / 3.2, cy - 0.22 * h});
    expectNear(points[8], {cx + 0.5 * w, cy + 0.48 * h});
}

TEST(PanoramicCurveTest, FitToBoneFallsBackToTheDefaultArch)
{
    const std::vector<std::int32_t> dark(100 * 80, 0);
    const auto expected = PanoramicCurve::defaultArch({50, 40});
    EXPECT_EQ(PanoramicCurve::fitToBone(dark, 100, 80, {50, 40}, 1.0, -1024.0), expected);
    EXPECT_EQ(PanoramicCurve::fitToBone({}, 0, 0, {50, 40}, 1.0, -1024.0), expected);
    EXPECT_EQ(PanoramicCurve::fitToBone(dark, 100, 81, {50, 40}, 1.0, -1024.0), expected); // too few values
    // A single bone row qualifies rows but gives r0 == r1.
    std::vector<std::int32_t> line(100 * 80, 0);
    for (int x = 0; x < 100; ++x)
        line[static_cast<std::size_t>(10 * 100 + x)] = 3000;
    EXPECT_EQ(PanoramicCurve::fitToBone(line, 100, 80, {50, 40}, 1.0, -1024.0), expected);
}

} // namespace
} // namespace quor::volume
