// SPDX-License-Identifier: LicenseRef-Quor
#include "volume/Volume.h"

#include "VolumeFixture.h"
#include "core/Parallel.h"

#include <gtest/gtest.h>

#include <limits>

namespace quor::volume {
namespace {

using core::Vec2;
using core::Vec3;
using test::makeUniformVolume;
using test::makeVolume;

TEST(AxialMIPTest, DefaultRangeIsTheMiddleFortyPercent)
{
    // Voxel value z, with spikes just outside the middle slices 30 ... 69 at pixel (0, 0).
    const Volume volume = makeVolume(3, 2, 100, [](int x, int y, int z) {
        if (x == 0 && y == 0 && (z == 29 || z == 70))
            return std::uint16_t{1000};
        if (x == 2 && y == 1 && z == 30)
            return std::uint16_t{500};
        return static_cast<std::uint16_t>(z);
    });
    const Slice2D mip = volume.axialMIP();
    ASSERT_EQ(mip.width, 3);
    ASSERT_EQ(mip.height, 2);
    EXPECT_EQ(mip.pixelSize, (std::array<double, 2>{1.0, 1.0}));
    EXPECT_EQ(mip.data, (std::vector<std::int32_t>{69, 69, 69, 69, 69, 500}));
}

TEST(AxialMIPTest, MillimetreRangeSelectsWholeSlices)
{
    Volume volume = makeVolume(2, 2, 40, [](int, int, int z) { return static_cast<std::uint16_t>(z == 24 ? 999 : z); });
    volume.voxelSpacing = {0.4, 0.3, 0.5};
    const Slice2D mip = volume.axialMIP(std::pair{10.0, 12.0}); // slices 20 ... 23
    EXPECT_EQ(mip.data, std::vector<std::int32_t>(4, 23));
    EXPECT_EQ(mip.pixelSize, (std::array<double, 2>{0.4, 0.3}));
    // Entirely above the volume: the last slice alone.
    EXPECT_EQ(volume.axialMIP(std::pair{100.0, 200.0}).data, std::vector<std::int32_t>(4, 39));
    // Below the volume: the first slice alone.
    EXPECT_EQ(volume.axialMIP(std::pair{-50.0, -40.0}).data, std::vector<std::int32_t>(4, 0));
    // A range that is not a number falls back to the middle slices 12 ... 27 (with the spike at 24).
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(volume.axialMIP(std::pair{nan, 3.0}).data, std::vector<std::int32_t>(4, 999));
}

TEST(AxialMIPTest, UsesCommonValuesOfEachSlice)
{
    Volume volume = makeVolume(1, 1, 3, [](int, int, int z) { return static_cast<std::uint16_t>(z == 1 ? 0xFFF6 : 5); });
    volume.pixelIsSigned = true; // slice 1 holds -10
    EXPECT_EQ(volume.axialMIP(std::pair{0.0, 1.0}).data, std::vector<std::int32_t>{5});
    EXPECT_EQ(volume.axialMIP(std::pair{1.0, 1.0}).data, std::vector<std::int32_t>{-10});

    volume.usesCalibratedVoxelDomain = true;
    volume.rescaleIntercept = -1000.0;
    volume.sliceRescaleTransforms = {{1.0, -1000.0}, {100.0, -1000.0}, {1.0, -1000.0}};
    EXPECT_EQ(volume.axialMIP(std::pair{0.0, 2.0}).data, std::vector<std::int32_t>{5});
    volume.sliceRescaleTransforms[1] = {-100.0, -1000.0};
    EXPECT_EQ(volume.axialMIP(std::pair{0.0, 2.0}).data, std::vector<std::int32_t>{1000});
}

TEST(AxialMIPTest, SmallAndInconsistentVolumes)
{
    // One slice: 1 * 3 / 10 = 0 and 1 * 7 / 10 = 0 would leave no slice at all.
    EXPECT_EQ(makeUniformVolume(2, 1, 1, 7).axialMIP().data, std::vector<std::int32_t>(2, 7));
    EXPECT_EQ(makeUniformVolume(1, 1, 2, 7).axialMIP().data, std::vector<std::int32_t>(1, 7));
    Volume broken = makeUniformVolume(2, 2, 2, 7);
    broken.cols = 3;
    const Slice2D mip = broken.axialMIP();
    EXPECT_TRUE(mip.data.empty());
    EXPECT_EQ(mip.width, 0);
}

// Voxel value 10x + 100y + 1000z + 1 on a 4 x 3 x 3 grid.
Volume rampVolume()
{
    return makeVolume(4, 3, 3, [](int x, int y, int z) { return static_cast<std::uint16_t>(10 * x + 100 * y + 1000 * z + 1); });
}

TEST(ObliqueSlabRowTest, SingleSamplesWithAndWithoutFill)
{
    const Volume volume = rampVolume();
    std::vector<std::int32_t> output(2 * 6, -7);
    // Row 1 runs along x at y = 1, z = 1, starting at x = 0.5 and leaving the volume after x = 3.
    const Vec3 origin{0.5, 0.0, 1.0};
    volume.obliqueSlabRow(1, 6, 1, 24, false, origin, {0, 1, 0}, {0.5, 0, 0}, {}, output);
    EXPECT_EQ(std::vector<std::int32_t>(output.begin(), output.begin() + 6), std::vector<std::int32_t>(6, -7));
    EXPECT_EQ(std::vector<std::int32_t>(output.begin() + 6, output.end()),
              (std::vector<std::int32_t>{1106, 1111, 1116, 1121, 1126, 1131}));
    volume.obliqueSlabRow(0, 6, 1, 24, false, {2.0, 0.0, 0.0}, {}, {0.5, 0, 0}, {}, output);
    EXPECT_EQ(std::vector<std::int32_t>(output.begin(), output.begin() + 6),
              (std::vector<std::int32_t>{21, 26, 31, 24, 24, 24}));
    volume.obliqueSlabRow(0, 6, 1, std::nullopt, false, {2.0, 0.0, 0.0}, {}, {0.5, 0, 0}, {}, output);
    EXPECT_EQ(std::vector<std::int32_t>(output.begin(), output.begin() + 6),
              (std::vector<std::int32_t>{21, 26, 31, 0, 0, 0}));
    // An output too short for the row is left alone.
    std::vector<std::int32_t> tooShort(5, -7);
    volume.obliqueSlabRow(0, 6, 1, std::nullopt, false, {}, {}, {1, 0, 0}, {}, tooShort);
    EXPECT_EQ(tooShort, std::vector<std::int32_t>(5, -7));
}

TEST(ObliqueSlabRowTest, SlabsAverageOrTakeTheMaximum)
{
    // Values 1, 2, 2 along x.
    const Volume values = makeVolume(3, 1, 1, [](int x, int, int) { return static_cast<std::uint16_t>(x == 0 ? 1 : 2); });
    std::vector<std::int32_t> out(1);
    const auto run = [&](const Volume& volume, Vec3 origin, std::optional<std::int32_t> fill, bool average) {
        volume.obliqueSlabRow(0, 1, 3, fill, average, origin, {}, {}, {1, 0, 0}, out);
        return out[0];
    };
    EXPECT_EQ(run(values, {0, 0, 0}, std::nullopt, true), 2); // 5 / 3 rounds to 2
    EXPECT_EQ(run(values, {0, 0, 0}, std::nullopt, false), 2);
    EXPECT_EQ(run(values, {-1, 0, 0}, std::nullopt, true), 1); // (0 + 1 + 2) / 3: outside counts as 0
    EXPECT_EQ(run(values, {-1, 0, 0}, 50, true), 2);          // (1 + 2) / 2 = 1.5 rounds away from zero
    EXPECT_EQ(run(values, {-1, 0, 0}, 50, false), 2);
    EXPECT_EQ(run(values, {-10, 0, 0}, 50, true), 50);
    EXPECT_EQ(run(values, {-10, 0, 0}, std::nullopt, true), 0);

    // Negative values: the plain maximum lets outside samples count as 0.
    Volume negative = makeUniformVolume(3, 1, 1, 0xFFFB);
    negative.pixelIsSigned = true;
    EXPECT_EQ(run(negative, {0, 0, 0}, std::nullopt, false), -5);
    EXPECT_EQ(run(negative, {1, 0, 0}, std::nullopt, false), 0);
    EXPECT_EQ(run(negative, {1, 0, 0}, std::nullopt, true), -3); // (-5 - 5 + 0) / 3 = -3.33
    EXPECT_EQ(run(negative, {1, 0, 0}, -1000, false), -5);
}

TEST(PanoramaColumnTest, ColumnsRunAcrossTheCurveWithHighZOnTop)
{
    Volume volume = makeVolume(5, 5, 4, [](int x, int y, int z) { return static_cast<std::uint16_t>(x + 10 * y + 100 * z); });
    volume.voxelSpacing = {0.5, 0.5, 1.0};
    // A straight curve along x at y = 1 mm (voxel y 2), normals +y.
    const std::vector<Vec2> points{{0.5, 1.0}, {1.0, 1.0}, {5.0, 1.0}};
    const std::vector<Vec2> normals(3, Vec2{0.0, 1.0});
    const int width = 3;
    const int height = 5;
    std::vector<std::int32_t> image(static_cast<std::size_t>(width * height), -1);
    core::parallelFor(0, 3, [&](std::size_t c) {
        volume.panoramaColumn(static_cast<int>(c), points, normals, height, 1, std::nullopt, 1.0, 0.0, image, width);
    });
    // Row i (from the bottom) samples z = i + 0.5; z = 3.5 and 4.5 lie above the last slice.
    const std::vector<std::int32_t> expected{
        0,   0,   0,   // z 4.5: outside
        0,   0,   0,   // z 3.5: outside
        271, 272, 0,   // z 2.5
        171, 172, 0,   // z 1.5
        71,  72,  0};  // z 0.5; column 2 lies at x = 10 voxels, outside
    EXPECT_EQ(image, expected);

    // With a fill value, outside pixels take it.
    volume.panoramaColumn(2, points, normals, height, 1, -1000, 1.0, 0.0, image, width);
    EXPECT_EQ(image[2], -1000);
    EXPECT_EQ(image[14], -1000);
}

TEST(PanoramaColumnTest, SamplesAcrossTakeTheMaximum)
{
    Volume volume = makeVolume(4, 8, 2, [](int, int y, int) { return static_cast<std::uint16_t>(y == 3 ? 500 : 10); });
    const std::vector<Vec2> points{{1.0, 2.0}};
    const std::vector<Vec2> normals{{0.0, 1.0}};
    std::vector<std::int32_t> image(1);
    // Samples at y = 2 - 1 + j for j = 0 ... 2: 1, 2, 3.
    volume.panoramaColumn(0, points, normals, 1, 3, std::nullopt, 1.0, 1.0, image, 1);
    EXPECT_EQ(image[0], 500);
    // Offsets that miss the bright row.
    volume.panoramaColumn(0, points, normals, 1, 2, std::nullopt, 1.0, 2.0, image, 1);
    EXPECT_EQ(image[0], 10);
    // Everything outside: 0 without a fill, the fill with one.
    const std::vector<Vec2> farPoints{{100.0, 2.0}};
    volume.panoramaColumn(0, farPoints, normals, 1, 3, std::nullopt, 1.0, 1.0, image, 1);
    EXPECT_EQ(image[0], 0);
    volume.panoramaColumn(0, farPoints, normals, 1, 3, 24, 1.0, 1.0, image, 1);
    EXPECT_EQ(image[0], 24);
    // A column outside the curve or the image writes nothing.
    image[0] = -3;
    volume.panoramaColumn(1, points, normals, 1, 1, std::nullopt, 1.0, 0.0, image, 1);
    EXPECT_EQ(image[0], -3);
}

} // namespace
} // namespace quor::volume
