// SPDX-License-Identifier: LicenseRef-Quor
// Tooth numbers in fields of one jaw, along crowded and gapped arches, and away from the arch.
#include "anatomy/ToothNumbering.h"

#include "AnatomyFixtures.h"
#include "TwoJaws.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace quor::anatomy {
namespace {

using test::fdi;
using test::gridIndex;
using test::renumber;
using test::TwoJaws;

/// The tooth numbers of one jaw anywhere in the grid.
std::set<int> numbersOfJaw(const TwoJaws& jaws, bool upper)
{
    std::set<int> numbers;
    for (const std::uint8_t label : jaws.labels)
        if (label >= 11 && label <= 48 && (label < 30) == upper)
            numbers.insert(label);
    return numbers;
}

/// Every tooth of a quadrant, but those of `absent`, carries its own number.
void expectQuadrant(const TwoJaws& jaws, bool left, bool upper, const std::vector<int>& absent = {})
{
    for (int k = 1; k <= TwoJaws::teethPerQuadrant; ++k) {
        if (std::find(absent.begin(), absent.end(), k) != absent.end())
            continue;
        EXPECT_EQ(jaws.numberOf(k, left, upper), fdi(left, upper, k)) << "tooth " << fdi(left, upper, k);
    }
}

TEST(ToothNumberingArchTest, GivesNoUpperNumberInAFieldOfTheLowerJawCutAtTheBite)
{
    // The field ends at the bite (slice 20): the lower teeth reach its top, and no upper
    // bone or tooth is in it. The network saw crowns at the top of a field as upper ones,
    // missed the bone under the front teeth's roots, or called the bone beside the crowns
    // (slices 16...19) the upper jaw's.
    const struct {
        const char* why;
        bool crownsCalledUpper;
        int missedBoneUnder; // the front teeth 1...n whose bone the network missed
        bool boneBesideCrownsUpper;
    } cases[] = {
        {"the back teeth's crowns called upper", true, 0, false},
        {"the front teeth's bone missed", false, 3, false},
        {"the front teeth's bone missed, the bone beside the crowns called upper", false, 3, true},
        {"all of it", true, 3, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        TwoJaws jaws;
        std::replace(jaws.labels.begin(), jaws.labels.end(), std::uint8_t{2}, std::uint8_t{0});
        if (c.boneBesideCrownsUpper)
            for (int z = 12; z < 20; ++z)
                for (int y = 10; y < 220; ++y)
                    for (int x = 20; x < 236; ++x)
                        jaws.labels[gridIndex(x, y, z)] = 2;
        for (const bool left : {true, false})
            for (int k = 1; k <= TwoJaws::teethPerQuadrant; ++k) {
                jaws.tooth(k, left, false, static_cast<std::uint8_t>(fdi(left, false, k)), 6, 20);
                if (k <= c.missedBoneUnder)
                    jaws.tooth(k, left, false, 0, 0, 6);
                if (c.crownsCalledUpper && k >= 4)
                    jaws.tooth(k, left, false, static_cast<std::uint8_t>(fdi(left, true, k)), 15, 20);
            }
        renumber(jaws);
        EXPECT_TRUE(numbersOfJaw(jaws, true).empty()) << *numbersOfJaw(jaws, true).begin();
        for (const bool left : {true, false})
            expectQuadrant(jaws, left, false);
    }
}

TEST(ToothNumberingArchTest, TakesNoSpeckFarFromTheTeethForATooth)
{
    // Specks of the lower right third molar's class in the bone of the right ascending
    // branch, 25 mm behind the last tooth and higher: one of 64 cells, one of 27.
    const struct {
        int side; // cells along each axis
        double behindMM;
    } specks[] = {{4, 25.0}, {3, 32.0}};
    for (const auto& speck : specks) {
        SCOPED_TRACE(speck.side);
        TwoJaws jaws;
        jaws.allTeeth();
        const auto c = jaws.along(42.0 + speck.behindMM, false, false);
        const int x0 = static_cast<int>(c[0] / 0.5), y0 = static_cast<int>(c[1] / 0.5);
        for (int z = 7; z < 7 + speck.side; ++z)
            for (int y = y0; y < y0 + speck.side; ++y)
                for (int x = x0; x < x0 + speck.side; ++x)
                    jaws.labels[gridIndex(x, y, z)] = 48;
        renumber(jaws);
        EXPECT_EQ(jaws.labels[gridIndex(x0, y0, 7)], 1) << "the bone it lies in";
        EXPECT_EQ(numbersOfJaw(jaws, false).count(48), 0U);
        test::expectNumbered(jaws);
    }
}

} // namespace
} // namespace quor::anatomy
