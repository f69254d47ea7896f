// SPDX-License-Identifier: LicenseRef-Quor
#include "render/VolumeTexture.h"

#include "RenderTestSupport.h"
#include "platform/Log.h"
#include "desktop/SlicePanePath.h"
#include "render/HalfFloat.h"

#include <QtOpenGL/QOpenGLFunctions_4_5_Core>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>

namespace quor::render {
namespace {

using test::makeVolume;
using test::requireContext;

// The smallest side decides the count, whichever axis it lies on: 1 gives one level, 2 and 3 give
// two, 4 gives three. A side of 400 still gives three, so the chain is cut there and does not run
// down to a single texel.
TEST(VolumeTextureRulesTest, MipLevels)
{
    EXPECT_EQ(VolumeTexture::mipLevelCount(512, 512, 1), 1);
    EXPECT_EQ(VolumeTexture::mipLevelCount(2, 100, 100), 2);
    EXPECT_EQ(VolumeTexture::mipLevelCount(3, 100, 100), 2);
    EXPECT_EQ(VolumeTexture::mipLevelCount(100, 4, 100), 3);
    EXPECT_EQ(VolumeTexture::mipLevelCount(512, 512, 400), 3);
}

TEST(VolumeTextureRulesTest, MetalThreshold)
{
    const double inf = std::numeric_limits<double>::infinity();
    // The limit is 3000 HU turned back into the volume's stored scale, (3000 - intercept) / slope:
    // (3000 + 1024) / 1 = 4024 and (3000 - 0) / 2 = 1500.
    EXPECT_DOUBLE_EQ(VolumeTexture::metalThreshold(false, 1.0, -1024.0), 4024.0);
    EXPECT_DOUBLE_EQ(VolumeTexture::metalThreshold(false, 2.0, 0.0), 1500.0);
    // Infinity means that no voxel can count as metal, since the test is "greater than". A zero
    // slope has to end there too, as it leaves nothing to divide by.
    EXPECT_EQ(VolumeTexture::metalThreshold(true, 1.0, -1024.0), inf);
    EXPECT_EQ(VolumeTexture::metalThreshold(false, 0.0, -1024.0), inf);
    // 1e-320 is a subnormal but non-zero slope, so a check against zero does not catch it; 4024 /
    // 1e-320 exceeds the largest double.
    EXPECT_EQ(VolumeTexture::metalThreshold(false, 1e-320, -1024.0), inf); // quotient overflows
}

TEST(VolumeTextureRulesTest, MetalWeightsSmoothStepAndSmoothing)
{
    // 5 mm slices: no smoothing window, the raw smooth steps.
    const std::vector<std::int64_t> counts{2, 25, 13, 100, 0};
    // Counts times the pixel area give mm2. The weight is t * t * (3 - 2t) with t = (area - 2) /
    // 23, held to 0...1: 13 mm2 gives t = 11 / 23 and a weight of about 0.467.
    const std::vector<float> raw = VolumeTexture::metalWeights(counts, 1.0, 5.0);
    ASSERT_EQ(raw.size(), 5u);
    EXPECT_FLOAT_EQ(raw[0], 0.0F); // exactly 2 mm2 weighs nothing
    EXPECT_FLOAT_EQ(raw[1], 1.0F); // 25 mm2 weighs fully
    EXPECT_NEAR(raw[2], 0.0F + (11.0 / 23) * (11.0 / 23) * (3 - 2 * 11.0 / 23), 1e-6);
    EXPECT_FLOAT_EQ(raw[3], 1.0F);
    EXPECT_FLOAT_EQ(raw[4], 0.0F);

    // 1 mm slices: +-2 slices; the maximum, then the mean over windows cut at the ends.
    const std::vector<float> smoothed =
        VolumeTexture::metalWeights(std::vector<std::int64_t>{0, 0, 0, 25, 0, 0, 0}, 1.0, 1.0);
    // The maximum first spreads the single 1 to slices 1...5. The mean then divides by the slices
    // really in the window: slice 0 sees {0, 1, 1} = 2/3, slice 1 sees {0, 1, 1, 1} = 3/4.
    // Dividing by a fixed 5 would dim both ends of the volume.
    const std::vector<float> expected{2.0F / 3, 3.0F / 4, 4.0F / 5, 1.0F, 4.0F / 5, 3.0F / 4, 2.0F / 3};
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(smoothed[i], expected[i], 1e-6) << i;

    // 0.3 mm slices reach +-7 slices: after the maximum and the mean, a lone metal
    // slice still lifts the slice 14 away and not the one 15 away.
    std::vector<std::int64_t> lone(40, 0);
    // 1000 pixels of 0.09 mm2 are 90 mm2, well past full weight. The maximum reaches slices
    // 13...27 and the mean another 7, so slice 34 still touches slice 27 while slice 35 starts its
    // window at 28.
    lone[20] = 1000;
    const std::vector<float> wide = VolumeTexture::metalWeights(lone, 0.09, 0.3);
    EXPECT_GT(wide[20 + 14], 0.0F);
    EXPECT_FLOAT_EQ(wide[20 + 15], 0.0F);
    EXPECT_TRUE(VolumeTexture::metalWeights({}, 1.0, 1.0).empty());
}

TEST(VolumeTextureRulesTest, AppliedCalibration)
{
    // The two calibrations differ in their dense value alone: 1400 is dropped and 1200 passes
    // through unchanged. An empty input stays empty.
    const volume::DensityCalibration dense1400{-1000.0F, 0.0F, 1400.0F};
    const volume::DensityCalibration dense1200{-1000.0F, 0.0F, 1200.0F};
    EXPECT_FALSE(VolumeTexture::appliedCalibration(dense1400).has_value());
    EXPECT_EQ(VolumeTexture::appliedCalibration(dense1200), dense1200);
    EXPECT_FALSE(VolumeTexture::appliedCalibration(std::nullopt).has_value());
}

// A texel is the stored value put through its slice's own rescale and then shifted by the volume's
// intercept, so slices with different transforms share one scale. Slice 0 matches the volume's
// transform and keeps its numbers: -1 - 1000 + 1000 = -1.
TEST(VolumeTextureRulesTest, ConvertSliceMapsRescaleClampsAndCountsMetal)
{
    volume::Volume v = makeVolume(3, 1, 2, {1, 1, 1}, [](int x, int, int z) {
        const std::uint16_t values[2][3] = {{0xFFFF, 100, 5000}, {2000, 3000, 0x8000}};
        return values[z][x];
    });
    v.pixelIsSigned = true;
    v.usesCalibratedVoxelDomain = true;
    v.rescaleIntercept = -1000.0;
    v.sliceRescaleTransforms = {{1.0, -1000.0}, {40.0, -500.0}};
    std::vector<std::uint16_t> out(3);
    const auto never = [] { return false; };
    // (3000 + 1000) / 1 = 4000, on the common scale and not on that of a single slice.
    const double threshold = VolumeTexture::metalThreshold(false, v.rescaleSlope, v.rescaleIntercept); // 4000
    EXPECT_EQ(VolumeTexture::convertSlice(v, 0, threshold, out, never), 1);                         // 5000 > 4000
    EXPECT_EQ(HalfFloat::toFloat(out[0]), -1.0F); // signed 0xFFFF
    EXPECT_EQ(HalfFloat::toFloat(out[1]), 100.0F);
    // Slice 1: 40 * s - 500 + 1000: 80500 and 120500 clamp to 65504, -32768 * 40 to -65504.
    EXPECT_EQ(VolumeTexture::convertSlice(v, 1, threshold, out, never), 2);
    // 0x7BFF is the largest finite half, 65504. Without the clamp these two texels would become
    // infinity and spoil every average made from them. The metal count of 2 also shows that the
    // rescaled value is compared: the stored 2000 and 3000 lie below 4000.
    EXPECT_EQ(out[0], 0x7BFF);
    EXPECT_EQ(out[1], 0x7BFF);
    EXPECT_EQ(HalfFloat::toFloat(out[2]), -65504.0F);

    // With an infinite threshold the slice is still converted and the count is a real 0, distinct
    // from the empty result of the two calls that follow.
    EXPECT_EQ(VolumeTexture::convertSlice(v, 1, std::numeric_limits<double>::infinity(), out, never), 0);
    // A cancelled conversion returns no count at all, so a caller can tell it from a slice without
    // metal.
    EXPECT_FALSE(VolumeTexture::convertSlice(v, 1, threshold, out, [] { return true; }).has_value());
    // A slice here has 3 texels; an output of 2 is refused instead of being filled in part.
    std::vector<std::uint16_t> tooSmall(2);
    EXPECT_FALSE(VolumeTexture::convertSlice(v, 0, threshold, tooSmall, never).has_value());
}

// Reads level 0 of a volume texture back as floats.
std::vector<float> readLevel0(const VolumeTexture& texture)
{
    std::vector<float> texels(static_cast<std::size_t>(texture.dimsVox[0]) *
                              static_cast<std::size_t>(texture.dimsVox[1]) *
                              static_cast<std::size_t>(texture.dimsVox[2]));
    // The lambda writes into the local vector by reference and the vector is returned right after,
    // so this relies on run finishing the lambda before it comes back.
    desktop::GpuContext::shared()->run([&](QOpenGLFunctions_4_5_Core& gl) {
        gl.glPixelStorei(GL_PACK_ALIGNMENT, 4);
        // The size argument is in bytes, 4 per float; GL refuses the read if the image does not
        // fit in it.
        gl.glGetTextureImage(texture.texture(), 0, GL_RED, GL_FLOAT, static_cast<GLsizei>(texels.size() * 4),
                             texels.data());
    });
    return texels;
}

TEST(VolumeTextureTest, UploadsCommonValuesInChunksWithMipmapsAndMetalWeights)
{
    // The skip macro returns from the test, so nothing below runs without a context.
    if (!requireContext())
        GTEST_SKIP() << "no GPU context";
    // 17 slices: two chunks (16 + 1). Slice 8 holds 25 mm2 of metal (> 3000 HU).
    volume::Volume v = makeVolume(6, 5, 17, {1.0, 1.0, 5.0}, [](int x, int y, int z) {
        // Five columns in five rows of 1 mm2 make the 25 mm2. With the intercept of -1000 the
        // value 4500 is 3500 HU; the largest value elsewhere, 1600 + 40 + 5 = 1645, stays far
        // below the limit.
        if (z == 8 && x < 5)
            return std::uint16_t{4500};
        return static_cast<std::uint16_t>(z * 100 + y * 10 + x);
    });
    const auto texture = VolumeTexture::make(v, [] { return false; });
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->dimsVox, (std::array<std::int32_t, 3>{6, 5, 17}));
    // Voxel count times spacing per axis: 17 slices of 5 mm are 85 mm.
    EXPECT_EQ(texture->physicalSizeMM, (std::array<float, 3>{6.0F, 5.0F, 85.0F}));
    EXPECT_EQ(texture->rescaleIntercept, -1000.0F);
    EXPECT_EQ(texture->mipLevels(), 3);
    const std::vector<float> texels = readLevel0(*texture);
    for (int z = 0; z < 17; ++z)
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 6; ++x) {
                // x runs fastest, then y, then z. As the values differ from slice to slice, a
                // second chunk written at the wrong depth shows up at z = 16.
                const std::size_t i = static_cast<std::size_t>((z * 5 + y) * 6 + x);
                ASSERT_EQ(texels[i], static_cast<float>(v.commonValue(i))) << x << "," << y << "," << z;
            }
    ASSERT_EQ(texture->metalSliceWeights.size(), 17u);
    EXPECT_FLOAT_EQ(texture->metalSliceWeights[8], 1.0F);
    EXPECT_FLOAT_EQ(texture->metalSliceWeights[7], 0.0F); // 5 mm slices: no smoothing
    EXPECT_NE(texture->metalSlices(), 0u);

