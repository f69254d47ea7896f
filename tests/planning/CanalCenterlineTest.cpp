// SPDX-License-Identifier: LicenseRef-Quor
#include "planning/CanalCenterline.h"

#include "PlanningFixtures.h"

#include <gtest/gtest.h>

namespace quor::planning {
namespace {

using core::Vec3;
using test::cellIndex;
using test::makeSegmentation;
namespace cc = canal_centerline;

// The label grid covers a 256 x 256 x 40 volume at 0.5 mm, one cell per voxel.
constexpr int kSlices = 40;
const VolumeGrid kGrid{256, 256, kSlices, {0.5, 0.5, 0.5}};

/// A straight tube of 3 x 3 cells along x, from column x0 over `columns` columns.
void labelTube(anatomy::SegmentationResult& labels, int code, int x0, int columns, int y = 100, int z = 20)
{
    for (int x = x0; x < x0 + columns; ++x)
        for (int dy = -1; dy <= 1; ++dy)
            for (int dz = -1; dz <= 1; ++dz)
                labels.classes[cellIndex(x, y + dy, z + dz)] = static_cast<std::uint8_t>(code);
}

double polylineLength(const std::vector<Vec3>& points)
{
    double length = 0.0;
    for (std::size_t i = 1; i < points.size(); ++i)
        length += distance(points[i], points[i - 1]);
    return length;
}

TEST(CanalCenterlineTest, TooFewCellsOrTooShortGiveNothing)
{
    auto labels = makeSegmentation(kSlices);
    for (int i = 0; i < 199; ++i)
        labels->classes[cellIndex(i % 100, 50 + i / 100, 5)] = 3;
    EXPECT_FALSE(cc::canalCenterline(*labels, 3, kGrid, 200));

    auto shortTube = makeSegmentation(kSlices);
    labelTube(*shortTube, 3, 20, 38); // 19 mm of cells: about 17.5 mm after smoothing
    EXPECT_FALSE(cc::canalCenterline(*shortTube, 3, kGrid, 200));
}

TEST(CanalCenterlineTest, StraightTubeIsSampledEveryFiveMillimetres)
{
    auto labels = makeSegmentation(kSlices);
    labelTube(*labels, 4, 20, 52); // 26 mm of cells
    const auto line = cc::canalCenterline(*labels, 4, kGrid, 200);
    ASSERT_TRUE(line);
    ASSERT_EQ(line->size(), 6U);
    const double step = distance((*line)[0], (*line)[1]);
    for (std::size_t i = 1; i < line->size(); ++i) {
        EXPECT_NEAR(distance((*line)[i], (*line)[i - 1]), step, 0.05); // equal arc, nearly straight
        // The line keeps to the middle of the tube.
        EXPECT_NEAR((*line)[i].y, 50.0, 0.26);
        EXPECT_NEAR((*line)[i].z, 10.0, 0.26);
    }
    EXPECT_NEAR(step, 5.0, 0.5);
}

TEST(CanalCenterlineTest, PiecesJoinOnlyWhenCloseAndHeadingOutward)
{
    const struct {
        int gapColumns;       // cells between the main tube and the piece
        int pieceColumns;
        int pieceExtraCells;  // 99 or 100 cells with 11 columns
        int pieceRowOffset;   // a piece beside the line (rows) instead of beyond its end
        bool joined;
    } cases[] = {
        {20, 30, 0, 0, true},   // 10 mm gap
        {26, 30, 0, 0, false},  // 13 mm gap
        {10, 11, 0, 0, false},  // 99 cells: ignored
        {10, 11, 1, 0, true},   // 100 cells: may join
    };
    for (const auto& c : cases) {
        auto labels = makeSegmentation(kSlices);
        labelTube(*labels, 3, 10, 80); // 40 mm main tube, columns 10...89
        const int pieceStart = 90 + c.gapColumns;
        labelTube(*labels, 3, pieceStart, c.pieceColumns, 100 + c.pieceRowOffset);
        if (c.pieceExtraCells > 0)
            labels->classes[cellIndex(pieceStart, 102, 21)] = 3; // face neighbour of the tube
        const auto line = cc::canalCenterline(*labels, 3, kGrid, 200);
        ASSERT_TRUE(line);
        const double reach = std::max(line->front().x, line->back().x);
        const double pieceEnd = (pieceStart + c.pieceColumns - 1) * 0.5;
        if (c.joined)
            EXPECT_GT(reach, pieceEnd - 2.0) << c.gapColumns << " " << c.pieceColumns;
        else
            EXPECT_LT(reach, 45.0) << c.gapColumns << " " << c.pieceColumns;
    }
}

TEST(CanalCenterlineTest, FlipsAreUndoneAndTheLineRunsPosteriorFirst)
{
    auto labels = makeSegmentation(kSlices);
    // A tube along the grid's rows (y), stored flipped in z.
    for (int y = 60; y < 140; ++y)
        for (int dx = -1; dx <= 1; ++dx)
            for (int dz = -1; dz <= 1; ++dz)
                labels->classes[cellIndex(128 + dx, y, 30 + dz)] = 4;
    labels->turn.flipZ = true;

    volume::Volume volume;
    volume.cols = 256;
    volume.rows = 256;
    volume.slices = kSlices;
    volume.voxelSpacing = {0.5, 0.5, 0.5};
    volume.hasOrientation = true; // identity: rows run toward posterior
    const auto line = cc::modelCanal(*labels, volume, NerveCanal::Side::right);
    ASSERT_TRUE(line);
    ASSERT_GE(line->size(), 2U);
    for (const Vec3& point : *line)
        EXPECT_NEAR(point.z, (kSlices - 1 - 30) * 0.5, 0.26); // slice 30 of the grid is volume slice 9
    EXPECT_GT(line->front().y, line->back().y);
    EXPECT_NEAR(polylineLength(*line), 38.0, 2.0);
    EXPECT_FALSE(cc::modelCanal(*labels, volume, NerveCanal::Side::left));
}

TEST(CanalCenterlineTest, ResampleByArcLength)
{
    const std::vector<Vec3> bent{{0, 0, 0}, {12, 0, 0}, {12, 13, 0}};
    const auto line = cc::resampleByArcLength(bent, 5.0, 20.0);
    ASSERT_TRUE(line);
    ASSERT_EQ(line->size(), 6U); // 25 mm in 5 steps
    EXPECT_EQ(line->front(), bent.front());
    EXPECT_NEAR(distance(line->back(), bent.back()), 0.0, 1e-12);
    EXPECT_NEAR((*line)[2].x, 10.0, 1e-12);
    EXPECT_NEAR((*line)[3].y, 3.0, 1e-12);
    EXPECT_FALSE(cc::resampleByArcLength(bent, 5.0, 26.0));
    EXPECT_FALSE(cc::resampleByArcLength(std::span(bent.data(), 1), 5.0, 0.0));
}

} // namespace
} // namespace quor::planning
