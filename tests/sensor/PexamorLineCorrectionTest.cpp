// SPDX-License-Identifier: LicenseRef-Quor
#include "sensor/PexamorLineCorrection.h"

#include "sensor/PexamorRawFrame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace quor::sensor {
namespace {

namespace LC = PexamorLineCorrection;

// A W × H image whose line y holds level(y) everywhere.
std::vector<float> linesOf(int width, int height, const std::function<float(int)>& level)
{
    // Samples are stored line by line, so (x, y) lies at y * width + x. The tests that write
    // single samples directly rely on the same layout.
    std::vector<float> image(static_cast<std::size_t>(width * height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image[static_cast<std::size_t>(y * width + x)] = level(y);
    return image;
}

// Takes the line before the column: at(image, 40, 5, 3) reads index 5 * 40 + 3 = 203.
float at(const std::vector<float>& image, int width, int y, int x) { return image[static_cast<std::size_t>(y * width + x)]; }

TEST(PexamorLineCorrection, Median)
{
    // An empty list gives 0 instead of failing, the input need not be sorted, and an even count
    // averages the two middle values: 1, 2, 3, 4 gives (2 + 3) / 2 = 2.5.
    EXPECT_EQ(LC::median({}), 0.0f);
    EXPECT_EQ(LC::median({3.0f, 1.0f, 2.0f}), 2.0f);
    EXPECT_EQ(LC::median({4.0f, 1.0f, 3.0f, 2.0f}), 2.5f);
}

TEST(PexamorLineCorrection, SmoothingKeepsConstantProfilesAndSizes)
{
    // The smoothed profile has 13 extra entries at each end, so gain i comes back at i + 13.
    // Lengths 1 and 2 are shorter than that padding, and a constant profile must stay constant
    // there too.
    for (const std::size_t n : {1u, 2u, 40u, 288u}) {
        const std::vector<float> gains(n, 1.25f);
        const auto smoothed = LC::smoothGains(gains);
        ASSERT_EQ(smoothed.size(), n + 26);
        for (std::size_t i = 0; i < n; ++i)
            EXPECT_NEAR(smoothed[i + 13], 1.25f, 1e-5f) << n << " " << i;
    }
    // A lone spike is pulled toward its neighbours but stays above them.
    std::vector<float> spiky(100, 1.0f);
    spiky[50] = 3.0f;
    const auto smoothed = LC::smoothGains(spiky);
    // The spike at input index 50 is read at 50 + 13 = 63.
    EXPECT_LT(smoothed[63], 3.0f);
    EXPECT_GT(smoothed[63], 1.0f);
}

TEST(PexamorLineCorrection, ListedLinesAreInterpolatedFromTheirGoodNeighbours)
{
    constexpr int W = 40, H = 12;
    struct Case {
        const char* name;
        std::vector<int> listed;
        std::function<float(int)> level;
        std::vector<std::pair<int, float>> expected; ///< line, value
    };
    const std::vector<Case> cases = {
        {"one stripe", {5}, [](int y) { return y == 5 ? 150.0f : (y < 5 ? 100.0f : 300.0f); }, {{5, 200.0f}, {4, 100.0f}, {6, 300.0f}}},
        {"two stripes", {5, 6}, [](int y) { return y == 5 || y == 6 ? 50.0f : (y < 5 ? 100.0f : 400.0f); },
         {{5, 200.0f}, {6, 300.0f}}},
        {"dead stripe", {5}, [](int y) { return y == 5 ? 0.0f : (y < 5 ? 100.0f : 300.0f); }, {{5, 200.0f}}},
        {"first and last never change", {0, H - 1}, [](int y) { return y == 0 || y == H - 1 ? 7.0f : 100.0f; },
         {{0, 7.0f}, {H - 1, 7.0f}}},
    };
    for (const auto& c : cases) {
        auto image = linesOf(W, H, c.level);
        // Margin covering the whole image: only the listed lines may change.
        LC::correctLines(image, W, H, c.listed, H);
        for (const auto& [line, value] : c.expected)
            for (int x = 0; x < W; ++x)
                EXPECT_NEAR(at(image, W, line, x), value, 1e-3f) << c.name << " line " << line << " x " << x;
    }
}

TEST(PexamorLineCorrection, OutlyingRatiosTakeTheSmoothedMedianGain)
{
    constexpr int W = 60, H = 5;
    auto image = linesOf(W, H, [](int y) { return y == 2 ? 100.0f : 200.0f; });
    image[2 * W + 30] = 50.0f;  // ratio 4, far from the median ratio 2
    image[2 * W + 10] = 0.0f;   // no ratio: takes the interpolation
    LC::correctLines(image, W, H, std::vector<int>{2}, H);
    // The zero sample takes the interpolated 200 itself, hence the tight tolerance. The sample at
    // x 0 is multiplied by a smoothed gain and may be off by a little more.
    EXPECT_NEAR(at(image, W, 2, 10), 200.0f, 1e-3f);
    EXPECT_NEAR(at(image, W, 2, 0), 200.0f, 1.0f);
    // Scaled by a gain near 2, not by its own ratio of 4.
    EXPECT_NEAR(at(image, W, 2, 30), 100.0f, 5.0f);
}

TEST(PexamorLineCorrection, TinyImagesAreLeftAlone)
{
    for (const int h : {1, 2}) {
        auto image = linesOf(8, h, [](int y) { return 10.0f * static_cast<float>(y + 1); });
        const auto before = image;
        LC::correctLines(image, 8, h, std::vector<int>{0}, 0);
        EXPECT_EQ(image, before) << h;
    }
}

TEST(PexamorLineCorrection, DetectionFindsAStripeAndKeepsTheMargin)
{
    constexpr int W = 288, H = 423;
    auto image = linesOf(W, H, [](int y) { return y == 200 || y == 1 ? 1'500.0f : 1'000.0f; });
    const auto flags = LC::detectLines(image, W, H, 3);
    EXPECT_EQ(flags[200], 1);
    EXPECT_EQ(flags[1], 0); // inside the margin
    EXPECT_EQ(std::count(flags.begin(), flags.end(), 1), 1);
}

TEST(PexamorLineCorrection, ApplyCorrectsRowsAndColumnsOfAFrame)
{
    std::vector<float> frame(kFrameSamples, 1'000.0f);
    for (int c = 0; c < kFrameColumns; ++c)
        frame[static_cast<std::size_t>(150 * kFrameColumns + c)] = 700.0f;
    for (int r = 0; r < kFrameRows; ++r)
        frame[static_cast<std::size_t>(r * kFrameColumns + 100)] = 1'300.0f;
    // Row 150 is deliberately left out of the lists: apply has to detect it, while column 100 is
    // named by the caller. The two stripes cross at one sample, which holds 1,300.
    ASSERT_TRUE(LC::apply(frame, std::vector<int>{}, std::vector<int>{100}).has_value());
    for (const int c : {0, 50, 99, 101, 287})
        EXPECT_NEAR(frame[static_cast<std::size_t>(150 * kFrameColumns + c)], 1'000.0f, 2.0f) << c;
    for (const int r : {1, 10, 300, 421})
        EXPECT_NEAR(frame[static_cast<std::size_t>(r * kFrameColumns + 100)], 1'000.0f, 2.0f) << r;
}

TEST(PexamorLineCorrection, ApplyRefusesBadInputBeforeChangingAnything)
{
    struct Case {
        const char* name;
        std::size_t size;
        std::vector<int> rows, columns;
        float poison;
        PexamorLineCorrectionFailure failure;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Valid rows are 0 to 422 and valid columns 0 to 287. The list {5, 423} puts a good row before
    // the bad one, so checking each row only when its turn comes would already have changed row 5.
    // A poison of 1 is a valid sample and leaves the size or index as the sole reason for refusal.
    const std::vector<Case> cases = {
        {"short frame", kFrameSamples - 1, {}, {}, 1.0f, PexamorLineCorrectionFailure::invalidDimensions},
        {"row 423", kFrameSamples, {5, 423}, {}, 1.0f, PexamorLineCorrectionFailure::invalidLineIndex},
        {"row -1", kFrameSamples, {-1}, {}, 1.0f, PexamorLineCorrectionFailure::invalidLineIndex},
        {"column 288", kFrameSamples, {5}, {288}, 1.0f, PexamorLineCorrectionFailure::invalidLineIndex},
        {"negative sample", kFrameSamples, {5}, {}, -1.0f, PexamorLineCorrectionFailure::invalidPixelValue},
        {"NaN sample", kFrameSamples, {5}, {}, nan, PexamorLineCorrectionFailure::invalidPixelValue},
    };
    for (const auto& c : cases) {
        std::vector<float> frame(c.size, 1'000.0f);
        // Row 5 is made a real stripe, so a correction started before the refusal would show up in
        // the comparison below.
        for (std::size_t x = 0; x < 288 && x < c.size; ++x)
            frame[5 * 288 + x] = 500.0f;
        frame[7] = c.poison;
        const auto before = frame;
        const auto result = LC::apply(frame, c.rows, c.columns);
        ASSERT_FALSE(result.has_value()) << c.name;
        EXPECT_EQ(result.error(), c.failure) << c.name;
        // NaN is unequal to itself, so a plain comparison would report a change in the NaN case
        // even when the frame was untouched.
        EXPECT_TRUE(std::equal(frame.begin(), frame.end(), before.begin(), before.end(),
                               [](float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }))
            << c.name;
    }
    // Negative zero is not less than zero and must pass as a valid sample; a test of the sign bit
    // would refuse it.
    std::vector<float> negativeZero(kFrameSamples, 1.0f);
    negativeZero[3] = -0.0f;
    EXPECT_TRUE(LC::apply(negativeZero, std::vector<int>{}, std::vector<int>{}).has_value());
}

} // namespace
} // namespace quor::sensor
