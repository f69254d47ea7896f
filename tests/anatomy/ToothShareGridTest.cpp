// SPDX-License-Identifier: LicenseRef-Quor
#include "anatomy/ToothShareGrid.h"
#include "anatomy/AnatomyTeethMap.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quor::anatomy {
namespace {

// A 16 x 12 x 24 map of 0.5 x 0.5 x 0.2 mm cells at (1, 2, 3) mm: tooth 5 fills cells
// x 3...8, y 3...8, z 4...19 with its pulp in the middle and its rim around it; tooth 6 lies
// against its +x side at x 10...13.
AnatomyTeethMap twoTeeth()
{
    AnatomyTeethMap map;
    map.width = 16;
    map.height = 12;
    map.depth = 24;
    map.originMM = {1, 2, 3};
    map.cellMM = {0.5F, 0.5F, 0.2F};
    map.labels.assign(16 * 12 * 24, 0);
    const auto set = [&](int x, int y, int z, std::uint8_t label) {
        map.labels[static_cast<std::size_t>(x + 16 * (y + 12 * z))] = label;
    };
    for (int z = 0; z < 24; ++z)
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 16; ++x) {
                const bool inY = y >= 3 && y <= 8;
                const bool inZ = z >= 4 && z <= 19;
                if (inY && inZ && x >= 3 && x <= 8)
                    set(x, y, z, x >= 5 && x <= 6 && y >= 5 && y <= 6 ? 5 + AnatomyTeethMap::pulpOffset : 5);
                else if (inY && inZ && x >= 10 && x <= 13)
                    set(x, y, z, 6);
                else if (y >= 2 && y <= 9 && z >= 3 && z <= 20 && x >= 2 && x <= 9)
                    set(x, y, z, 5 + AnatomyTeethMap::rimOffset);
            }
    // The tooth's box in millimetres: its cells and the ring around them.
    AnatomyTooth tooth{41, 5, {}, {1 + 1.0F, 2 + 1.0F, 3 + 0.6F}, {1 + 5.0F, 2 + 5.0F, 3 + 4.2F}, true};
    map.teeth.push_back(tooth);
    return map;
}

TEST(ToothShareGridTest, SpansTheMapCellsAroundThePaddedBox)
{
    const AnatomyTeethMap map = twoTeeth();
    const auto grid = ToothShareGrid::make(map, map.teeth.front());
    ASSERT_TRUE(grid);
    const auto [boxMin, boxMax] = map.teeth.front().boxPadded();
    for (std::size_t axis = 0; axis < 3; ++axis) {
        const float cell = map.cellMM[axis];
        EXPECT_LE(grid->minMM[axis], std::max(boxMin[axis], map.originMM[axis])) << axis;
        EXPECT_GE(grid->maxMM[axis], std::min(boxMax[axis], map.maxCornerMM()[axis])) << axis;
        EXPECT_GT(grid->minMM[axis] + cell, boxMin[axis]) << axis;
        EXPECT_NEAR(grid->minMM[axis], map.originMM[axis] + static_cast<float>(grid->firstCell[axis]) * cell, 1e-4F);
    }
    const std::array<int, 3> size{grid->width, grid->height, grid->depth};
    for (std::size_t axis = 0; axis < 3; ++axis)
        EXPECT_NEAR(grid->maxMM[axis] - grid->minMM[axis], static_cast<float>(size[axis]) * map.cellMM[axis], 1e-4F);
    EXPECT_EQ(grid->values.size(), static_cast<std::size_t>(grid->width * grid->height * grid->depth));

    AnatomyTooth away = map.teeth.front();
    away.boxMinMM = {40, 40, 40};
    away.boxMaxMM = {45, 45, 45};
    EXPECT_FALSE(ToothShareGrid::make(map, away));
}

TEST(ToothShareGridTest, CountsTheToothAndItsPulpNotItsRimNorItsNeighbour)
{
    const AnatomyTeethMap map = twoTeeth();
    const auto grid = ToothShareGrid::make(map, map.teeth.front());
    ASSERT_TRUE(grid);
    // The share at map cell (x, y, z).
    const auto share = [&](int x, int y, int z) {
        return static_cast<int>(grid->at(x - grid->firstCell[0], y - grid->firstCell[1], z - grid->firstCell[2]));
    };
    const struct {
        int x, y, z;
        bool tooth;
        const char* what;
    } cases[] = {
        {5, 5, 12, true, "the pulp"},
        {4, 4, 12, true, "the tooth"},
        {3, 6, 12, true, "the tooth's cell on its -x face"},
        {8, 6, 12, true, "the tooth's cell on its +x face"},
        {6, 6, 4, true, "the tooth's cell on its bottom face"},
        {2, 6, 12, false, "the rim on the -x side"},
        {9, 6, 12, false, "the rim between the teeth"},
        {6, 6, 3, false, "the rim below"},
        {11, 6, 12, false, "the neighbour"},
    };
    for (const auto& c : cases) {
        const int value = share(c.x, c.y, c.z);
        if (c.tooth)
            EXPECT_GT(value, 128) << c.what;
        else
            EXPECT_LT(value, 128) << c.what;
    }
    EXPECT_GT(share(5, 5, 12), 250); // deep inside
    EXPECT_LT(share(12, 6, 12), 5);  // deep in the neighbour
    // Across a face the share falls off over more than one cell: a smooth edge, not a step.
    EXPECT_GT(share(3, 6, 12), share(2, 6, 12));
    EXPECT_GT(share(2, 6, 12), 5);
    EXPECT_GT(share(4, 6, 12), share(3, 6, 12));
    EXPECT_LT(share(3, 6, 12), 230);
}

} // namespace
} // namespace quor::anatomy
