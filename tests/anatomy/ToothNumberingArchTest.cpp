// SPDX-License-Identifier: LicenseRef-Quor
// Tooth numbers in fields of one jaw, along a crowded arch, and tooth labels away from the arch.
#include "anatomy/ToothNumbering.h"

#include "AnatomyFixtures.h"
#include "TwoJaws.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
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

TEST(ToothNumberingArchTest, GivesNoNumberOfTheOtherJawInAFieldOfOneJawCutAtTheBite)
{
    // The field ends at the bite (between slices 19 and 20): one jaw's teeth reach its
    // edge, and no bone or tooth of the other jaw is in it. The network saw the crowns at
    // the field's edge as the other jaw's, missed the bone at the front teeth's root
    // tips, or called the bone beside the crowns (the 8 slices next to the bite) the
    // other jaw's, or, at the field's side, all the bone round the left back teeth.
    const struct {
        const char* why;
        bool crownsCalledOther;
        int missedBoneAt; // the front teeth 1...n whose bone the network missed
        bool boneBesideCrownsOther;
        bool backBoneOther;
    } cases[] = {
        {"the back teeth's crowns called the other jaw's", true, 0, false, false},
        {"the front teeth's bone missed", false, 3, false, false},
        {"the front teeth's bone missed, the bone beside the crowns called the other jaw's", false, 3, true, false},
        {"all of it", true, 3, true, false},
        {"the back teeth's crowns and all the bone round them called the other jaw's", true, 0, false, true},
    };
    for (const bool upperField : {false, true})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(upperField ? "upper field: " : "lower field: ") + c.why);
            TwoJaws jaws;
            const int from = upperField ? 20 : 0, to = upperField ? TwoJaws::slices : 20;
            for (int z = 0; z < TwoJaws::slices; ++z)
                for (int y = 0; y < 256; ++y)
                    for (int x = 0; x < 256; ++x) {
                        std::uint8_t& label = jaws.labels[gridIndex(x, y, z)];
                        const bool besideCrowns = c.boneBesideCrownsOther && (upperField ? z < 28 : z >= 12);
                        if (z < from || z >= to)
                            label = 0;
                        else if (besideCrowns && y >= 10 && y < 220 && x >= 20 && x < 236)
                            label = upperField ? 1 : 2;
                    }

            for (const bool left : {true, false})
                for (int k = 1; k <= TwoJaws::teethPerQuadrant; ++k) {
                    const auto own = static_cast<std::uint8_t>(fdi(left, upperField, k));
                    const auto other = static_cast<std::uint8_t>(fdi(left, !upperField, k));
                    jaws.tooth(k, left, upperField, own, upperField ? 20 : 6, upperField ? 34 : 20);
                    if (k <= c.missedBoneAt)
                        jaws.tooth(k, left, upperField, 0, upperField ? 34 : 0, upperField ? 40 : 6);
                    if (c.crownsCalledOther && k >= 4)
                        jaws.tooth(k, left, upperField, other, upperField ? 20 : 15, upperField ? 25 : 20);
                }
            if (c.backBoneOther)
                for (int k = 4; k <= TwoJaws::teethPerQuadrant; ++k) {
                    // The bone round the tooth, and a sliver of bone on the two slices
                    // past its crown at the field's edge, all called the other jaw's.
                    const auto centre = jaws.centre(k, true, upperField);
                    const double reach = 0.425 * TwoJaws::width(k, upperField) + 1.5;
                    for (int z = 0; z < TwoJaws::slices; ++z)
                        for (int y = 0; y < 256; ++y)
                            for (int x = 0; x < 256; ++x) {
                                std::uint8_t& label = jaws.labels[gridIndex(x, y, z)];
                                const bool sliver = upperField ? z == 18 || z == 19 : z == 20 || z == 21;
                                if (std::hypot((x + 0.5) * 0.5 - centre[0], (y + 0.5) * 0.5 - centre[1]) < reach &&
                                    (sliver || label == 1 || label == 2))
                                    label = upperField ? 1 : 2;
                            }
                }
            renumber(jaws);
            const std::set<int> others = numbersOfJaw(jaws, !upperField);
            EXPECT_TRUE(others.empty()) << *others.begin();
            for (const bool left : {true, false})
                expectQuadrant(jaws, left, upperField);
        }
}