    desktop::GpuContext::shared()->run([&](QOpenGLFunctions_4_5_Core& gl) {
        GLint levels = 0;
        GLint format = 0;
        GLint width = 0;
        gl.glGetTextureParameteriv(texture->texture(), GL_TEXTURE_IMMUTABLE_LEVELS, &levels);
        gl.glGetTextureLevelParameteriv(texture->texture(), 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
        // Immutable levels are those allocated with the storage, so this checks the allocation
        // itself and not just the number the object reports.
        EXPECT_EQ(levels, 3);
        EXPECT_EQ(format, GL_R16F);
        gl.glGetTextureLevelParameteriv(texture->metalSlices(), 0, GL_TEXTURE_WIDTH, &width);
        // The metal weights are also on the GPU as a texture with one texel per slice, hence a
        // width of 17.
        EXPECT_EQ(width, 17);
        // The second level is made by the GPU: the mean of a 2 x 2 x 2 block.
        std::vector<float> level1(static_cast<std::size_t>(3 * 2 * 8));
        gl.glGetTextureImage(texture->texture(), 1, GL_RED, GL_FLOAT, static_cast<GLsizei>(level1.size() * 4),
                             level1.data());
        // The plain mean is 444 / 8 = 55.5. The tolerance is wide because 5 rows and 17 slices do
        // not halve evenly, and a driver may weigh in part of the next row and slice there.
        EXPECT_NEAR(level1[0], (0 + 1 + 10 + 11 + 100 + 101 + 110 + 111) / 8.0F, 15.0F);
    });
    // The same volume built twice gets two ids, so an id stands for one built texture and not for
    // the voxel data in it.
    EXPECT_NE(VolumeTexture::make(v, [] { return false; })->cacheID, texture->cacheID);
}

TEST(VolumeTextureRulesTest, TheUploadMakesMipLevelsItselfOnlyOnASoftwareRendererAndForWholeBlocks)
{
    struct Case {
        bool software;
        int cols, rows, slices, levels;
        bool itself;
    };
    // A level n texel covers a block of 2^n voxels a side, so three levels need sides divisible by
    // 4: 402 and 510 fail, while 402 is enough for two levels. Six levels need blocks of 32
    // slices, more than the 16 of an upload chunk.
    const Case cases[] = {
        {true, 512, 512, 400, 3, true},   {false, 512, 512, 400, 3, false}, // a GPU makes its own
        {true, 512, 512, 402, 3, false},  {true, 510, 512, 400, 3, false},  // level 1 of odd sides
        {true, 512, 512, 402, 2, true},   {true, 6, 5, 17, 3, false},       // two levels need even sides
        {true, 512, 512, 400, 1, false},  {true, 64, 64, 64, 6, false},     // no levels; blocks beyond a chunk
    };
    for (const Case& c : cases)
        EXPECT_EQ(VolumeTexture::makesMipLevelsItself(c.software, c.cols, c.rows, c.slices, c.levels), c.itself)
            << c.software << " " << c.cols << "x" << c.rows << "x" << c.slices << " levels " << c.levels;
}

// Level `level` of a 3-D half-float texture, raw.
std::vector<std::uint16_t> readHalves(QOpenGLFunctions_4_5_Core& gl, unsigned int texture, int level,
                                      std::size_t count)
{
    std::vector<std::uint16_t> texels(count);
    // Texels are 2 bytes, so alignment 2 keeps rows of odd width free of padding and the vector
    // tightly packed. The caller has to be inside GpuContext's run already, as this uses its gl
    // directly.
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 2);
    gl.glGetTextureImage(texture, level, GL_RED, GL_HALF_FLOAT, static_cast<GLsizei>(texels.size() * 2),
                         texels.data());
    return texels;
}

