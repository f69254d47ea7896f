// SPDX-License-Identifier: LicenseRef-Quor
// Rising tooth positions along one quadrant where a crowded incisor stands beside its neighbour.
#include "anatomy/numbering/JawNumbering.h"
#include "anatomy/numbering/QuadrantChain.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace quor::anatomy::numbering {
namespace {

struct Stretch {
    double lengthMM;
    double size; // cells against the jaw's median stretch
    int called;  // the position the network's classes name
};

/// A quadrant's chain of stretches from the midline, each touching the next but for
/// `gapMM` of empty arch before the stretch at `gapBefore`.
QuadrantChain chainOf(const std::vector<Stretch>& stretches, std::size_t gapBefore, double gapMM)
{
    QuadrantChain chain;
    double at = 0.0;
    for (std::size_t i = 0; i < stretches.size(); ++i) {
        if (i == gapBefore)
            at += gapMM;
        std::array<double, 9> votes{};
        votes[static_cast<std::size_t>(stretches[i].called)] = 100.0;
        chain.votes.push_back(votes);
        chain.size.push_back(stretches[i].size);
        chain.nearMM.push_back(at);
        at += stretches[i].lengthMM;
        chain.farMM.push_back(at);
    }
    return chain;
}

TEST(QuadrantChainTest, GivesACrowdedIncisorAndTheNeighbourItStandsBesideTwoPositions)
{
    // A lower quadrant whose lateral incisor stands lingually beside the central, which
    // with the canine closed over most of the lateral's place: the two make one stretch
    // with the cells of both (1.4 times the jaw's median tooth), 0.6...0.7 of their two
    // widths long (the labels shrink a tooth's cells all round). Behind the premolars the
    // first molar's gap healed. The network called the teeth by their own classes or, at
    // the longer stretch, by their order from the midline (the run the central, the
    // canine the lateral, and so on).
    struct Case {
        double runMM;
        bool byOrder;
    };
    for (const Case& c : {Case{6.2, false}, Case{7.0, false}, Case{7.0, true}}) {
        SCOPED_TRACE(std::to_string(c.runMM) + (c.byOrder ? " mm, classes by order" : " mm, own classes"));
        const std::vector<Stretch> stretches{{c.runMM, 1.4, 1},
                                             {6.5, 1.0, c.byOrder ? 2 : 3},
                                             {7.0, 1.0, c.byOrder ? 3 : 4},
                                             {7.0, 1.0, c.byOrder ? 4 : 5},
                                             {10.5, 1.3, c.byOrder ? 6 : 7},
                                             {10.0, 1.1, c.byOrder ? 7 : 8}};
        const auto [places, score] = risingPositions(chainOf(stretches, 4, 11.0), kLowerWidthsMM, 1.0);
        ASSERT_EQ(places.size(), stretches.size());
        EXPECT_EQ(places[0].position, 2);
        EXPECT_EQ(places[0].teeth, 2);
        const std::array<int, 5> behind{3, 4, 5, 7, 8};
        for (std::size_t i = 1; i < places.size(); ++i) {
            EXPECT_EQ(places[i].position, behind[i - 1]) << "stretch " << i;
            EXPECT_EQ(places[i].teeth, 1) << "stretch " << i;
        }
    }
}

TEST(QuadrantChainTest, KeepsAWideCentralWithTheCellsOfOneToothOneTooth)
{
    // The same quadrant without crowding, its central incisor a broad one: a stretch as
    // long, but with one tooth's cells, holds no second tooth.
    const std::vector<Stretch> stretches{{7.3, 0.8, 1}, {5.5, 0.8, 2}, {6.5, 1.0, 3}, {7.0, 1.0, 4},
                                         {7.0, 1.0, 5}, {10.5, 1.3, 7}, {10.0, 1.1, 8}};
    const auto [places, score] = risingPositions(chainOf(stretches, 5, 11.0), kLowerWidthsMM, 1.0);
    ASSERT_EQ(places.size(), stretches.size());
    const std::array<int, 7> expected{1, 2, 3, 4, 5, 7, 8};
    for (std::size_t i = 0; i < places.size(); ++i) {
        EXPECT_EQ(places[i].position, expected[i]) << "stretch " << i;
        EXPECT_EQ(places[i].teeth, 1) << "stretch " << i;
    }
}

} // namespace
} // namespace quor::anatomy::numbering