/// Mesio-distal width (mm) of lower tooth `position` (1...8) of an average adult.
double lowerWidth(int position)
{
    static constexpr std::array<double, 9> widths{0.0, 5.0, 5.5, 6.5, 7.0, 7.0, 11.0, 10.5, 10.0};
    return widths[static_cast<std::size_t>(position)];
}

/// Where lower tooth `position` of an arch of average widths is centred (mm from the
/// midline along the arch).
double lowerPlace(int position)
{
    double s = 0.5 * lowerWidth(position);
    for (int k = 1; k < position; ++k)
        s += lowerWidth(k);
    return s;
}

TEST(ToothNumberingArchTest, LeavesTheGapOfAMissedCrowdedIncisorWithoutShiftingTheTeethBehindIt)
{
    // The lower left incisors are crowded: the lateral one stands lingually, overlapped
    // by its neighbours, and the network missed it. The canine and the teeth behind it
    // stand 4 mm nearer the midline than in an arch of average widths (1.5 mm left of
    // the lateral's 5.5), and the network called them by their own classes or, as it
    // often does, by their order from the midline. Both jaws hold their second and
    // third molars, or neither does.
    constexpr double crowdingMM = 4.0;
    for (const bool molars : {false, true})
        for (const bool byOrder : {false, true}) {
            SCOPED_TRACE(std::string(molars ? "with molars, " : "") + (byOrder ? "classes by order" : "own classes"));
            TwoJaws jaws;
            jaws.allTeeth([](int k, bool left, bool upper) { return !upper && left && k >= 2; });
            const int last = molars ? 8 : TwoJaws::teethPerQuadrant;
            for (int k = 3; k <= last; ++k)
                jaws.column(lowerPlace(k) - crowdingMM, true, false, lowerWidth(k),
                            static_cast<std::uint8_t>(fdi(true, false, byOrder ? k - 1 : k)));
            if (molars)
                for (int k = 7; k <= 8; ++k) {
                    jaws.column(lowerPlace(k), false, false, lowerWidth(k),
                                static_cast<std::uint8_t>(fdi(false, false, k)));
                    // Behind the 46 mm of upper teeth 1...6, 9 and 8.5 mm wide.
                    const double upperPlace = k == 7 ? 46.0 + 4.5 : 46.0 + 9.0 + 4.25;
                    for (const bool left : {true, false})
                        jaws.column(upperPlace, left, true, k == 7 ? 9.0 : 8.5,
                                    static_cast<std::uint8_t>(fdi(left, true, k)));
                }
            renumber(jaws);
            for (int k = 3; k <= last; ++k)
                EXPECT_EQ(jaws.labelAt(lowerPlace(k) - crowdingMM, true, false), fdi(true, false, k));
            EXPECT_EQ(jaws.numberOf(1, true, false), 31);
            expectQuadrant(jaws, false, false);
        }
}