// On a software renderer the upload makes the lower levels itself: they must hold what the GL's
// own generation makes from the same level 0, or the 3-D view's smoothing changes. The GL's
// filter weights are a hair off one half, so a few texels in a hundred differ by one step of a
// half; a rounding to nearest would differ in half of them, a wrong block everywhere. Values
// above 1024 (whole steps) and the odd unit in every fourth column exercise the rounding.
TEST(VolumeTextureTest, MipLevelsMadeByTheUploadEqualTheGlsOwn)
{
    if (!requireContext())
        GTEST_SKIP() << "no GPU context";
    // A fixed seed makes the noise the same on each run; the unsigned product wraps modulo 2^32,
    // which is well defined. The high bits are used below because the low bits of such a generator
    // repeat quickly.
    std::uint32_t seed = 12345;
    const auto next = [&seed] { return seed = seed * 1664525U + 1013904223U; };
    // Two chunks of slices; a blob of high values over noise.
    const volume::Volume v = makeVolume(24, 20, 32, {0.5, 0.5, 0.5}, [&](int x, int y, int z) {
        const int noise = static_cast<int>(next() >> 20) % 700;
        const bool dense = (x - 12) * (x - 12) + (y - 10) * (y - 10) + (z - 16) * (z - 16) < 60;
        return static_cast<std::uint16_t>((dense ? 9000 : 900) + noise + (x % 4 == 1 ? 1 : 0));
    });
    // inTexture keeps the lower levels as halves in the volume's own texture. With the default
    // choice a software renderer may put them apart in a narrower format, and the comparison with
    // half-float levels below would not apply.
    const auto texture = VolumeTexture::make(v, [] { return false; }, VolumeTexture::LevelStore::inTexture);
    ASSERT_TRUE(texture);
    ASSERT_EQ(texture->mipLevels(), 3);
    EXPECT_FALSE(texture->levels().apart);
    EXPECT_EQ(texture->levels().texture, texture->texture());
    const bool software = desktop::isSoftwareRenderer(desktop::GpuContext::rendererName());
    // 24, 20 and 32 are divisible by 4, so the renderer alone decides here. On a GPU both sides of
    // the comparison come from the GL.
    EXPECT_EQ(VolumeTexture::makesMipLevelsItself(software, 24, 20, 32, 3), software);
    desktop::GpuContext::shared()->run([&](QOpenGLFunctions_4_5_Core& gl) {
        // The reference starts from the texels read back, not from the volume, so the rounding of
        // level 0 to halves is the same on both sides and cannot count as a difference.
        const std::vector<std::uint16_t> level0 = readHalves(gl, texture->texture(), 0, 24u * 20u * 32u);
        GLuint reference = 0;
        gl.glCreateTextures(GL_TEXTURE_3D, 1, &reference);
        // Three levels have to be allocated up front: the storage is immutable and mipmap
        // generation fills just the levels that exist.
        gl.glTextureStorage3D(reference, 3, GL_R16F, 24, 20, 32);
        gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
        gl.glTextureSubImage3D(reference, 0, 0, 0, 0, 24, 20, 32, GL_RED, GL_HALF_FLOAT, level0.data());
        gl.glGenerateTextureMipmap(reference);
        for (const auto& [level, count] : {std::pair{1, 12u * 10u * 16u}, std::pair{2, 6u * 5u * 8u}}) {
            const std::vector<std::uint16_t> made = readHalves(gl, texture->texture(), level, count);
            const std::vector<std::uint16_t> own = readHalves(gl, reference, level, count);
            std::size_t differing = 0;
            for (std::size_t i = 0; i < count; ++i) {
                // A half carries 10 fraction bits. Near 9000 its steps are 8 wide and this bound
                // is about 8.8, so a neighbouring half passes and one two steps away fails.
                const float step = std::abs(HalfFloat::toFloat(own[i])) / 1024.0F; // one half step, at most
                if (made[i] != own[i])
                    ++differing;
                ASSERT_LE(std::abs(HalfFloat::toFloat(made[i]) - HalfFloat::toFloat(own[i])), step)
                    << "level " << level << " texel " << i;
            }
            // One texel in twenty: 96 of the 1920 in level 1 and 12 of the 240 in level 2.
            EXPECT_LE(differing, count / 20) << "level " << level;
        }
        gl.glDeleteTextures(1, &reference);
    });
}

