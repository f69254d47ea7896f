// SPDX-License-Identifier: LicenseRef-Quor
#include "anatomy/InteriorAir.h"

#include "AnatomyFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace quor::anatomy {
namespace {

using test::gridIndex;
using InteriorAir::Cell;

// Checks how a volume is reduced to cells of about a millimetre, how enclosed air among them
// becomes a mask of 255s, and how that mask is divided into pharynx, nasal and sinus cells. The
// division starts from labelled cells of the segmentation and spreads through the mask, with an
// address object translating millimetre positions into segmentation indices. Masks are indexed by
// their own width and height, while the segmentation keeps a 256 x 256 grid per slice, so the two
// indices are not interchangeable. The air space cases build their masks by hand and so do not
// depend on the mask step.
TEST(InteriorAirTest, CellsAreAboutOneMillimetre)
{
    // 1 / 0.4 is 2.5 voxels, which goes up to 3.
    EXPECT_EQ(InteriorAir::cellStep({0.25, 0.4, 0.5}), (std::array{4, 3, 2}));
    // A 3 mm voxel is already larger than a cell, and the step stays at 1 because it must not
    // reach 0.
    EXPECT_EQ(InteriorAir::cellStep({0.2, 1.0, 3.0}), (std::array{5, 1, 1}));
    EXPECT_EQ(InteriorAir::cellSize({0.4, 0.2, 2.0}), (std::array{1.2000000000000002, 1.0, 2.0}));
}

TEST(InteriorAirTest, KeepsEnclosedPocketsOfFortyCells)
{
    // Soft tissue with a 4 x 2 x 5 pocket, a 3 x 13 pocket (39 cells) and, on
    // slice 10, a channel that opens the slice's air to the border.
    const volume::Volume volume = test::makeHUVolume(24, 24, 20, {1.0, 1.0, 1.0}, [](int x, int y, int z) {
        const bool pocket = x >= 4 && x < 8 && y >= 4 && y < 6 && z >= 4 && z < 9;
        const bool small = x >= 12 && x < 15 && y >= 4 && y < 17 && z == 12;
        const bool open = z == 10 && y == 20 && x >= 4;
        // With the channel this air has 60 cells, enough by size, so only its way to the border
        // keeps it out of the mask.
        const bool opened = z == 10 && x >= 4 && x < 8 && y >= 10 && y <= 20;
        return pocket || small || open || opened ? -1000.0 : 40.0;
    });
    const auto mask = InteriorAir::mask(volume, -500.0F);
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->width, 24);
    const auto at = [&](int x, int y, int z) { return mask->values[static_cast<std::size_t>(x + 24 * (y + 24 * z))]; };
    EXPECT_EQ(at(5, 5, 6), 255);
    EXPECT_EQ(at(13, 10, 12), 0);
    EXPECT_EQ(at(5, 12, 10), 0);
    // The pocket has just 8 cells on each of its 5 slices, so it reaches 40 only when counted
    // across slices.
    EXPECT_EQ(std::count(mask->values.begin(), mask->values.end(), 255), 40);

    EXPECT_FALSE(InteriorAir::mask(test::makeHUVolume(2, 24, 20, {1, 1, 1}, [](int, int, int) { return 0.0; }), 0));
    volume::Volume flat = volume;
    flat.voxelSpacing.z = 0.0;
    EXPECT_FALSE(InteriorAir::mask(flat, -500.0F));
}

TEST(InteriorAirTest, VoxelsBeyondTheLastWholeCellJoinIt)
{
    // Spacing 0.25: steps of 4, 641 voxels give 160 cells, the last holding 636...640.
    const volume::Volume volume = test::makeHUVolume(641, 12, 12, {0.25, 0.25, 0.25}, [](int, int, int) { return 0.0; });
    // No voxel is below the threshold, yet a mask is still returned: a volume without air is not a
    // failure.
    const auto mask = InteriorAir::mask(volume, -500.0F);
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->width, 160);
    EXPECT_EQ(mask->depth, 3);
}

/// A 256 x 256 x `slices` grid with 1 mm cells over a volume of the same size.
InteriorAir::SegmentationAddress addressFor(int slices)
{
    return {256, 256, slices, {1.0, 1.0, 1.0}, {}, SegmentationField::defaultField(slices)};
}

