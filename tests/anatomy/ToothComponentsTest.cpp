// SPDX-License-Identifier: LicenseRef-Quor
#include "anatomy/AnatomyTeethMap.h"
#include "anatomy/ToothComponents.h"

#include "AnatomyFixtures.h"

#include <gtest/gtest.h>

#include <array>

namespace quor::anatomy {
namespace {

using test::gridIndex;

/// Fills `count` cells of a 10-wide block of rows starting at (x, y) on slices z0... .
void paint(SegmentationResult& result, std::uint8_t label, int x, int y, int z0, int count)
{
    for (int k = 0; k < count; ++k)
        result.classes[gridIndex(x + k % 10, y + (k / 10) % 10, z0 + k / 100)] = label;
}

TEST(ToothComponentsTest, LabelsFollowTheFdiRows)
{
    EXPECT_EQ(toothLabel(11), 3);
    EXPECT_EQ(toothLabel(28), 18);
    EXPECT_EQ(toothLabel(31), 19);
    EXPECT_EQ(toothLabel(48), 34);
}

TEST(ToothComponentsTest, KeepsLargestPiecesOfAtLeastTheMinimumAndGrowsThem)
{
    SegmentationResult result = test::makeSegmentation(8);
    paint(result, 21, 20, 20, 0, 300);
    paint(result, 21, 100, 100, 0, 5); // a smaller piece of the same tooth is ignored
    paint(result, 36, 60, 20, 0, 299);
    const SegmentationField field{256, 256, 0, 0, 0, 8};
    std::vector<std::uint8_t> grid(256 * 256 * 8, 0);
    grid[gridIndex(30, 20, 0)] = 2; // rim grows over jaw labels ...
    grid[gridIndex(20, 20, 3)] = 7; // ... not over others
    const auto teeth = labelToothComponents(result.classes, 8, {}, field, {256.0, 128.0, 16.0}, grid, 300);
    ASSERT_EQ(teeth.size(), 1U);
    EXPECT_EQ(teeth[0].fdi, 21);
    EXPECT_EQ(teeth[0].label, 11);
    EXPECT_TRUE(teeth[0].upper);
    EXPECT_EQ(grid[gridIndex(25, 25, 1)], 11);
    EXPECT_EQ(grid[gridIndex(100, 100, 0)], 0);
    EXPECT_EQ(grid[gridIndex(60, 20, 0)], 0);
    EXPECT_EQ(grid[gridIndex(30, 20, 0)], 11);
    EXPECT_EQ(grid[gridIndex(20, 20, 3)], 7);
    // Cells x 20...29, y 20...29, z 0...2: centre (25, 12.5, 2) mm; box from the grown rim.
    EXPECT_FLOAT_EQ(teeth[0].centerMM[0], 25.0F);
    EXPECT_FLOAT_EQ(teeth[0].centerMM[1], 12.5F);
    EXPECT_FLOAT_EQ(teeth[0].centerMM[2], 3.0F);
    EXPECT_FLOAT_EQ(teeth[0].boxMinMM[0], 18.5F);
    EXPECT_FLOAT_EQ(teeth[0].boxMaxMM[0], 31.5F);
    EXPECT_FLOAT_EQ(teeth[0].boxMinMM[2], -1.0F);
    EXPECT_FLOAT_EQ(teeth[0].boxMaxMM[2], 9.0F);
}

TEST(ToothComponentsTest, TheSmallestToothIsAVolumeWhateverTheCellSize)
{
    // One crown of 120 cells, as the network labels an incisor's crown at the 0.8 mm
    // voxels of a whole head; the same count of cells in a fine field is a speck.
    struct Case {
        std::array<double, 3> cellMM;
        bool kept;
    };
    const Case cases[] = {
        {{0.63, 0.63, 0.8}, true},   // whole head capped at 200 voxels a side: 38 mm^3
        {{0.63, 0.63, 0.38}, true},  // the same head at its own voxels: 18 mm^3
        {{0.35, 0.35, 0.45}, false}, // a field of both jaws: 6.6 mm^3
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cellMM[2]);
        SegmentationResult result = test::makeSegmentation(4);
        paint(result, 41, 30, 30, 0, 120);
        const SegmentationField field{256, 256, 0, 0, 0, 4};
        std::vector<std::uint8_t> grid(256 * 256 * 4, 0);
        const std::array<double, 3> extents{c.cellMM[0] * 256, c.cellMM[1] * 256, c.cellMM[2] * 4};
        const auto teeth = labelToothComponents(result.classes, 4, {}, field, extents, grid);
        EXPECT_EQ(teeth.size(), c.kept ? 1U : 0U);
        EXPECT_EQ(grid[gridIndex(35, 35, 0)], c.kept ? toothLabel(41) : 0);
    }
    EXPECT_EQ(cellsOfVolume(kSmallestToothMM3, {0.5, 0.5, 1.0}), 64U);
}

TEST(ToothComponentsTest, APieceFarSmallerThanTheMouthsTeethIsASpeck)
{
    // Cells of 0.25 mm^3: four teeth of 150 mm^3, and a healed gap's ridge labelled as a
    // premolar, 25 mm^3: over the smallest tooth's volume, under a fifth of the median tooth.
    SegmentationResult result = test::makeSegmentation(8);
    const std::uint8_t teeth[] = {11, 12, 13, 14};
    for (int k = 0; k < 4; ++k)
        paint(result, teeth[k], 20 + 15 * k, 20, 0, 600);
    paint(result, 15, 100, 20, 0, 100);
    const SegmentationField field{256, 256, 0, 0, 0, 8};
    std::vector<std::uint8_t> grid(256 * 256 * 8, 0);
    const auto kept = labelToothComponents(result.classes, 8, {}, field, {128.0, 128.0, 8.0}, grid);
    ASSERT_EQ(kept.size(), 4U);
    EXPECT_EQ(kept.back().fdi, 14);
    EXPECT_EQ(grid[gridIndex(105, 25, 0)], 0);
    // Alone, or among teeth no larger than itself, the same piece is a tooth.
    EXPECT_EQ(fewestToothCells({100}, {0.5, 0.5, 1.0}), 64U);
    EXPECT_EQ(fewestToothCells({100, 600, 600, 600, 600}, {0.5, 0.5, 1.0}), 120U);
    EXPECT_EQ(fewestToothCells({10, 100, 120}, {0.5, 0.5, 1.0}), 64U);
    EXPECT_EQ(cellsOfVolume(kSmallestToothMM3, {0.0, 0.5, 1.0}), 1U);
}

TEST(ToothComponentsTest, UndoesTheTurnAndDropsTeethOutsideTheField)
{
    SegmentationResult result = test::makeSegmentation(4);
    paint(result, 11, 0, 0, 0, 300);   // window columns 0...9
    paint(result, 48, 240, 0, 0, 300); // window columns 240...249
    const SegmentationField field{300, 256, -10, 0, 0, 4};
    std::vector<std::uint8_t> grid(300 * 256 * 4, 0);
    const SegmentationTurn turn{true, false, false, SegmentationTurn::Source::tags};
    const auto teeth = labelToothComponents(result.classes, 4, turn, field, {300.0, 256.0, 4.0}, grid, 300);
    // Under flipX window column 0 lands on grid column originX + 255; columns 240...249 land on -5...4.
    ASSERT_EQ(teeth.size(), 2U);
    EXPECT_EQ(grid[245 + 300 * 0], 3);
    EXPECT_EQ(grid[236 + 300 * 0], 3);
    EXPECT_EQ(grid[0], 34);
    EXPECT_EQ(grid[4], 34);

    std::vector<std::uint8_t> shifted(300 * 256 * 4, 0);
    const SegmentationField outside{300, 256, -20, 0, 0, 4};
    const auto kept = labelToothComponents(result.classes, 4, {}, outside, {300.0, 256.0, 4.0}, shifted, 300);
    ASSERT_EQ(kept.size(), 1U); // tooth 11 falls on columns -20...-11
    EXPECT_EQ(kept[0].fdi, 48);
}

class TeethMapTest : public ::testing::Test {
protected:
    TeethMapTest()
        : volume(test::makeHUVolume(256, 256, 20, {0.5, 0.5, 1.0}, [](int, int, int) { return 0.0; })),
          result(test::makeSegmentation(20))
    {
        paint(result, 11, 100, 100, 5, 1000);
        paint(result, 36, 140, 100, 5, 1000);
        // Pulp counts on tooth cells and on their grown rim: 12 cells for 11, 11 for 36.
        for (int k = 0; k < 13; ++k)
            result.pulp.set(gridIndex(99 + k, 105, 7));
        for (int k = 0; k < 11; ++k)
            result.pulp.set(gridIndex(140 + k, 105, 7));
    }
    volume::Volume volume;
    SegmentationResult result;
};

TEST_F(TeethMapTest, BuildsACroppedMapWithPulpLabels)
{
    const auto map = AnatomyTeethMap::build(result, volume);
    ASSERT_TRUE(map);
    ASSERT_EQ(map->teeth.size(), 2U);
    EXPECT_EQ(map->teeth[0].fdi, 11);
    EXPECT_TRUE(map->teeth[0].hasPulp);
    EXPECT_EQ(map->teeth[1].fdi, 36);
    EXPECT_FALSE(map->teeth[1].hasPulp); // 11 pulp cells are not enough
    // Crop: teeth boxes (grown rim, +1.5 cells) plus 3 mm, in 0.5 mm cells.
    EXPECT_EQ(map->originMM, (std::array{46.0F, 46.0F, 0.0F}));
    EXPECT_EQ(map->width, 66);
    EXPECT_EQ(map->height, 26);
    EXPECT_EQ(map->depth, 20);
    EXPECT_EQ(map->labelAt({50.25F, 52.75F, 7.5F}), 35);   // pulp of 11
    EXPECT_EQ(map->labelAt({50.25F, 50.25F, 6.5F}), 3);    // tooth 11
    EXPECT_EQ(map->labelAt({70.25F, 50.25F, 6.5F}), 24);   // tooth 36
    EXPECT_EQ(map->labelAt({70.25F, 52.75F, 7.5F}), 56);   // 36 is label 24; pulp is marked even without hasPulp
    EXPECT_EQ(map->labelAt({46.0F, 52.75F, 7.5F}), 0);
    // The ring of cells tooth 11 grew by is its rim, not the tooth (x 50...55 mm is its own).
    EXPECT_EQ(map->labelAt({54.75F, 52.25F, 7.5F}), 3);
    EXPECT_EQ(map->labelAt({55.25F, 52.25F, 7.5F}), 67);
    EXPECT_EQ(map->labelAt({52.25F, 52.25F, 4.5F}), 67);
    for (const auto& [label, tooth] : {std::pair<int, int>{3, 3}, {35, 3}, {67, 3}, {98, 34}, {99, 0}, {2, 0}})
        EXPECT_EQ(AnatomyTeethMap::toothLabelOf(static_cast<std::uint8_t>(label)), tooth) << label;
    EXPECT_EQ(map->maxCornerMM(), (std::array{79.0F, 59.0F, 20.0F}));

    // A pick on a pulp cell returns its tooth; a zero direction looks along +z.
    EXPECT_EQ(map->toothNear({50.25F, 52.75F, 7.5F}, {0, 0, 0})->fdi, 11);
    EXPECT_EQ(map->toothNear({70.25F, 52.75F, 4.8F}, {0, 0, 0})->fdi, 36);
    EXPECT_EQ(map->toothNear({55.25F, 52.25F, 7.5F}, {0, 0, 0})->fdi, 11); // on the rim
    EXPECT_FALSE(map->toothNear({60.0F, 60.0F, 1.0F}, {0, 0, 0}));
}

TEST_F(TeethMapTest, RenumbersFromNearUserNumbersOnly)
{
    const auto map = AnatomyTeethMap::build(result, volume);
    ASSERT_TRUE(map);
    const auto centre = map->teeth[0].centerMM;
    const UserToothNumber numbers[] = {{12, {centre[0] + 4.0, centre[1], centre[2]}},
                                       {13, {centre[0], centre[1] + 4.01, centre[2]}}};
    EXPECT_EQ(map->renumbered(numbers).teeth[0].fdi, 12);
    EXPECT_EQ(map->renumbered(std::span(numbers).subspan(1)).teeth[0].fdi, 11);
    EXPECT_EQ(map->renumbered(numbers).teeth[0].label, 3);
}

TEST_F(TeethMapTest, NoMapForMismatchedOrToothlessResults)
{
    EXPECT_FALSE(AnatomyTeethMap::build(test::makeSegmentation(20), volume));
    EXPECT_FALSE(AnatomyTeethMap::build(test::makeSegmentation(19), volume));
    const AnatomyTooth tooth{11, 3, {}, {1, 2, 3}, {4, 5, 6}, false};
    EXPECT_EQ(tooth.boxPadded().first, (std::array{-0.5F, 0.5F, 1.5F}));
    EXPECT_EQ(tooth.boxWithMargin(true).second, (std::array{12.0F, 13.0F, 14.0F}));
    EXPECT_EQ(tooth.boxWithMargin(false).second, (std::array{7.0F, 8.0F, 9.0F}));
}

} // namespace
} // namespace quor::anatomy
