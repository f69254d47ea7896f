// SPDX-License-Identifier: LicenseRef-Quor
#include "render/PanoramaCacheKey.h"
#include "render/PanoramaUniforms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace quor::render {
namespace {

// Checks the arithmetic around a panorama without a GPU: how many samples and rows a size in
// millimetres gives, and how inputs are rounded into a cache key. The key tests go through keyFor,
// whose defaults let each check vary one input at a time.
TEST(PanoramaUniformsTest, SamplesAcrossTheCurve)
{
    EXPECT_EQ(PanoramaUniforms::slabSamplesFor(0.0, 0.3), 1);
    EXPECT_EQ(PanoramaUniforms::slabSamplesFor(-2.0, 0.3), 1);
    EXPECT_EQ(PanoramaUniforms::slabSamplesFor(1.0, 0.3), 3);
    EXPECT_EQ(PanoramaUniforms::slabSamplesFor(0.1, 0.3), 1);
    EXPECT_EQ(PanoramaUniforms::slabSamplesFor(1000.0, 0.1), 512);
    EXPECT_EQ(PanoramaUniforms::slabSamplesFor(std::numeric_limits<double>::infinity(), 0.1), 512);
}

// 80 / 0.25 gives 320 rows, and 0.1 / 0.25 = 0.4 is raised to 1. Too many rows are refused instead
// of capped, unlike the slab samples: 80 / 1e-6 is 80 million, far over the 16384 limit.
TEST(PanoramaUniformsTest, RowsThroughTheHeight)
{
    EXPECT_EQ(PanoramaUniforms::rowCount(80.0, 0.25, 16384), 320);
    EXPECT_EQ(PanoramaUniforms::rowCount(0.1, 0.25, 16384), 1);
    EXPECT_EQ(PanoramaUniforms::rowCount(80.0, 1e-6, 16384), std::nullopt);
    EXPECT_EQ(PanoramaUniforms::rowCount(80.0, 0.0, 16384), std::nullopt);
    EXPECT_EQ(PanoramaUniforms::rowCount(std::nan(""), 0.25, 16384), std::nullopt);
}

std::optional<PanoramaCacheKey> keyFor(double windowCenter, double pixelMM = 0.25, float strength = 0.5F,
                                       std::vector<double> points = {10.0, 40.0, 30.0, 10.0, 50.0, 40.0})
{
    // Static, so that all calls share one id; a fresh random id per call could make keys differ by
    // itself.
    static const core::Uuid volume = core::Uuid::random();
    return PanoramaCacheKey::make(volume, points, pixelMM, 1.0, windowCenter, 1500.0, false, 2, strength);
}

TEST(PanoramaCacheKeyTest, QuantisesTheInputs)
{
    EXPECT_EQ(keyFor(40.2), keyFor(40.4));
    EXPECT_NE(keyFor(40.4), keyFor(40.6));
    EXPECT_EQ(keyFor(40.2)->windowC, 40);
    EXPECT_EQ(keyFor(-40.5)->windowC, -41); // halves away from zero
    EXPECT_EQ(keyFor(0.0, 0.2504)->pixelMMx1000, 250);
    EXPECT_EQ(keyFor(0.0, 0.2506)->pixelMMx1000, 251);
    // Strength is told apart in steps of 0.01: 0.504 and 0.496 both round to 0.50, while 0.52
    // stays distinct.
    EXPECT_EQ(keyFor(0.0, 0.25, 0.504F), keyFor(0.0, 0.25, 0.496F));
    EXPECT_NE(keyFor(0.0, 0.25, 0.50F), keyFor(0.0, 0.25, 0.52F));
    EXPECT_NE(keyFor(0.0)->curveHash, keyFor(0.0, 0.25, 0.5F, {10.0, 40.0, 30.0, 10.5, 50.0, 40.0})->curveHash);
    // Equal keys must hash alike, or a hashed lookup would miss the stored image.
    EXPECT_EQ(PanoramaCacheKeyHash{}(*keyFor(40.2)), PanoramaCacheKeyHash{}(*keyFor(40.4)));
}

TEST(PanoramaCacheKeyTest, RefusesNonFiniteInputsAndSaturatesHugeOnes)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(keyFor(nan).has_value());
    EXPECT_FALSE(keyFor(0.0, std::numeric_limits<double>::infinity()).has_value());
    EXPECT_FALSE(keyFor(0.0, 0.25, std::nanf("")).has_value());
    EXPECT_FALSE(keyFor(0.0, 0.25, 0.5F, {1.0, nan}).has_value());
    // Converting a double beyond the integer's range is undefined in C++, so huge centres must end
    // near the 64-bit limits, about 9.22e18 either way.
    EXPECT_GT(keyFor(1e300)->windowC, 9'000'000'000'000'000'000);
    EXPECT_LT(keyFor(-1e300)->windowC, -9'000'000'000'000'000'000);
}

} // namespace
} // namespace quor::render