TEST(InteriorAirTest, AirSpacesGrowFromTheirSeeds)
{
    InteriorAir::Mask mask{30, 30, 30, std::vector<std::uint8_t>(27000, 0)};
    for (int z = 0; z < 30; ++z)
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x)
                mask.values[static_cast<std::size_t>(x + 30 * (y + 30 * z))] = 255;
    for (int z = 0; z < 3; ++z) // a separate small sinus pocket
        for (int y = 0; y < 3; ++y)
            for (int x = 20; x < 23; ++x)
                mask.values[static_cast<std::size_t>(x + 30 * (y + 30 * z))] = 255;
    SegmentationResult result = test::makeSegmentation(30);
    // This seed and the one at the far end lie in the same block of air, so the growth limit
    // decides which cells each space gets.
    result.classes[gridIndex(0, 0, 0)] = 7;
    result.classes[gridIndex(9, 9, 29)] = 6; // the nose bit wins over the class
    result.nose.set(gridIndex(9, 9, 29));
    result.classes[gridIndex(5, 5, 15)] = 2; // no seed
    result.classes[gridIndex(21, 1, 1)] = 6;
    const auto spaces = InteriorAir::airSpaces(mask, addressFor(30), result, {1.0, 1.0, 1.0});
    const auto has = [](const std::vector<Cell>& cells, Cell cell) {
        return std::find(cells.begin(), cells.end(), cell) != cells.end();
    };
    EXPECT_TRUE(has(spaces.pharynx, {0, 0, 0}));
    EXPECT_TRUE(has(spaces.pharynx, {5, 5, 5}));   // 15 steps away
    EXPECT_FALSE(has(spaces.pharynx, {5, 5, 6})); // 16 steps away
    EXPECT_TRUE(has(spaces.nasal, {9, 9, 29}));
    // The nasal seed is 4 + 4 + 14 = 22 steps away and the pharynx seed 25, so this cell belongs
    // to neither space although it is air.
    EXPECT_FALSE(has(spaces.nasal, {5, 5, 15}));
    EXPECT_FALSE(has(spaces.pharynx, {5, 5, 15}));
    EXPECT_TRUE(spaces.sinus.empty()); // 27 mm^3 is below 500
    // Cells come out by slice, then row, then column.
    EXPECT_TRUE(std::is_sorted(spaces.pharynx.begin(), spaces.pharynx.end(), [](const Cell& a, const Cell& b) {
        return std::tie(a[2], a[1], a[0]) < std::tie(b[2], b[1], b[0]);
    }));

    InteriorAir::Mask wrong = mask;
    // One value fewer than width x height x depth makes the mask unusable, and the result is
    // empty.
    wrong.values.pop_back();
    EXPECT_TRUE(InteriorAir::airSpaces(wrong, addressFor(30), result, {1.0, 1.0, 1.0}).pharynx.empty());
}

TEST(InteriorAirTest, ClosesVerticalGapsOfUpToThreeMillimetres)
{
    // Planes on slices 2 and 5 leave two empty slices, which are filled: 4 slices of 400 cells
    // give 1600. Planes on 2 and 7 leave four, which stay open.
    for (const auto& [upperPlane, expected] : {std::pair{5, std::size_t{1600}}, std::pair{7, std::size_t{0}}}) {
        InteriorAir::Mask mask{20, 20, 10, std::vector<std::uint8_t>(4000, 0)};
        SegmentationResult result = test::makeSegmentation(10);
        for (const int z : {2, upperPlane})
            for (int y = 0; y < 20; ++y)
                for (int x = 0; x < 20; ++x) {
                    mask.values[static_cast<std::size_t>(x + 20 * (y + 20 * z))] = 255;
                    // Every air cell is a seed here, so the growth limit cannot affect the count.
                    result.classes[gridIndex(x, y, z)] = 7;
                }
        // Each plane alone (400 mm^3) is too small; joined with the gap they are kept.
        const auto spaces = InteriorAir::airSpaces(mask, addressFor(10), result, {1.0, 1.0, 1.0});
        EXPECT_EQ(spaces.pharynx.size(), expected) << "upper plane " << upperPlane;
    }
}

TEST(InteriorAirTest, SegmentationIndexFollowsFieldAndTurn)
{
    InteriorAir::SegmentationAddress address{100, 50, 10, {0.5, 1.0, 2.0}, {true, false, true, {}},
                                             {200, 50, -20, 0, 0, 10}};
    // Mask pixels of 0.25 mm x 1 mm; column 80 - origin -20 = window x 100, flipped 155.
    EXPECT_EQ(address.segmentationIndex({20.1, 3.5, 0.5}), 155 + 256 * 3 + 65536 * 9);
    // -0.1 / 0.25 is -0.4, which must round down to column -1; cutting off the fraction would give
    // column 0 and accept a point outside the volume.
    EXPECT_FALSE(address.segmentationIndex({-0.1, 3.5, 0.5}));
    EXPECT_FALSE(address.segmentationIndex({50.0, 3.5, 0.5})); // mask column 200
    EXPECT_FALSE(address.segmentationIndex({20.1, 3.5, 20.0})); // slice 10
}

} // namespace
} // namespace quor::anatomy
