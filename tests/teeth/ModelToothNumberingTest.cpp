// SPDX-License-Identifier: LicenseRef-Quor
#include "teeth/ModelToothNumbering.h"

#include "anatomy/SegmentationResult.h"
#include "volume/Volume.h"

#include <gtest/gtest.h>

namespace quor::teeth {
namespace {

constexpr int kSlices = 8;

/// A segmentation of an 8-slice volume with one mask cell per voxel column/row.
struct NumberingFixture : ::testing::Test {
    anatomy::SegmentationResult segmentation;
    volume::Volume volume;

    NumberingFixture()
    {
        segmentation.classes.assign(65536u * kSlices, 0);
        segmentation.field.maskWidth = 256;
        segmentation.field.maskHeight = 256;
        volume.cols = 256;
        volume.rows = 256;
        volume.slices = kSlices;
        volume.voxelSpacing = {0.5, 0.25, 2.0};
    }

    /// Fills the box [x0, x0 + w) x [y0, y0 + h) x [z0, z0 + d) with `fdi`.
    void fill(std::uint8_t fdi, int x0, int y0, int z0, int w, int h, int d)
    {
        for (int z = z0; z < z0 + d; ++z)
            for (int y = y0; y < y0 + h; ++y)
                for (int x = x0; x < x0 + w; ++x)
                    segmentation.classes[static_cast<std::size_t>(z) * 65536 + static_cast<std::size_t>(y) * 256 +
                                         static_cast<std::size_t>(x)] = fdi;
    }

