// SPDX-License-Identifier: LicenseRef-Quor
#include <gtest/gtest.h>

#include <functional>
#include <numeric>

#include "xray/XRayDisplayFilter.h"
#include "xray/XRayRgbImage.h"

namespace quor::xray {
namespace {

// Runs the display filters over small synthetic pictures and checks size, pixel sharing and exact
// values. picture builds a grey input from a function of x and y, applyDisplayFilter returns the
// result, and at reads back the red channel alone, which is enough where a filter keeps grey as
// grey. Values are floats that may leave the range 0 to 1 and are brought into it when rgb8 makes
// bytes. A filter missing from this list is not covered by the size and sharing check.
constexpr XRayDisplayFilter everyFilter[] = {XRayDisplayFilter::contrast,   XRayDisplayFilter::denoise,
                                             XRayDisplayFilter::smooth,     XRayDisplayFilter::relief,
                                             XRayDisplayFilter::falseColor, XRayDisplayFilter::legacyDetail};

// Pixels are appended row by row with x innermost, which is the order in which the tests read them
// back by coordinate.
XRayRgbImage picture(int width, int height, const std::function<float(int, int)>& value)
{
    std::vector<XRayRgb> pixels;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const float v = value(x, y);
            pixels.push_back({v, v, v});
        }
    }
    return {width, height, std::move(pixels)};
}

float at(const XRayRgbImage& image, int x, int y)
{
    return image.clampedPixel(x, y).r;
}

TEST(XRayDisplayFilterApply, EveryFilterKeepsTheSizeAndLegacyDetailIsTheSamePicture)
{
    // The largest x + y is 10, so the values climb from 0 to 0.8 and wrap once, giving every
    // filter a picture that is not flat.
    const XRayRgbImage input = picture(7, 5, [](int x, int y) { return 0.1F * static_cast<float>((x + y) % 9); });
    for (const XRayDisplayFilter filter : everyFilter) {
        const XRayRgbImage output = applyDisplayFilter(filter, input);
        EXPECT_EQ(output.width(), 7) << rawValue(filter);
        EXPECT_EQ(output.height(), 5) << rawValue(filter);
        // Comparing two booleans checks both ways: legacyDetail must share the input's pixels, and
        // the other filters must not.
        EXPECT_EQ(output.sharesPixelsWith(input), filter == XRayDisplayFilter::legacyDetail) << rawValue(filter);
    }
    EXPECT_TRUE(applyDisplayFilter(XRayDisplayFilter::smooth, XRayRgbImage()).isEmpty());
}

TEST(XRayDisplayFilterApply, UniformPicturesStayUniformUpToTheBorder)
{
    const XRayRgbImage flat = picture(9, 6, [](int, int) { return 0.3F; });
    // The contrast value follows from a gain of 1.4 about 0.5: 0.5 + (0.3 - 0.5) * 1.4 = 0.22.
    struct Case {
        XRayDisplayFilter filter;
        float expected;
    };
    // Relief weights add up to zero, so only the bias remains.
    const Case cases[] = {{XRayDisplayFilter::smooth, 0.3F},
                          {XRayDisplayFilter::relief, 0.5F},
                          {XRayDisplayFilter::denoise, 0.3F},
                          {XRayDisplayFilter::contrast, 0.22F}};
    for (const auto& c : cases) {
        const XRayRgbImage output = applyDisplayFilter(c.filter, flat);
        // Visiting all pixels includes corners and edges, where reading black from outside the
        // picture would pull the result away from the flat value.
        for (const XRayRgb& p : output.pixels()) {
            EXPECT_NEAR(p.r, c.expected, 1e-6) << rawValue(c.filter);
            EXPECT_NEAR(p.b, c.expected, 1e-6) << rawValue(c.filter);
        }
    }
}

TEST(XRayDisplayFilterApply, FalseColourRampAndContrastAboutMidGrey)
{
    // Three columns give 0, 0.5 and 1, the two ends and the middle of the ramp.
    const XRayRgbImage ramp = picture(3, 1, [](int x, int) { return 0.5F * static_cast<float>(x); });
    const XRayRgbImage colour = applyDisplayFilter(XRayDisplayFilter::falseColor, ramp);
    const auto expectColour = [&](int x, XRayRgb expected) {
        const XRayRgb& p = colour.clampedPixel(x, 0);
        EXPECT_NEAR(p.r, expected.r, 1e-5) << x;
        EXPECT_NEAR(p.g, expected.g, 1e-5) << x;
        EXPECT_NEAR(p.b, expected.b, 1e-5) << x;
    };
    expectColour(0, {0.07F, 0.11F, 0.35F});
    // The middle colour is the mean of the two ends, for example red (0.07 + 1.0) / 2 = 0.535, so
    // the ramp is linear.
    expectColour(1, {0.535F, 0.525F, 0.45F});
    expectColour(2, {1.0F, 0.94F, 0.55F});

    const XRayRgbImage contrast = applyDisplayFilter(XRayDisplayFilter::contrast, ramp);
    EXPECT_NEAR(at(contrast, 0, 0), -0.2F, 1e-6); // kept below black until pixels are made
    EXPECT_NEAR(at(contrast, 1, 0), 0.5F, 1e-6);
    EXPECT_NEAR(at(contrast, 2, 0), 1.2F, 1e-6);
    // -0.2 and 1.2 are clamped to 0 and 255, and 0.5 * 255 = 127.5 rounds up to 128.
    EXPECT_EQ(contrast.rgb8(), (std::vector<std::uint8_t>{0, 0, 0, 128, 128, 128, 255, 255, 255}));
}

