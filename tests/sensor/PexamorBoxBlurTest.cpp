// SPDX-License-Identifier: LicenseRef-Quor
#include "sensor/PexamorBoxBlur.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace quor::sensor {
namespace {

/// One pass the plain way: every output sample sums its taps × taps window, the indices
/// clamped to the picture (edges repeated), rows first and then columns, in double.
std::vector<float> referencePass(const std::vector<float>& image, int width, int height, int taps)
{
    const int radius = taps / 2;
    std::vector<double> rows(image.size());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            double sum = 0.0;
            for (int k = -radius; k <= radius; ++k)
                sum += image[static_cast<std::size_t>(y * width + std::clamp(x + k, 0, width - 1))];
            rows[static_cast<std::size_t>(y * width + x)] = sum / taps;
        }
    std::vector<float> out(image.size());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            double sum = 0.0;
            for (int k = -radius; k <= radius; ++k)
                sum += rows[static_cast<std::size_t>(std::clamp(y + k, 0, height - 1) * width + x)];
            out[static_cast<std::size_t>(y * width + x)] = static_cast<float>(sum / taps);
        }
    return out;
}

TEST(PexamorBoxBlur, ThreePassesMatchThePlainSumsWithRepeatedEdges)
{
    struct Case {
        int width, height;
    };
    // The capture's size; sizes that leave partial row groups and bands; pictures
    // narrower and lower than the widest box.
    for (const auto& [width, height] : std::vector<Case>{{576, 846}, {37, 103}, {7, 5}, {1, 9}}) {
        std::mt19937 random(static_cast<unsigned>(width * 1'000 + height));
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        std::vector<float> image(static_cast<std::size_t>(width * height));
        for (float& v : image)
            v = unit(random);
        // A hard edge, where a wrong border shows most.
        for (int y = 0; y < height / 2; ++y)
            image[static_cast<std::size_t>(y * width)] = 1.0f;
        std::vector<float> result(image.size()), work(2 * image.size());
        for (const int taps : {5, 17, 65}) {
            ASSERT_TRUE(PexamorBoxBlur::threePasses(image, result, work, width, height, taps));
            std::vector<float> expected = image;
            for (int pass = 0; pass < 3; ++pass)
                expected = referencePass(expected, width, height, taps);
            for (std::size_t i = 0; i < image.size(); ++i)
                ASSERT_NEAR(result[i], expected[i], 2e-5f) << width << " x " << height << ", " << taps << " taps, sample " << i;
        }
    }
}

TEST(PexamorBoxBlur, ACancelledRequestStopsBeforeTheNextPass)
{
    const std::vector<float> image(64 * 48, 0.5f);
    std::vector<float> result(image.size(), -1.0f), work(2 * image.size());
    std::stop_source stop;
    stop.request_stop();
    EXPECT_FALSE(PexamorBoxBlur::threePasses(image, result, work, 64, 48, 5, stop.get_token()));
    EXPECT_EQ(result.front(), -1.0f) << "nothing was computed";
}

} // namespace
} // namespace quor::sensor