    const ToothLabel* label(std::int64_t fdi, const ModelToothNumbering::Result& result) const
    {
        for (const auto& each : result.labels)
            if (each.fdi == fdi)
                return &each;
        return nullptr;
    }
};

TEST_F(NumberingFixture, NoToothClassGivesNothingAndAnEmptyLogList)
{
    fill(1, 0, 0, 0, 100, 100, kSlices); // jaw, not a tooth
    const auto result = ModelToothNumbering::numberTeeth(segmentation, volume);
    EXPECT_TRUE(result.labels.empty());
    EXPECT_TRUE(result.sections.empty());
    EXPECT_EQ(ModelToothNumbering::logLine(result.labels, 0.5), "[Teeth] модель: [] за 0.50 с");
}

TEST_F(NumberingFixture, KeepsOnlyPiecesOfTheSmallestToothsVolumeAndNumbersEveryToothClass)
{
    // Cells of 0.5 x 0.25 x 2 mm: the smallest tooth's 16 mm^3 are 64 of them.
    fill(11, 0, 0, 0, 63, 1, 1);   // 63 cells: dropped
    fill(12, 0, 10, 0, 64, 1, 1);  // 64 cells: kept
    fill(19, 0, 20, 0, 30, 10, 1); // unusual FDI values inside 11...48 count as teeth
    fill(40, 0, 40, 0, 30, 10, 1);
    const auto result = ModelToothNumbering::numberTeeth(segmentation, volume);
    ASSERT_EQ(result.labels.size(), 3u);
    EXPECT_EQ(result.labels[0].fdi, 12);
    EXPECT_EQ(result.labels[1].fdi, 19);
    EXPECT_EQ(result.labels[2].fdi, 40);
    EXPECT_EQ(result.sections.size(), 3u);
    for (const auto& each : result.labels) {
        EXPECT_EQ(each.source, FindingSource::model);
        EXPECT_TRUE(result.sections.contains(each.id));
    }
    EXPECT_EQ(ModelToothNumbering::logLine(result.labels, 1.0), "[Teeth] модель: [12, 19, 40] за 1.00 с");
}

TEST_F(NumberingFixture, AWholeHeadsCoarseCellsKeepASmallCrown)
{
    // A whole head's field squeezed into the mask at 0.8 mm slices: a lower incisor's crown
    // of 120 cells is 38 mm^3, a tooth; in the fixture's finer cells the same count is not.
    fill(41, 50, 50, 0, 10, 12, 1);
    volume.voxelSpacing = {0.63, 0.63, 0.8};
    EXPECT_NE(label(41, ModelToothNumbering::numberTeeth(segmentation, volume)), nullptr);
    volume.voxelSpacing = {0.35, 0.35, 0.45};
    EXPECT_EQ(label(41, ModelToothNumbering::numberTeeth(segmentation, volume)), nullptr);
}

TEST_F(NumberingFixture, ConfidenceIsTheLargestPieceShareAndTiesKeepTheFirstPiece)
{
    fill(21, 0, 0, 0, 40, 10, 1);   // 400 cells
    fill(21, 100, 0, 0, 10, 10, 1); // 100 cells, apart
    fill(22, 0, 50, 0, 20, 20, 1);  // two equal pieces of 400: the one with the lower index wins
    fill(22, 0, 50, 2, 20, 20, 1);
    const auto result = ModelToothNumbering::numberTeeth(segmentation, volume);
    const ToothLabel* incisor = label(21, result);
    ASSERT_NE(incisor, nullptr);
    EXPECT_DOUBLE_EQ(incisor->confidence, 0.8);
    EXPECT_NEAR(incisor->centroidMM[0], 20.0 * 0.5, 1e-9); // columns 0...39, centre 20 voxels
    const ToothLabel* lateral = label(22, result);
    ASSERT_NE(lateral, nullptr);
    EXPECT_DOUBLE_EQ(lateral->confidence, 0.5);
    EXPECT_EQ(lateral->bboxVoxel.minZ, 0);
    EXPECT_EQ(lateral->bboxVoxel.maxZ, 1);
}

TEST_F(NumberingFixture, CellsTouchingOnlyAlongAnEdgeAreSeparatePieces)
{
    fill(31, 0, 0, 0, 1, 1, 1);
    fill(31, 1, 1, 0, 1, 1, 1);
    fill(31, 2, 2, 1, 1, 1, 1);
    const auto components = ModelToothNumbering::largestComponents(segmentation.classes, 256, kSlices);
    EXPECT_EQ(components.totals.at(31), 3u);
    EXPECT_EQ(components.largest.at(31).size(), 1u);
    EXPECT_EQ(components.largest.at(31).front(), 0u);
}

TEST_F(NumberingFixture, BoxAndCentreFollowTheMaskAndTheTurn)
{
    fill(36, 10, 20, 0, 30, 10, 1); // columns 10...39, rows 20...29, grid layer 0
    segmentation.turn.flipZ = true;
    const auto result = ModelToothNumbering::numberTeeth(segmentation, volume);
    const ToothLabel* molar = label(36, result);
    ASSERT_NE(molar, nullptr);
    EXPECT_EQ(molar->bboxVoxel, (VoxelBox{10, 20, kSlices - 1, 40, 30, kSlices}));
    EXPECT_NEAR(molar->centroidMM[2], (kSlices - 0.5) * 2.0, 1e-9); // layer 0 is the last slice
    // Sections keep the cells whose grid x, y and z are all even: 15 x 5 of them.
    EXPECT_EQ(result.sections.at(molar->id).points.size(), 75u);
}

TEST_F(NumberingFixture, AToothPastTheVolumeEdgeStaysInsideTheBox)
{
    // A mask shifted so that grid cells map past the last column: the box ends at the volume.
    segmentation.field.originX = 100;
    fill(48, 200, 0, 0, 40, 10, 1);
    const auto result = ModelToothNumbering::numberTeeth(segmentation, volume);
    const ToothLabel* wisdom = label(48, result);
    ASSERT_NE(wisdom, nullptr);
    EXPECT_EQ(wisdom->bboxVoxel.minX, volume.cols - 1);
    EXPECT_EQ(wisdom->bboxVoxel.maxX, volume.cols);
}

TEST_F(NumberingFixture, AGridThatDoesNotMatchTheVolumeGivesNothing)
{
    fill(11, 0, 0, 0, 30, 30, 1);
    volume::Volume other = volume;
    other.slices = kSlices + 1;
    EXPECT_TRUE(ModelToothNumbering::numberTeeth(segmentation, other).labels.empty());
    anatomy::SegmentationResult noMask = segmentation;
    noMask.field.maskWidth = 0;
    EXPECT_TRUE(ModelToothNumbering::numberTeeth(noMask, volume).labels.empty());
    other = volume;
    other.voxelSpacing.y = 0.0;
    EXPECT_TRUE(ModelToothNumbering::numberTeeth(segmentation, other).labels.empty());
}

} // namespace
} // namespace quor::teeth