TEST(VolumeTextureRulesTest, NarrowLevelsRoundToTheNearestStepOfTheRange)
{
    // 5100 / 255 = 20 per step. -991 lies 0.45 steps up and rounds to 0, -989 lies 0.55 up and
    // rounds to 1, and 1560 gives 2560 / 20 = 128. -2000 and 5000 fall outside and stop at 0 and
    // 255 instead of wrapping.
    const std::vector<std::uint16_t> halves = {HalfFloat::fromFloat(-1000.0F), HalfFloat::fromFloat(-991.0F),
                                               HalfFloat::fromFloat(-989.0F),  HalfFloat::fromFloat(1560.0F),
                                               HalfFloat::fromFloat(4100.0F),  HalfFloat::fromFloat(-2000.0F),
                                               HalfFloat::fromFloat(5000.0F)};
    std::vector<std::uint8_t> out(halves.size(), 7);
    VolumeTexture::narrowTexels(halves, -1000.0F, 5100.0F, out); // 20 per step; outside the range clamped
    EXPECT_EQ(out, (std::vector<std::uint8_t>{0, 0, 1, 128, 255, 0, 255}));
    std::vector<std::uint8_t> tooSmall(3, 7);
    VolumeTexture::narrowTexels(halves, -1000.0F, 5100.0F, tooSmall);
    // An output too short for the input is left exactly as it was, with no partial write.
    EXPECT_EQ(tooSmall, (std::vector<std::uint8_t>{7, 7, 7}));

    struct Case {
        float lowest, highest;
        double slope;
        bool fits;
    };
    // The span times the absolute slope may be at most 8192, about 32 per byte step: 16000 x 0.5 =
    // 8000 fits, 4000 x 2.5 = 10000 does not. The NaN slope has to be refused although comparisons
    // with NaN are false, so the condition must be worded as "fits if", not "fails if".
    const Case cases[] = {
        {-1024, 3071, 1, true},     {0, 8192, 1, true},  {0, 8193, 1, false}, {0, 4000, 2.5, false},
        {0, 16000, 0.5, true},      {0, 16000, -0.5, true}, {0, 65504, 1, false},
        {0, std::numeric_limits<float>::infinity(), 1, false}, {0, 100, std::nan(""), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VolumeTexture::fitsNarrowLevels(c.lowest, c.highest, c.slope), c.fits)
            << c.lowest << " ... " << c.highest << " x " << c.slope;
}

TEST(VolumeTextureRulesTest, CommonValueRangeFollowsSignAndSliceRescale)
{
    volume::Volume v = makeVolume(3, 1, 2, {1, 1, 1}, [](int x, int, int z) {
        const std::uint16_t values[2][3] = {{0xFFFF, 100, 500}, {20, 30, 0x8000}};
        return values[z][x];
    });
    // The range is that of the texels as uploaded, after clamping and rounding to halves, because
    // the narrow levels are scaled by it.
    EXPECT_EQ(VolumeTexture::commonValueRange(v), (std::pair{20.0F, 65504.0F})); // unsigned 0xFFFF, clamped
    v.pixelIsSigned = true;
    EXPECT_EQ(VolumeTexture::commonValueRange(v), (std::pair{-32768.0F, 500.0F}));
    // Slice 1 as 2 s - 500 + 1000 (its intercept above the volume's): 540, 560, -65036 -> -65024.
    v.usesCalibratedVoxelDomain = true;
    v.rescaleIntercept = -1000.0;
    v.sliceRescaleTransforms = {{1.0, -1000.0}, {2.0, -500.0}};
    // Halves between 32768 and 65536 are 32 apart, which turns -65036 into -65024. The top is 30 x
    // 2 + 500 = 560, above slice 0's 500.
    EXPECT_EQ(VolumeTexture::commonValueRange(v), (std::pair{-65024.0F, 560.0F}));
    v.sliceRescaleTransforms = {{1.0, -1000.0}, {-2.0, -500.0}}; // a falling map turns the slice over
    // With a negative slope the smallest stored value gives the largest result: -32768 becomes
    // 65536 + 500 and is clamped to 65504. Slice 1's others are 460 and 440, so the low end is
    // slice 0's -1.
    EXPECT_EQ(VolumeTexture::commonValueRange(v), (std::pair{-1.0F, 65504.0F}));
}

// On a software renderer the lower levels go to a narrow texture of their own when the
// volume's values allow it: they must read as the GL's own levels made from the same level 0,
// within half a step of the range (and the GL's own rounding); on a GPU they stay in the
// texture. The blob and the noise span about 3300 values: 13 per step.
TEST(VolumeTextureTest, NarrowLevelsReadAsTheGlsOwnWithinHalfAStep)
{
    if (!requireContext())
        GTEST_SKIP() << "no GPU context";
    std::uint32_t seed = 777;
    const auto next = [&seed] { return seed = seed * 1664525U + 1013904223U; };
    const volume::Volume v = makeVolume(24, 20, 32, {0.5, 0.5, 0.5}, [&](int x, int y, int z) {
        const int noise = static_cast<int>(next() >> 20) % 700;
        const bool dense = (x - 12) * (x - 12) + (y - 10) * (y - 10) + (z - 16) * (z - 16) < 60;
        return static_cast<std::uint16_t>((dense ? 3500 : 900) + noise);
    });
    const auto texture = VolumeTexture::make(v, [] { return false; });
    ASSERT_TRUE(texture);
    const bool software = desktop::isSoftwareRenderer(desktop::GpuContext::rendererName());
    const VolumeTexture::Levels& levels = texture->levels();
    // The span and the sides both allow narrow levels here, so whether they are kept apart depends
    // on the renderer alone.
    ASSERT_EQ(levels.apart, software);
    if (!software) {
        EXPECT_EQ(levels.texture, texture->texture());
        return;
    }
    EXPECT_NE(levels.texture, texture->texture());
    const auto [lowest, highest] = VolumeTexture::commonValueRange(v);
    // Offset and range are what a reader needs to turn a byte back into a value; they have to
    // match the range the bytes were made with.
    EXPECT_EQ(levels.offset, lowest);
    EXPECT_EQ(levels.range, highest - lowest);
    desktop::GpuContext::shared()->run([&](QOpenGLFunctions_4_5_Core& gl) {
        GLint volumeLevels = 0;
        GLint narrowLevels = 0;
        GLint format = 0;
        gl.glGetTextureParameteriv(texture->texture(), GL_TEXTURE_IMMUTABLE_LEVELS, &volumeLevels);
        gl.glGetTextureParameteriv(levels.texture, GL_TEXTURE_IMMUTABLE_LEVELS, &narrowLevels);
        gl.glGetTextureLevelParameteriv(levels.texture, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
        // The volume's texture then holds level 0 alone. The narrow one holds two levels, its
        // level 0 being the volume's level 1, which is why the read below asks for level - 1.
        EXPECT_EQ(volumeLevels, 1);
        EXPECT_EQ(narrowLevels, 2);
        EXPECT_EQ(format, GL_R8);
        const std::vector<std::uint16_t> level0 = readHalves(gl, texture->texture(), 0, 24u * 20u * 32u);
        GLuint reference = 0;
        gl.glCreateTextures(GL_TEXTURE_3D, 1, &reference);
        gl.glTextureStorage3D(reference, 3, GL_R16F, 24, 20, 32);
        gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
        gl.glTextureSubImage3D(reference, 0, 0, 0, 0, 24, 20, 32, GL_RED, GL_HALF_FLOAT, level0.data());
        gl.glGenerateTextureMipmap(reference);
        // Bytes have 255 steps over the range, so rounding to the nearest is off by at most half
        // of one, about 6.5 values here.
        const float halfStep = levels.range / 255.0F / 2.0F;
        for (const auto& [level, count] : {std::pair{1, 12u * 10u * 16u}, std::pair{2, 6u * 5u * 8u}}) {
            std::vector<std::uint8_t> narrow(count);
            // Level 2 rows are 6 bytes long. With an alignment of 4 they would be padded to 8, and
            // the 320 bytes needed would not fit into the 240 provided.
            gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
            gl.glGetTextureImage(levels.texture, level - 1, GL_RED, GL_UNSIGNED_BYTE, static_cast<GLsizei>(count),
                                 narrow.data());
            const std::vector<std::uint16_t> own = readHalves(gl, reference, level, count);
            for (std::size_t i = 0; i < count; ++i) {
                const float ownValue = HalfFloat::toFloat(own[i]);
                // The inverse of the narrowing: a normalized 8-bit texel reads as byte / 255, then
                // range and offset bring it back to the common scale.
                const float read = levels.offset + static_cast<float>(narrow[i]) / 255.0F * levels.range;
                ASSERT_LE(std::abs(read - ownValue), halfStep + std::abs(ownValue) / 1024.0F)
                    << "level " << level << " texel " << i;
            }
        }
        gl.glDeleteTextures(1, &reference);
    });
}

TEST(VolumeTextureTest, MipLevelsFollowTheSmallestSide)
{
    if (!requireContext())
        GTEST_SKIP() << "no GPU context";
    const auto flat = [](int, int, int) { return std::uint16_t{1000}; };
    EXPECT_EQ(VolumeTexture::make(makeVolume(8, 8, 1, {1, 1, 1}, flat), [] { return false; })->mipLevels(), 1);
    EXPECT_EQ(VolumeTexture::make(makeVolume(8, 3, 8, {1, 1, 1}, flat), [] { return false; })->mipLevels(), 2);
}

TEST(VolumeTextureTest, SizeLimitIsLoggedAndGivesNothing)
{
    if (!requireContext())
        GTEST_SKIP() << "no GPU context";
    std::vector<platform::LogRecord> lines;
    platform::setLogCaptureSink([&](const platform::LogRecord& record) { lines.push_back(record); });
    const auto zero = [](int, int, int) { return std::uint16_t{0}; };
    // This refusal is expected whatever the driver allows, so 2048 a side is a limit of the class
    // as well. An empty volume takes the same path and gets the same message with zeros.
    EXPECT_FALSE(VolumeTexture::make(makeVolume(2049, 10, 10, {1, 1, 1}, zero), [] { return false; }));
    volume::Volume empty;
    EXPECT_FALSE(VolumeTexture::make(empty, [] { return false; }));
    // The sink refers to the local vector, so it must be removed before the test ends.
    platform::setLogCaptureSink(nullptr);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].category, "volume");
    EXPECT_EQ(lines[0].level, platform::LogLevel::notice);
    EXPECT_EQ(lines[0].message, "Снимок 2049×10×10 больше 3D-текстуры видеокарты — без GPU");
    EXPECT_EQ(lines[1].message, "Снимок 0×0×0 больше 3D-текстуры видеокарты — без GPU");

    GLint limit = 0;
    desktop::GpuContext::shared()->run(
        [&](QOpenGLFunctions_4_5_Core& gl) { gl.glGetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &limit); });
    if (limit >= 2048) {
        EXPECT_TRUE(VolumeTexture::make(makeVolume(2048, 2, 2, {1, 1, 1}, zero), [] { return false; }));
    }
}