TEST(XRayDisplayFilterApply, ReliefLightensRisingEdgesAndDarkensFallingOnes)
{
    const XRayRgbImage rising = picture(8, 4, [](int x, int) { return x < 4 ? 0.0F : 1.0F; });
    const XRayRgbImage up = applyDisplayFilter(XRayDisplayFilter::relief, rising);
    const XRayRgbImage down =
        applyDisplayFilter(XRayDisplayFilter::relief, picture(8, 4, [](int x, int) { return x < 4 ? 1.0F : 0.0F; }));
    for (int y = 0; y < 4; ++y) {
        EXPECT_FLOAT_EQ(at(up, 1, y), 0.5F);
        // Columns 3 and 4 both touch the step, which adds 3 to the bias of 0.5. A falling step
        // subtracts 3 and gives -2.5.
        EXPECT_FLOAT_EQ(at(up, 3, y), 3.5F);
        EXPECT_FLOAT_EQ(at(up, 4, y), 3.5F);
        EXPECT_FLOAT_EQ(at(up, 6, y), 0.5F);
        EXPECT_FLOAT_EQ(at(down, 3, y), -2.5F);
        // The border column repeats outward instead of reading black beyond the edge.
        EXPECT_FLOAT_EQ(at(up, 7, y), 0.5F);
    }
}

TEST(XRayDisplayFilterApply, SmoothingSpreadsAPointAndKeepsItsSum)
{
    // The point lies 7 pixels from each border, so the blur has room; weight lost at an edge would
    // spoil the sum checked below.
    const XRayRgbImage dot = picture(15, 15, [](int x, int y) { return x == 7 && y == 7 ? 1.0F : 0.0F; });
    const XRayRgbImage blurred = applyDisplayFilter(XRayDisplayFilter::smooth, dot);
    EXPECT_LT(at(blurred, 7, 7), 0.2F);
    EXPECT_GT(at(blurred, 7, 7), at(blurred, 8, 7));
    EXPECT_GT(at(blurred, 8, 7), at(blurred, 9, 7));
    EXPECT_FLOAT_EQ(at(blurred, 8, 7), at(blurred, 7, 6)); // isotropic
    const auto pixels = blurred.pixels();
    const float sum =
        std::accumulate(pixels.begin(), pixels.end(), 0.0F, [](float s, const XRayRgb& p) { return s + p.r; });
    EXPECT_NEAR(sum, 1.0F, 1e-4);
}

TEST(XRayDisplayFilterApply, NoiseReductionFlattensSmallChangesAndKeepsEdges)
{
    // A checkerboard 0.01 either side of 0.5; the filter must leave at most a quarter of that
    // deviation.
    const XRayRgbImage noisy = picture(12, 12, [](int x, int y) { return (x + y) % 2 ? 0.51F : 0.49F; });
    const XRayRgbImage calm = applyDisplayFilter(XRayDisplayFilter::denoise, noisy);
    for (const XRayRgb& p : calm.pixels())
        EXPECT_NEAR(p.r, 0.5F, 0.0025F);

    const XRayRgbImage step = picture(12, 4, [](int x, int) { return x < 6 ? 0.2F : 0.8F; });
    const XRayRgbImage kept = applyDisplayFilter(XRayDisplayFilter::denoise, step);
    EXPECT_FLOAT_EQ(at(kept, 0, 1), 0.2F);
    EXPECT_FLOAT_EQ(at(kept, 11, 1), 0.8F);
    // The input jump is 0.8 - 0.2 = 0.6, so the two columns at the edge must stay at least that
    // far apart.
    EXPECT_GE(at(kept, 6, 1) - at(kept, 5, 1), 0.6F); // not blurred across the edge
    EXPECT_LT(at(kept, 5, 1), 0.2F);                  // sharpened
}

TEST(XRayRgbImage, GrayConversionAndWrongPixelCounts)
{
    // Each row takes 4 bytes for a width of 2, so the two nines are padding and must not turn up
    // as pixels.
    const core::GrayImage gray(2, 1, 4, {0, 255, 9, 9});
    const XRayRgbImage rgb = XRayRgbImage::fromGray(gray);
    EXPECT_EQ(rgb.rgb8(), (std::vector<std::uint8_t>{0, 0, 0, 255, 255, 255}));
    // A 2 by 2 picture needs four pixels; with three the image becomes empty instead of keeping a
    // size its data cannot fill.
    EXPECT_TRUE(XRayRgbImage(2, 2, std::vector<XRayRgb>(3)).isEmpty());
}

} // namespace
} // namespace quor::xray
