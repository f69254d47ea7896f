// SPDX-License-Identifier: LicenseRef-Quor
#include "core/GrayImageFilter.h"

#include <gtest/gtest.h>

namespace quor::core {
namespace {

// Checks the gray image filter by its mode number: 0 and an unknown mode hand back the same
// pixels, 1 sharpens and 2 smooths, both scaled by a strength. The edge tests share a packed image
// that is 60 in its left half and 180 in its right, so at width 16 the step lies between columns 7
// and 8. The other tests build their own few pixels.
GrayImage stepEdge(int width, int height)
{
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width * height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels[static_cast<std::size_t>(y * width + x)] = x < width / 2 ? 60 : 180;
    return GrayImage(width, height, std::move(pixels));
}

TEST(GrayImageFilterTest, ModeZeroAndUnknownModesReturnTheSameImage)
{
    const GrayImage image = stepEdge(8, 4);
    // Shared pixels, not just equal ones, are required: these modes must not copy the image.
    EXPECT_TRUE(filterGrayImage(image, 0, 1.0f).sharesPixelsWith(image));
    EXPECT_TRUE(filterGrayImage(image, 7, 1.0f).sharesPixelsWith(image));
    EXPECT_TRUE(filterGrayImage(GrayImage(), 1, 1.0f).isEmpty());
}

TEST(GrayImageFilterTest, SharpeningRaisesContrastAtAnEdgeAndLeavesFlatAreas)
{
    const GrayImage image = stepEdge(16, 4);
    const GrayImage sharp = filterGrayImage(image, 1, 1.0f);
    EXPECT_EQ(sharp.pixel(0, 1), 60);   // flat area unchanged
    EXPECT_EQ(sharp.pixel(15, 1), 180); // flat area unchanged
    EXPECT_LT(sharp.pixel(7, 1), 60);   // dark side of the edge gets darker
    EXPECT_GT(sharp.pixel(8, 1), 180);  // bright side gets brighter
    EXPECT_EQ(filterGrayImage(image, 1, 0.0f).pixel(7, 1), 60); // strength 0 is the identity
}

TEST(GrayImageFilterTest, NoiseReductionSmoothsAnOutlierByStrength)
{
    std::vector<std::uint8_t> pixels(25, 100);
    // Index 12 is row 2, column 2 (2 * 5 + 2), the only pixel whose whole 5x5 neighbourhood lies
    // inside the image, so edge handling cannot affect the result.
    pixels[12] = 255;
    const GrayImage image(5, 5, std::move(pixels));
    const int full = filterGrayImage(image, 2, 1.0f).pixel(2, 2);
    const int half = filterGrayImage(image, 2, 0.5f).pixel(2, 2);
    // Adding 128 rounds to nearest: (5580 + 128) / 256 = 22, so the outlier drops from 255 to 122.
    EXPECT_EQ(full, 100 + (155 * 36 + 128) / 256); // 5x5 binomial centre weight 36/256
    EXPECT_GT(half, full);
    EXPECT_LT(half, 255);
}

TEST(GrayImageFilterTest, PaddedRowsGiveAPackedResult)
{
    std::vector<std::uint8_t> padded = {10, 20, 30, 0xEE, 40, 50, 60, 0xEE};
    // Rows are 4 bytes apart but 3 pixels wide; 0xEE marks the padding and would show up in the
    // output if it were read as a pixel.
    const GrayImage image(3, 2, 4, std::move(padded));
    const GrayImage out = filterGrayImage(image, 2, 0.0f);
    EXPECT_EQ(out.bytesPerRow(), 3);
    EXPECT_EQ(out.packedPixels(), (std::vector<std::uint8_t>{10, 20, 30, 40, 50, 60}));
}

} // namespace
} // namespace quor::core