TEST(VolumeTextureTest, UnusableSpacingGivesNothing)
{
    if (!requireContext())
        GTEST_SKIP() << "no GPU context";
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The last spacing is positive as a double but becomes 0 in the floats that hold the physical
    // size, so a "greater than zero" check on the double alone would let it through. NaN fails
    // such a check by itself.
    for (const core::Vec3& spacing : {core::Vec3{0.0, 1.0, 1.0}, core::Vec3{1.0, -0.5, 1.0}, core::Vec3{1.0, 1.0, nan},
                                      core::Vec3{1e-320, 1.0, 1.0}}) {
        const volume::Volume v = makeVolume(4, 4, 4, spacing, [](int, int, int) { return std::uint16_t{7}; });
        EXPECT_FALSE(VolumeTexture::make(v, [] { return false; })) << spacing.x << " " << spacing.y << " " << spacing.z;
    }
}

TEST(VolumeTextureTest, CancellationGivesNothingAndLogsNothing)
{
    if (!requireContext())
        GTEST_SKIP() << "no GPU context";
    int lines = 0;
    platform::setLogCaptureSink([&](const platform::LogRecord&) { ++lines; });
    const volume::Volume v = makeVolume(64, 64, 40, {1, 1, 1}, [](int x, int, int) { return std::uint16_t(x); });
    // fetch_add returns the count before the call, so the callback says "go on" exactly `allowed`
    // times; 0 cancels at the first poll. The case of 40 holds only if make polls more than 40
    // times for these 40 slices.
    for (int allowed : {0, 1, 5, 40}) {
        std::atomic<int> polls{0};
        EXPECT_FALSE(VolumeTexture::make(v, [&] { return polls.fetch_add(1) >= allowed; })) << allowed;
    }
    platform::setLogCaptureSink(nullptr);
    EXPECT_EQ(lines, 0);
}

