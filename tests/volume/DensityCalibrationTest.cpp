// SPDX-License-Identifier: LicenseRef-Quor
#include "volume/DensityCalibration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace quor::volume {
namespace {

// Builds synthetic HU samples and checks that the density estimate finds the air, soft and dense
// levels in them, or returns nothing when a level is missing. The two helpers only add to the
// caller's vector, so a test stacks peaks, plateaus and stray values before one call to estimate.
// The last tests skip the samples: they set levels by hand to check window refinement and compare
// the identity map.
void append(std::vector<float>& samples, float hu, int count)
{
    samples.insert(samples.end(), static_cast<std::size_t>(count), hu);
}

// A peak whose 10 HU bins around `centreHU` hold 1, 2, 3, 4, 3, 2, 1 x `scale`
// samples, so the smoothed histogram has its single maximum at the centre bin.
void appendPeak(std::vector<float>& samples, float centreHU, int scale)
{
    const int weights[] = {1, 2, 3, 4, 3, 2, 1};
    // Values ending in 5 sit mid-bin, away from the bin edges. One peak adds 16 x scale samples,
    // so scale 500 gives 8000.
    for (int k = -3; k <= 3; ++k)
        append(samples, centreHU + 10.0F * static_cast<float>(k), weights[k + 3] * scale);
}

TEST(DensityCalibrationTest, FindsAirSoftAndDenseLevels)
{
    std::vector<float> samples;
    appendPeak(samples, -995.0F, 500); // bin 50
    appendPeak(samples, 5.0F, 300);    // bin 150
    for (int i = 0; i < 1000; ++i)
        samples.push_back(300.0F + static_cast<float>(i)); // 300 ... 1299
    // NaN and 9000 HU must not count: 50 more high samples would move the 90 % index from 900 to
    // 945, and dense from 1200 to 1245.
    append(samples, std::numeric_limits<float>::quiet_NaN(), 50);
    append(samples, 9000.0F, 50);
    const auto calibration = DensityCalibration::estimate(samples);
    ASSERT_TRUE(calibration);
    EXPECT_FLOAT_EQ(calibration->air, -995.0F);
    EXPECT_FLOAT_EQ(calibration->soft, 5.0F);
    EXPECT_FLOAT_EQ(calibration->dense, 1200.0F); // index 900 of 300 ... 1299
}

TEST(DensityCalibrationTest, DenseIsRaisedToSoftPlus400)
{
    std::vector<float> samples;
    appendPeak(samples, -995.0F, 500);
    appendPeak(samples, 5.0F, 300);
    // All dense samples are 300 HU, below soft + 400 = 405, so the floor decides the result.
    append(samples, 300.0F, 100);
    const auto calibration = DensityCalibration::estimate(samples);
    ASSERT_TRUE(calibration);
    EXPECT_FLOAT_EQ(calibration->dense, 405.0F);
}

TEST(DensityCalibrationTest, AirWithoutCountsBelowSoftIsMinus1000)
{
    std::vector<float> samples;
    append(samples, 5.0F, 3000);
    append(samples, 800.0F, 100);
    const auto calibration = DensityCalibration::estimate(samples);
    ASSERT_TRUE(calibration);
    EXPECT_FLOAT_EQ(calibration->air, -1000.0F);
    EXPECT_FLOAT_EQ(calibration->dense, 800.0F);
}

TEST(DensityCalibrationTest, RefusesHistogramsWithoutClearLevels)
{
    std::vector<float> airOnly(5000, -1000.0F);
    EXPECT_FALSE(DensityCalibration::estimate(airOnly));
    EXPECT_FALSE(DensityCalibration::estimate(std::vector<float>(100, 5.0F))); // 100 samples are too few
    std::vector<float> fewDense;
    append(fewDense, -995.0F, 5000);
    append(fewDense, 5.0F, 3000);
    // 50 dense samples are refused, while the 100 in the tests above are enough.
    append(fewDense, 800.0F, 50);
    EXPECT_FALSE(DensityCalibration::estimate(fewDense));
    EXPECT_FALSE(DensityCalibration::estimate({}));
}

TEST(DensityCalibrationTest, RefineWindow)
{
    using Window = SliceRenderer::Window;
    const DensityCalibration calibration{-1000.0F, 0.0F, 1200.0F};
    // The old window spans -350 to 1150, so dense lies above its top. The new one is centred on
    // dense and puts soft at 22 %: width 1200 / 0.28 = 4286.
    EXPECT_EQ(DensityCalibration::refineWindow(calibration, {400.0, 1500.0}), (Window{1200.0, 4286.0}));
    EXPECT_EQ(DensityCalibration::refineWindow(DensityCalibration{-1000.0F, 20.0F, 100.0F}, {40.0, 400.0}),
              (Window{100.0, 286.0}));
    // soft at 20 %, dense at 50 %: kept.
    EXPECT_EQ(DensityCalibration::refineWindow(DensityCalibration{-1000.0F, 0.0F, 300.0F}, {300.0, 1000.0}),
              (Window{300.0, 1000.0}));
    EXPECT_EQ(DensityCalibration::refineWindow(std::nullopt, {400.0, 1500.0}), (Window{400.0, 1500.0}));
    // A zero width gives no scale to place the levels on, so the window comes back unchanged.
    EXPECT_EQ(DensityCalibration::refineWindow(calibration, {400.0, 0.0}), (Window{400.0, 0.0}));
}

TEST(DensityCalibrationTest, IdentityDensityMap)
{
    EXPECT_EQ(DensityCalibration::identityDensityMap, (std::array<float, 4>{0.0F, 1.0F, 1.0F, 0.0F}));
}

} // namespace
} // namespace quor::volume
