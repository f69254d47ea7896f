// SPDX-License-Identifier: LicenseRef-Quor
#include "anatomy/ToothNumbering.h"

#include "AnatomyFixtures.h"

#include <gtest/gtest.h>

#include <map>

namespace quor::anatomy {
namespace {

using test::gridIndex;

/// Two jaws on a grid of 0.5 mm cells (x to the patient's left, z superior): the lower
/// jaw's bone fills slices 0...11 and holds lower teeth on slices 6...19, the upper
/// jaw's bone fills slices 28...39 and holds upper teeth on slices 20...33, four teeth
/// a quadrant along a V-shaped arch. Each tooth is 6 x 6 cells; `label` says what the
/// network called its cells.
class TwoJaws {
public:
    static constexpr int slices = 40;

    TwoJaws() : labels(65536 * slices, 0)
    {
        for (int z = 0; z < slices; ++z)
            for (int y = 40; y < 140; ++y)
                for (int x = 60; x < 196; ++x)
                    if (z < 12 || z >= 28)
                        labels[gridIndex(x, y, z)] = z < 12 ? 1 : 2;
    }

    /// Column and row of the first cell of tooth `position` (1...4) on one side.
    static std::pair<int, int> place(int position, bool left)
    {
        const int across = 4 + 10 * (position - 1);
        return {left ? 128 + across : 128 - across - 6, 50 + 12 * (position - 1)};
    }

    void tooth(int position, bool left, bool upper, std::uint8_t label, int zFrom = -1, int zTo = -1)
    {
        const auto [x0, y0] = place(position, left);
        const int lo = zFrom >= 0 ? zFrom : (upper ? 20 : 6);
        const int hi = zTo >= 0 ? zTo : (upper ? 34 : 20);
        for (int z = lo; z < hi; ++z)
            for (int y = y0; y < y0 + 6; ++y)
                for (int x = x0; x < x0 + 6; ++x)
                    labels[gridIndex(x, y, z)] = label;
    }

    /// The labels now found in tooth `position`'s cells, with their counts.
    std::map<int, int> found(int position, bool left, bool upper) const
    {
        const auto [x0, y0] = place(position, left);
        std::map<int, int> counts;
        for (int z = upper ? 20 : 6; z < (upper ? 34 : 20); ++z)
            for (int y = y0; y < y0 + 6; ++y)
                for (int x = x0; x < x0 + 6; ++x)
                    ++counts[labels[gridIndex(x, y, z)]];
        return counts;
    }

    std::vector<std::uint8_t> labels;
};

void renumber(TwoJaws& jaws)
{
    renumberTeeth(jaws.labels, TwoJaws::slices, {0.5, 0.5, 0.5});
}

TEST(ToothNumberingTest, TakesTheJawFromTheBoneTheRootsSitIn)
{
    TwoJaws jaws;
    for (int k = 1; k <= 4; ++k) {
        // The network called the whole upper jaw the lower one, on both sides.
        jaws.tooth(k, true, true, static_cast<std::uint8_t>(30 + k));
        jaws.tooth(k, false, true, static_cast<std::uint8_t>(40 + k));
        jaws.tooth(k, true, false, static_cast<std::uint8_t>(30 + k));
        jaws.tooth(k, false, false, static_cast<std::uint8_t>(40 + k));
    }
    renumber(jaws);
    for (int k = 1; k <= 4; ++k) {
        EXPECT_EQ(jaws.found(k, true, true), (std::map<int, int>{{20 + k, 504}})) << k;
        EXPECT_EQ(jaws.found(k, false, true), (std::map<int, int>{{10 + k, 504}})) << k;
        EXPECT_EQ(jaws.found(k, true, false), (std::map<int, int>{{30 + k, 504}})) << k;
        EXPECT_EQ(jaws.found(k, false, false), (std::map<int, int>{{40 + k, 504}})) << k;
    }
}

TEST(ToothNumberingTest, NumbersRiseAlongTheArchAndPiecesOfOneToothShareOne)
{
    TwoJaws jaws;
    // Lower right: a repeated number, and a far tooth called by the other side's number.
    jaws.tooth(1, false, false, 41);
    jaws.tooth(2, false, false, 42);
    jaws.tooth(3, false, false, 42);
    jaws.tooth(4, false, false, 34);
    // Lower left: the last tooth's crown (4 slices) called 35 and its root 34.
    jaws.tooth(1, true, false, 31);
    jaws.tooth(2, true, false, 32);
    jaws.tooth(3, true, false, 33);
    jaws.tooth(4, true, false, 34, 6, 16);
    jaws.tooth(4, true, false, 35, 16, 20);
    // A stray speck stays as the network left it.
    jaws.labels[gridIndex(20, 200, 15)] = 27;
    renumber(jaws);
    for (int k = 1; k <= 4; ++k) {
        EXPECT_EQ(jaws.found(k, false, false), (std::map<int, int>{{40 + k, 504}})) << k;
        EXPECT_EQ(jaws.found(k, true, false), (std::map<int, int>{{30 + k, 504}})) << k;
    }
    EXPECT_EQ(jaws.labels[gridIndex(20, 200, 15)], 27);
}

TEST(ToothNumberingTest, LeavesGridsOfAnotherSizeAndGridsWithoutTeethAlone)
{
    std::vector<std::uint8_t> wrong(65536 * 3 - 1, 21);
    renumberTeeth(wrong, 3, {0.5, 0.5, 0.5});
    EXPECT_TRUE(std::all_of(wrong.begin(), wrong.end(), [](std::uint8_t v) { return v == 21; }));
    TwoJaws empty;
    const auto before = empty.labels;
    renumber(empty);
    EXPECT_EQ(empty.labels, before);
}

} // namespace
} // namespace quor::anatomy
