// SPDX-License-Identifier: LicenseRef-Quor
#include "anatomy/SliceResampling.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quor::anatomy {
namespace {

// Checks the mapping between the slices a series stores and the slices a network reads. The first
// test covers how step, pixel size and slice count choose the two counts, and the later ones build
// count pairs directly and follow them through. Both stacks share their first and last slice, so
// positions scale by the ratio of gaps, one less than each count. Blends take stored slices to
// network slices; labels and bits come back by picking one network slice for each stored slice.
TEST(SliceResamplingTest, ResamplesOnlySlicesThatAreNotAsTallAsThePixels)
{
    struct Case {
        double step;
        double pixel;
        int slices;
        SliceResampling expected;
    };
    // NaN makes every ordered comparison false, so a guard such as step <= 0 would not catch it.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Expected counts come from gaps: 10 slices at 0.9 mm have 9 gaps of three 0.3 mm pixels,
    // giving 9 * 3 + 1 = 28.
    const Case cases[] = {
        {0.3, 0.3, 100, SliceResampling::none(100)},
        {0.32, 0.3, 100, SliceResampling::none(100)}, // within the margin: read as stored
        {0.27, 0.3, 100, SliceResampling::none(100)},
        {0.6, 0.3, 100, {100, 199}},                  // every second slice: one between each two
        {0.9, 0.3, 10, {10, 28}},
        {0.5, 0.25, 2, {2, 3}},
        {0.75, 0.3, 10, {10, 28}},                    // 2.5 pixels: three network slices a step
        {0.5, 0.2, 10, {10, 28}},
        {0.55, 0.3, 10, {10, 19}},                    // 1.83 pixels: two
        {0.15, 0.3, 101, {101, 51}},                  // thin slices: every second one
        {0.4, 0.3, 10, {10, 13}},                     // under 1.5 pixels: nine steps of 0.4 mm make twelve of 0.3 mm
        {10.0, 0.1, 1000, {1000, kMostNetworkSlices}}, // capped
        {0.6, 0.0, 10, SliceResampling::none(10)},
        {0.0, 0.3, 10, SliceResampling::none(10)},
        {nan, 0.3, 10, SliceResampling::none(10)},
        {0.6, 0.3, 1, SliceResampling::none(1)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(chooseSliceResampling(c.step, c.pixel, c.slices), c.expected)
            << c.step << " mm slices, " << c.pixel << " mm pixels, " << c.slices << " slices";
    EXPECT_FALSE(SliceResampling::none(7).resamples());
    EXPECT_DOUBLE_EQ(SliceResampling::none(7).networkStepMM(0.6), 0.6);
    // 99 gaps of 0.6 mm span 59.4 mm, and 198 network gaps make that 0.3 mm each.
    EXPECT_DOUBLE_EQ((SliceResampling{100, 199}).networkStepMM(0.6), 0.3);
}

TEST(SliceResamplingTest, StoredSlicesAreNetworkSlicesAtAWholeRatio)
{
    const SliceResampling twice{5, 9};
    for (int s = 0; s < 5; ++s) {
        EXPECT_EQ(twice.networkSliceOf(s), 2 * s);
        EXPECT_EQ(twice.sourceOfStored(s, false), 2 * s);
        EXPECT_EQ(twice.sourceOfStored(s, true), 2 * s);
        // On a stored slice the full weight sits on below, even for the last one, so no slice past
        // the end is named.
        EXPECT_EQ(twice.blendOf(2 * s), (SliceResampling::Blend{s, 1.0F, 0.0F}));
    }
    // Network slice 3 lies at 3 * 4 / 8 = 1.5 stored slices, halfway between 1 and 2.
    EXPECT_EQ(twice.blendOf(3), (SliceResampling::Blend{1, 0.5F, 0.5F}));
    EXPECT_DOUBLE_EQ(twice.storedPosition(3), 1.5);
    // Network slices 2...6 are stored slices 1...3.
    EXPECT_EQ(twice.storedRange(2, 7), std::make_pair(1, 4));
    // Range ends are exclusive: 9 and 5 are the slice counts.
    EXPECT_EQ(twice.storedRange(0, 9), std::make_pair(0, 5));
}

TEST(SliceResamplingTest, BlendsMirrorForSeriesStoredHeadDown)
{
    // 0.6 of a stored slice between network slices: no stored slice but the ends is one of them.
    const SliceResampling uneven{4, 6};
    EXPECT_EQ(uneven.blendOf(1), (SliceResampling::Blend{0, 0.4F, 0.6F}));
    EXPECT_EQ(uneven.blendOf(4), (SliceResampling::Blend{2, 0.6F, 0.4F}));
    EXPECT_EQ(uneven.blendOf(5), (SliceResampling::Blend{3, 1.0F, 0.0F}));
    // Stored slice s lies at s * 5 / 3, so 1.67 rounds to 2 and 3.33 to 3.
    const int expected[] = {0, 2, 3, 5};
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ(uneven.networkSliceOf(s), expected[s]) << s;
    for (const SliceResampling z : {uneven, SliceResampling{5, 9}, SliceResampling{7, 19}, SliceResampling{101, 51}}) {
        for (int k = 0; k < z.networkSlices; ++k) {
            const SliceResampling::Blend up = z.blendOf(k);
            const SliceResampling::Blend down = z.blendOf(z.networkSlices - 1 - k);
            if (up.upperWeight == 0.0F) {
                EXPECT_EQ(down, (SliceResampling::Blend{z.storedSlices - 1 - up.below, 1.0F, 0.0F})) << k;
            } else {
                // A position between below and below + 1 mirrors to one that starts at the mirror
                // of below + 1, hence the 2, and the weights swap. For 4 / 6, slice 1 blends 0 and
                // 1 by 0.4 and 0.6; slice 4 blends 2 and 3 by 0.6 and 0.4.
                EXPECT_EQ(down, (SliceResampling::Blend{z.storedSlices - 2 - up.below, up.upperWeight, up.lowerWeight}))
                    << z.storedSlices << " / " << z.networkSlices << ", slice " << k;
            }
        }
    }
}

TEST(SliceResamplingTest, LabelsAndBitsComeBackFromTheNetworkSliceAtEachStoredHeight)
{
    // Thin slices (every second one read): stored slice u lies at network position u / 2.
    const SliceResampling thin{9, 5};
    std::vector<std::uint8_t> network(5 * 65536);
    VoxelBits bits(5 * 65536);
    for (std::size_t k = 0; k < 5; ++k) {
        std::fill_n(network.begin() + static_cast<std::ptrdiff_t>(k * 65536), 65536, static_cast<std::uint8_t>(10 + k));
        // The offset differs per slice, so a bit taken from the wrong slice shows up.
        bits.set(k * 65536 + 7 * k);
    }
    struct Case {
        bool flipped;
        // Flipping changes how ties round, not the slice order: stored slice 1 at 0.5 reads
        // network slice 1, or 0 when flipped.
        int sources[9];
    };
    // Halfway heights round up along the stored order, which the turn reverses.
    for (const Case& c : {Case{false, {0, 1, 1, 2, 2, 3, 3, 4, 4}}, Case{true, {0, 0, 1, 1, 2, 2, 3, 3, 4}}}) {
        const std::vector<std::uint8_t> stored = thin.labelsToStoredSlices(network, c.flipped);
        const VoxelBits storedBits = thin.bitsToStoredSlices(bits, c.flipped);
        ASSERT_EQ(stored.size(), 9 * 65536U);
        for (std::size_t u = 0; u < 9; ++u) {
            const auto k = static_cast<std::size_t>(c.sources[u]);
            EXPECT_EQ(stored[u * 65536], 10 + k) << "flipped " << c.flipped << ", slice " << u;
            // The last voxel of the slice shows that the copy covers all 65536.
            EXPECT_EQ(stored[u * 65536 + 65535], 10 + k);
            EXPECT_TRUE(storedBits.contains(static_cast<std::int64_t>(u * 65536 + 7 * k))) << u;
            EXPECT_FALSE(storedBits.contains(static_cast<std::int64_t>(u * 65536 + 7 * k + 1))) << u;
        }
    }
}

} // namespace
} // namespace quor::anatomy