TEST(ToothNumberingArchTest, NumbersThreeCrowdedFrontTeethThatMakeOneStretch)
{
    // The lower left lateral incisor stands out of the arch, and its neighbours close
    // over part of its place: the lateral, canine and first premolar make one run of
    // cells with no narrowing between them, three fifths of their widths long. The premolar and molar behind stand that much nearer the midline.
    // The network called the run by its thirds or all by the canine's class.
    const double runFrom = lowerWidth(1);
    const double runTo = runFrom + 0.6 * (lowerWidth(2) + lowerWidth(3) + lowerWidth(4));
    const double closedMM = lowerPlace(5) - 0.5 * lowerWidth(5) - runTo;
    for (const bool byThirds : {true, false}) {
        SCOPED_TRACE(byThirds ? "classes by thirds" : "the canine's class");
        TwoJaws jaws;
        jaws.allTeeth([](int k, bool left, bool upper) { return !upper && left && k >= 2; });
        constexpr double columnMM = 6.0;
        for (double s = runFrom + 0.425 * columnMM; s <= runTo - 0.425 * columnMM; s += 0.5) {
            const int third = std::min(2, static_cast<int>(3.0 * (s - runFrom) / (runTo - runFrom)));
            jaws.column(s, true, false, columnMM, static_cast<std::uint8_t>(fdi(true, false, byThirds ? 2 + third : 3)));
        }
        for (int k = 5; k <= TwoJaws::teethPerQuadrant; ++k)
            jaws.column(lowerPlace(k) - closedMM, true, false, lowerWidth(k), static_cast<std::uint8_t>(fdi(true, false, k)));
        renumber(jaws);
        EXPECT_EQ(jaws.numberOf(1, true, false), 31);
        EXPECT_EQ(jaws.labelAt(runFrom + 1.0, true, false), 32);
        EXPECT_EQ(jaws.labelAt(runTo - 1.0, true, false), 34);
        for (int k = 5; k <= TwoJaws::teethPerQuadrant; ++k)
            EXPECT_EQ(jaws.labelAt(lowerPlace(k) - closedMM, true, false), fdi(true, false, k));
        expectQuadrant(jaws, false, false);
    }
}

TEST(ToothNumberingArchTest, KeepsTheNumbersBehindAHealedGapWhoseRidgeTheNetworkCalledATooth)
{
    // The lower left first premolar was lost and its gap healed: the ridge's cortical lid,
    // just above the bone, carries a thin band of the second premolar's class from that
    // tooth 3.5 or 5 mm into the gap, two slices high and 2 mm across.
    for (const double tailMM : {3.5, 5.0}) {
        SCOPED_TRACE(tailMM);
        TwoJaws jaws;
        jaws.allTeeth([](int k, bool left, bool upper) { return !upper && left && k == 4; });
        const double nearEnd = lowerPlace(5) - 0.425 * lowerWidth(5);
        for (double s = nearEnd - tailMM; s <= nearEnd + 0.5; s += 0.25) {
            const auto c = jaws.along(s, true, false);
            for (int y = static_cast<int>((c[1] - 1.0) / 0.5); y <= static_cast<int>((c[1] + 1.0) / 0.5); ++y)
                for (int x = static_cast<int>((c[0] - 1.0) / 0.5); x <= static_cast<int>((c[0] + 1.0) / 0.5); ++x)
                    if (std::hypot((x + 0.5) * 0.5 - c[0], (y + 0.5) * 0.5 - c[1]) < 1.0)
                        for (int z = 12; z < 14; ++z)
                            jaws.labels[gridIndex(x, y, z)] = 35;
        }
        renumber(jaws);
        test::expectNumbered(jaws, {34});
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

TEST(ToothNumberingArchTest, FindsTheCentralsContactOfAnUpperFieldWithOneCentralMissing)
{
    // A field of the upper jaw alone (no lower bone or teeth), the head turned by 8 degrees:
    // one central is missing, and so is the first molar behind it, so the teeth left on
    // that side draw the mirror line towards the other central, whose mesial end, the
    // centrals' contact, then lies more than 3 mm off the line.
    for (const bool missingLeft : {false, true}) {
        SCOPED_TRACE(missingLeft ? "21 and 26 missing" : "11 and 16 missing");
        TwoJaws jaws(missingLeft ? -8.0 : 8.0);
        for (int z = 0; z < 20; ++z)
            for (int y = 0; y < 256; ++y)
                for (int x = 0; x < 256; ++x)
                    jaws.labels[gridIndex(x, y, z)] = 0;
        jaws.allTeeth([&](int k, bool left, bool upper) {
            return !upper || (left == missingLeft && (k == 1 || k == 6));
        });
        renumber(jaws);
        EXPECT_TRUE(numbersOfJaw(jaws, false).empty());
        expectQuadrant(jaws, missingLeft, true, {1, 6});
        expectQuadrant(jaws, !missingLeft, true);
    }
}

} // namespace
} // namespace quor::anatomy