TEST(VolumeTextureTest, DensityDecision)
{
    if (!requireContext())
        GTEST_SKIP() << "no GPU context";
    const auto values = [](int x, int, int) { return std::uint16_t(1000 + x); };
    volume::Volume measured = makeVolume(8, 8, 8, {1, 1, 1}, values);
    measured.measuredDensity = volume::DensityCalibration{-1000.0F, 0.0F, 1400.0F};
    // A dense value of 1400 is reported as measured but not applied: the two fields answer
    // different questions, and an empty calibration does not mean that nothing was measured.
    const auto high = VolumeTexture::make(measured, [] { return false; });
    EXPECT_EQ(high->measuredDensity, measured.measuredDensity);
    EXPECT_FALSE(high->densityCalibration.has_value());

    measured.measuredDensity = volume::DensityCalibration{-1000.0F, 0.0F, 1200.0F};
    EXPECT_EQ(VolumeTexture::make(measured, [] { return false; })->densityCalibration, measured.measuredDensity);

    // An inverted image drops even a measurement supplied with the volume, although the same one
    // was applied a moment ago.
    measured.isMonochrome1 = true;
    const auto mono = VolumeTexture::make(measured, [] { return false; });
    EXPECT_FALSE(mono->measuredDensity.has_value());
    EXPECT_FALSE(mono->densityCalibration.has_value());
    EXPECT_TRUE(mono->isMonochrome1);

    // Without a measurement the texture estimates one from the voxels: air, soft
    // tissue and bone in known proportions.
    volume::Volume estimated = makeVolume(40, 40, 40, {1, 1, 1}, [](int x, int, int) {
        // Of the 40 columns 15 are air, 18 soft tissue and 7 bone.
        return std::uint16_t(x < 15 ? 0 : (x < 33 ? 1000 : 2200)); // -1000, 0 and 1200 HU
    });
    const auto fromVoxels = VolumeTexture::make(estimated, [] { return false; });
    ASSERT_TRUE(fromVoxels->measuredDensity.has_value());
    // Soft tissue fills one bin; the 7-bin moving sum ties and the lowest bin wins.
    EXPECT_NEAR(fromVoxels->measuredDensity->soft, -25.0F, 0.01F);
    EXPECT_NEAR(fromVoxels->measuredDensity->dense, 1200.0F, 0.01F);
    // An estimate goes through the same decision as a supplied measurement: dense 1200 is
    // accepted, so both fields agree.
    EXPECT_EQ(fromVoxels->densityCalibration, fromVoxels->measuredDensity);
}

} // namespace
} // namespace quor::render
