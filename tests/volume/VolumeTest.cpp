// SPDX-License-Identifier: LicenseRef-Quor
#include "volume/Volume.h"

#include "VolumeFixture.h"
#include "volume/VolumeWorkCancellation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

namespace quor::volume {
namespace {

using test::makeUniformVolume;
using test::makeVolume;

// Voxel value 10x + 100y + 1000z: trilinear interpolation reproduces it exactly.
Volume linearVolume()
{
    // The highest indices are 3, 2 and 2, so the largest value is 30 + 200 + 2000 = 2230, well
    // within 16 bits.
    return makeVolume(4, 3, 3, [](int x, int y, int z) { return static_cast<std::uint16_t>(10 * x + 100 * y + 1000 * z); });
}

TEST(VolumeSamplingTest, BoundsAreInclusiveAndOutsideIsZero)
{
    const Volume volume = linearVolume();
    EXPECT_EQ(volume.sampleTrilinear(3.0, 2.0, 2.0), 30 + 200 + 2000);
    EXPECT_EQ(volume.sampleTrilinear(0.0, 0.0, 0.0), 0 + 0 + 0);
    // Even 1e-9 past the last voxel centre gives 0, not the edge voxel's 30: coordinates are not
    // clamped to the border.
    EXPECT_EQ(volume.sampleTrilinear(3.0 + 1e-9, 0.0, 0.0), 0);
    EXPECT_EQ(volume.sampleTrilinear(0.0, 2.0 + 1e-9, 0.0), 0);
    EXPECT_EQ(volume.sampleTrilinear(0.0, 0.0, 2.0 + 1e-9), 0);
    EXPECT_EQ(volume.sampleTrilinear(1.0, 1.0, 1.0), 1110);
    EXPECT_EQ(volume.sampleTrilinear(-1e-9, 1.0, 1.0), 0);
    EXPECT_EQ(volume.sampleTrilinear(1.0, -0.5, 1.0), 0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Comparisons with NaN are false, so a check of the form "below 0 or above the maximum" would
    // let it through to the index calculation.
    EXPECT_EQ(volume.sampleTrilinear(nan, 1.0, 1.0), 0);
    EXPECT_EQ(volume.sampleTrilinear(1.0, 1.0, nan), 0);
}

TEST(VolumeSamplingTest, InterpolatesAlongEachAxisAndTruncates)
{
    const Volume volume = linearVolume();
    EXPECT_EQ(volume.sampleTrilinear(0.5, 0.0, 0.0), 5);
    // The weighted sum is 2.5 + 50 + 750 = 802.5. The fraction is dropped once, from the total.
    EXPECT_EQ(volume.sampleTrilinear(0.25, 0.5, 0.75), 2 + 50 + 750);
    EXPECT_EQ(volume.sampleTrilinear(2.5, 1.5, 1.5), 25 + 150 + 1500);
    // 0.57 * 10 = 5.7: truncated, not rounded.
    EXPECT_EQ(volume.sampleTrilinear(0.57, 0.0, 0.0), 5);
    // The buffer-explicit form reads the given buffer.
    const Volume other = makeUniformVolume(4, 3, 3, 7);
    // The volume supplies the dimensions and the span supplies the voxels. Its own buffer would
    // give 15 + 100 + 1000 = 1115 here.
    EXPECT_EQ(volume.sampleTrilinear(other.data.span(), 1.5, 1.0, 1.0), 7);
    EXPECT_EQ(volume.sampleTrilinear(std::span<const std::uint16_t>{}, 1.0, 1.0, 1.0), 0);
}

TEST(VolumeSamplingTest, SignedDataAndTruncationTowardZero)
{
    // The same 16 bits read as 65535 and 65534 unsigned, or as -1 and -2 signed. Setting the flag
    // below changes the reading without touching the buffer.
    Volume volume = makeVolume(2, 1, 1, [](int x, int, int) { return static_cast<std::uint16_t>(x == 0 ? 0xFFFF : 0xFFFE); });
    EXPECT_EQ(volume.sampleTrilinear(0.0, 0.0, 0.0), 65535);
    volume.pixelIsSigned = true;
    EXPECT_EQ(volume.sampleTrilinear(0.0, 0.0, 0.0), -1);
    EXPECT_EQ(volume.sampleTrilinear(1.0, 0.0, 0.0), -2);
    EXPECT_EQ(volume.sampleTrilinear(0.5, 0.0, 0.0), -1); // -1.5 truncates toward zero
}

TEST(VolumeSamplingTest, CalibratedDomainMapsEachSliceThroughItsOwnTransform)
{
    Volume volume = makeUniformVolume(2, 2, 2, 100);
    volume.usesCalibratedVoxelDomain = true;
    volume.hasVariableRescale = true;
    volume.rescaleSlope = 1.0;
    volume.rescaleIntercept = -1000.0;
    // Slices with different transforms are brought to one common scale, the volume's own slope and
    // intercept, before they are blended.
    volume.sliceRescaleTransforms = {{1.0, -1000.0}, {2.0, -1024.0}};
    // Slice 0: 100 - 1000 + 1000 = 100; slice 1: 200 - 1024 + 1000 = 176.
    EXPECT_EQ(volume.sampleTrilinear(0.0, 0.0, 0.0), 100);
    EXPECT_EQ(volume.sampleTrilinear(0.0, 0.0, 1.0), 176);
    // Halfway between the slices, the converted values are mixed: (100 + 176) / 2 = 138.
    EXPECT_EQ(volume.sampleTrilinear(0.5, 0.5, 0.5), 138);
    // A slice holds 2 x 2 = 4 voxels, so index 4 is the first voxel of slice 1.
    EXPECT_DOUBLE_EQ(volume.huFromCommon(volume.commonValue(4)), 176.0 - 1000.0);
    // Eight samples from eight voxels means a stride of 1, so hu[0] lies in slice 0 (100 - 1000)
    // and hu[7] in slice 1 (200 - 1024).
    const std::vector<float> hu = volume.sampleHUValues(8);
    ASSERT_EQ(hu.size(), 8U);
    EXPECT_FLOAT_EQ(hu[0], -900.0F);
    EXPECT_FLOAT_EQ(hu[7], -824.0F);
}

TEST(VolumeSamplingTest, ResultsAreClampedToTheInt32Range)
{
    Volume volume = makeUniformVolume(2, 2, 2, 30000);
    volume.usesCalibratedVoxelDomain = true;
    // 30000 * 1e6 = 3e10 exceeds the int32 limit of about 2.1e9. Converting such a double to an
    // integer is undefined in C++, so the clamp has to come before the conversion.
    volume.sliceRescaleTransforms = {{1e6, 0.0}, {-1e6, 0.0}};
    EXPECT_EQ(volume.sampleTrilinear(0.0, 0.0, 0.0), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(volume.sampleTrilinear(0.0, 0.0, 1.0), std::numeric_limits<std::int32_t>::min());
}

TEST(VolumeSamplingTest, InconsistentVolumesSampleAsOutside)
{
    Volume volume = linearVolume();
    // Four slices claim 4 * 3 * 4 = 48 voxels, but the buffer holds 36. The point sampled below
    // lies inside the real data and would read 1110, so the 0 comes from the consistency rule, not
    // from the bounds.
    volume.slices = 4; // buffer too short for the claimed size
    EXPECT_FALSE(volume.isConsistent());
    EXPECT_EQ(volume.sampleTrilinear(1.0, 1.0, 1.0), 0);
    EXPECT_TRUE(volume.sampleHUValues(10).empty());

    Volume calibrated = linearVolume();
    calibrated.usesCalibratedVoxelDomain = true;
    calibrated.sliceRescaleTransforms.resize(1); // fewer transforms than slices
    EXPECT_EQ(calibrated.sampleTrilinear(1.0, 1.0, 2.0), 0);
}

TEST(VolumeSamplingTest, HUSampleStrideIsOddAndCoversTheBuffer)
{
    struct Case {
        int slices;
        // The stride is the voxel count divided by the requested number, rounded down and then
        // raised to odd: 5,000,000 gives 5, 4,000,000 gives 4 and so 5, 1,500,000 gives 1. The
        // last case returns all 1,500,000 values, so the request is a target, not an upper limit.
        std::size_t expectedStride;
    } cases[] = {{10, 5}, {8, 5}, {3, 1}};
    for (const Case& c : cases) {
        // 500 x 1000 voxels per slice: 10 slices = 5,000,000 elements, n = 1,000,000.
        Volume volume = makeVolume(500, 1000, c.slices, [](int x, int y, int) {
            return static_cast<std::uint16_t>((x + 500 * y) % 65536);
        });
        volume.rescaleIntercept = -1000.0;
        volume.rescaleSlope = 2.0;
        const std::vector<float> hu = volume.sampleHUValues(1'000'000);
        const std::size_t count = volume.voxelCount();
        // Rounding up counts the indices 0, stride, 2 * stride and so on that lie below the voxel
        // count.
        ASSERT_EQ(hu.size(), (count + c.expectedStride - 1) / c.expectedStride) << c.slices;
        const std::size_t probe = hu.size() - 1;
        const std::size_t index = probe * c.expectedStride;
        // The pattern ignores z, so the remainder by 500,000 gives the position within a slice,
        // and the remainder by 65536 repeats the wrap applied when the volume was filled.
        EXPECT_FLOAT_EQ(hu[probe], static_cast<float>(-1000.0 + 2.0 * static_cast<double>(index % 500'000 % 65536)));
    }
    EXPECT_TRUE(Volume{}.sampleHUValues(10).empty());
    EXPECT_TRUE(linearVolume().sampleHUValues(0).empty());
}

TEST(VolumeGeometryTest, OrientationLabels)
{
    Volume volume = linearVolume();
    struct Case {
        core::Vec3 direction;
        // Labels name the patient side that the direction points to, by its largest component. On
        // a tie x wins over y and y over z: {0, -1, 1} is "A", not "S".
        const char* label;
    } cases[] = {{{1, 0, 0}, "L"}, {{-1, 0, 0}, "R"}, {{0, 1, 0}, "P"}, {{0, -1, 0}, "A"},
                 {{0, 0, 1}, "S"}, {{0, 0, -1}, "I"}, {{1, 1, 0}, "L"}, {{0, -1, 1}, "A"},
                 {{-1, 1, 1}, "R"}, {{0.1, 0.2, -0.3}, "I"}};
    for (const Case& c : cases)
        EXPECT_EQ(volume.orientationLabel(c.direction), c.label) << c.direction.x << c.direction.y << c.direction.z;

    // Voxel y runs toward the feet, voxel z toward the front.
    volume.voxelToLPS = Mat3::fromColumns({1, 0, 0}, {0, 0, -1}, {0, -1, 0});
    // Each matrix column is the patient direction of one voxel axis, so voxel y picks the second
    // column, (0, 0, -1).
    EXPECT_EQ(volume.orientationLabel({0, 1, 0}), "I");
    EXPECT_EQ(volume.orientationLabel({0, 0, 1}), "A");
    volume.hasOrientation = false;
    EXPECT_EQ(volume.orientationLabel({1, 0, 0}), "?");
}

TEST(VolumeGeometryTest, PatientAxisMappingFollowsTheDominantVoxelAxis)
{
    Volume volume = makeUniformVolume(10, 20, 30, 0);
    volume.voxelSpacing = {0.5, 0.3, 2.0};
    // An extent is voxel count times spacing, 10 * 0.5 = 5, not the distance between the outer
    // voxel centres, which would be 4.5.
    EXPECT_EQ(volume.patientExtentsMM(), (core::Vec3{5.0, 6.0, 60.0}));
    // Coronal stack: voxel y along S (feet), voxel z along P.
    volume.voxelToLPS = Mat3::fromColumns({1, 0, 0}, {0, 0, -1}, {0, 1, 0});
    EXPECT_EQ(volume.patientExtentsMM(), (core::Vec3{5.0, 60.0, 6.0}));
    // A 45 degree tie between voxel x and y along L and P picks voxel x for both.
    const double h = std::sqrt(0.5);
    volume.voxelToLPS = Mat3::fromColumns({h, h, 0}, {-h, h, 0}, {0, 0, 1});
    // The 6 mm of voxel y appears nowhere, so the extents need not be a permutation of the voxel
    // axes' lengths.
    EXPECT_EQ(volume.patientExtentsMM(), (core::Vec3{5.0, 5.0, 60.0}));
}

TEST(VolumeGeometryTest, AirFillValue)
{
    Volume volume = makeUniformVolume(2, 2, 2, 0);
    volume.rescaleIntercept = -1024.0;
    // The fill is the stored value that maps to -1000 HU: (-1000 + 1024) / 1 = 24.
    EXPECT_EQ(volume.airFillValue(), 24);
    volume.rescaleIntercept = -1000.5;
    volume.rescaleSlope = 1.0;
    EXPECT_EQ(volume.airFillValue(), 1); // 0.5 rounds away from zero
    volume.rescaleIntercept = 0.0;
    volume.rescaleSlope = 0.5;
    EXPECT_EQ(volume.airFillValue(), -2000);
    volume.rescaleSlope = 1e-12;
    // -1000 / 1e-12 = -1e15 is limited to one above the int32 minimum.
    EXPECT_EQ(volume.airFillValue(), -2147483647);
    volume.rescaleSlope = 0.0;
    // With a zero slope no stored value maps to air, so there is no result to return.
    EXPECT_EQ(volume.airFillValue(), std::nullopt);
    volume.rescaleSlope = 1.0;
    volume.isMonochrome1 = true;
    EXPECT_EQ(volume.airFillValue(), std::nullopt);
}

TEST(VolumeTest, CopiesShareTheVoxelBuffer)
{
    const Volume volume = linearVolume();
    const Volume copy = volume; // NOLINT(performance-unnecessary-copy-initialization)
    EXPECT_TRUE(copy.data.sharesStorageWith(volume.data));
    EXPECT_EQ(copy.data.data(), volume.data.data());
}

TEST(VolumeWorkCancellationTest, CancelIsSeenByOtherThreads)
{
    VolumeWorkCancellation cancellation;
    EXPECT_FALSE(cancellation.isCancelled());
    std::thread worker([&] { cancellation.cancel(); });
    // Joining before the read orders the two threads, so the outcome does not depend on timing.
    worker.join();
    EXPECT_TRUE(cancellation.isCancelled());
    // A repeated cancel is harmless and leaves the state cancelled.
    cancellation.cancel();
    EXPECT_TRUE(cancellation.isCancelled());
}

} // namespace
} // namespace quor::volume
