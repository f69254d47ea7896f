// SPDX-License-Identifier: LicenseRef-Quor
#include "anatomy/ToothNumbering.h"

#include "AnatomyFixtures.h"
#include "TwoJaws.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <numbers>
#include <vector>

namespace quor::anatomy {
namespace {

using test::expectNumbered;
using test::fdi;
using test::gridIndex;
using test::renumber;
using test::TwoJaws;

TEST(ToothNumberingTest, TakesTheJawFromTheBoneTheRootsSitIn)
{
    TwoJaws jaws;
    for (int k = 1; k <= TwoJaws::teethPerQuadrant; ++k)
        for (const bool left : {true, false}) {
            // The network called the whole upper jaw the lower one.
            jaws.tooth(k, left, true, static_cast<std::uint8_t>(fdi(left, false, k)));
            jaws.tooth(k, left, false, static_cast<std::uint8_t>(fdi(left, false, k)));
        }
    renumber(jaws);
    expectNumbered(jaws);
}

TEST(ToothNumberingTest, TakesTheJawOfTeethWhoseBoneWasMissedFromTheBite)
{
    TwoJaws jaws;
    jaws.allTeeth();
    // Over three upper teeth the network saw no bone: their columns meet only the lower
    // jaw's bone, below.
    for (int k = 1; k <= 3; ++k)
        jaws.tooth(k, true, true, 0, 34, TwoJaws::slices);
    renumber(jaws);
    expectNumbered(jaws);
}

TEST(ToothNumberingTest, FollowsTheColumnsWhereTheBiteIsNoPlane)
{
    // The bite is twisted as no plane is: at the front on the right and at the back on
    // the left the whole head, bone and teeth, lies 4 mm (8 slices) lower than elsewhere.
    // Each tooth stays rooted in its jaw's bone; the lower roots end two slices above the
    // field's floor. A plane fitted to both jaws cuts the right front teeth across their
    // crowns; their columns part the jaws at the bite.
    TwoJaws jaws;
    jaws.allTeeth();
    constexpr double stepAlongMM = 45.0;
    const auto lowered = [&](int x, int y) { return ((x + 0.5) * 0.5 > 64.0) == ((y + 0.5) * 0.5 > stepAlongMM) ? 8 : 0; };
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const int by = lowered(x, y);
            for (int z = 0; z < TwoJaws::slices; ++z)
                jaws.labels[gridIndex(x, y, z)] =
                    z < 2 ? std::uint8_t{1} : (z + by < TwoJaws::slices ? jaws.labels[gridIndex(x, y, z + by)] : std::uint8_t{2});
        }
    renumber(jaws);
    int checked = 0;
    for (const bool upper : {true, false})
        for (int k = 1; k <= TwoJaws::teethPerQuadrant; ++k) {
            if (jaws.centre(k, false, upper)[1] + 0.5 * TwoJaws::width(k, upper) > stepAlongMM)
                continue; // not wholly in the lowered right front
            SCOPED_TRACE(fdi(false, upper, k));
            EXPECT_GE(jaws.shareOf(k, false, upper, fdi(false, upper, k), lowered), 0.85);
            ++checked;
        }
    EXPECT_GE(checked, 4);
}

TEST(ToothNumberingTest, NumbersFollowTheArchAndTheGapsOfMissingTeeth)
{
    TwoJaws jaws;
    jaws.allTeeth();
    // Lower right: a repeated number, and a tooth called by the other side's number.
    jaws.tooth(3, false, false, 42);
    jaws.tooth(4, false, false, 34);
    // Lower left: the third tooth is missing (its place empty), the fourth's crown
    // (4 slices) was called 35 and its root 33.
    jaws.tooth(3, true, false, 0);
    jaws.tooth(4, true, false, 33, 6, 16);
    jaws.tooth(4, true, false, 35, 16, 20);
    // Upper right: the central and lateral incisors touch and the network called both 11.
    jaws.tooth(2, false, true, 11);
    jaws.contact(1, false, true, 11);
    // Upper left: every tooth one number too far back.
    for (int k = 1; k <= TwoJaws::teethPerQuadrant; ++k)
        jaws.tooth(k, true, true, static_cast<std::uint8_t>(21 + k));
    // A stray speck far from every tooth is no tooth.
    jaws.labels[gridIndex(20, 240, 15)] = 27;
    renumber(jaws);
    expectNumbered(jaws, {33});
    const auto gap = jaws.found(3, true, false);
    EXPECT_TRUE(gap.size() == 1 && gap.begin()->first == 0) << "the missing tooth's place stays empty";
    EXPECT_EQ(jaws.labels[gridIndex(20, 240, 15)], 0);
}

TEST(ToothNumberingTest, TakesTheSidesFromTheArchsMirrorLineInATurnedHead)
{
    for (const double yaw : {-14.0, 12.0}) {
        TwoJaws jaws(yaw);
        jaws.allTeeth();
        // The network swapped the sides of the incisors.
        for (const bool upper : {true, false})
            for (const bool left : {true, false})
                for (int k = 1; k <= 2; ++k)
                    jaws.tooth(k, left, upper, static_cast<std::uint8_t>(fdi(!left, upper, k)));
        renumber(jaws);
        SCOPED_TRACE(yaw);
        expectNumbered(jaws);
    }
}

TEST(ToothNumberingTest, PartsTheSidesAtTheCentralIncisorsContact)
{
    // The lower arch sits 2.2 mm to one side of the upper one, which holds the mirror
    // line, and its central incisors touch 2.2 mm off that line: the line runs through
    // a lower central, whose side comes from the contact, not from the line.
    for (const double shift : {-2.2, 2.2}) {
        TwoJaws jaws(0.0, shift);
        jaws.allTeeth();
        jaws.centralContact(false, 41);
        renumber(jaws);
        SCOPED_TRACE(shift);
        expectNumbered(jaws);
    }
}

TEST(ToothNumberingTest, PartsFrontTeethMergedAcrossTheMirrorLineAtTheLine)
{
    // The lower lateral incisors are implants 4 mm across in the middle of their places,
    // and the network merged the two lower central incisors into one round piece of one
    // class with no narrowing at their contact: the cells' profile along the arch is
    // highest at the midline, no stretch ends at the contact, and the run's cut near the
    // line falls on the piece's slope 2.5 mm to one side. The other teeth's ends lie as
    // mirror images about the line, so the piece parts there.
    TwoJaws jaws;
    for (const bool upper : {true, false})
        for (const bool left : {true, false})
            for (int k = upper ? 1 : 3; k <= TwoJaws::teethPerQuadrant; ++k)
                jaws.tooth(k, left, upper, static_cast<std::uint8_t>(fdi(left, upper, k)));
    constexpr double lateralMM = 5.0 + 2.75;
    jaws.column(lateralMM, true, false, 4.0, 32);
    jaws.column(lateralMM, false, false, 4.0, 42);
    jaws.column(0.0, true, false, 10.0, 31);
    renumber(jaws);
    for (const double s : {0.8, 1.5, 2.5, 3.5}) {
        SCOPED_TRACE(s);
        EXPECT_EQ(jaws.labelAt(s, true, false), 31);
        EXPECT_EQ(jaws.labelAt(s, false, false), 41);
    }
    EXPECT_EQ(jaws.labelAt(lateralMM, true, false), 32);
    EXPECT_EQ(jaws.labelAt(lateralMM, false, false), 42);
    expectNumbered(jaws, {31, 32, 41, 42});
}

TEST(ToothNumberingTest, MovesAFalseCentralContactThatLeavesTwoTeethOnEitherSide)
{
    // A lower field of small teeth. The network merged the central incisors into one
    // piece of one class, 8 mm along the arch and 1.3 mm to the patient's left of the
    // mirror line, its labels moved the contacts beside it (the right lateral incisor's
    // piece reaches 2.7 mm from the line, the left one's is 4.5 mm long), and it gave
    // the left teeth the classes of the teeth behind them. The other ends of the front
    // lie nearly as mirror images about the merged piece's right end, 2.7 mm off the
    // line, so that end wins as the contact; the stretch next to it on either side then
    // holds two teeth, central and lateral, and every number behind them goes one place
    // off. The contact at the line fits the teeth far better.
    TwoJaws jaws;
    // Stretches [from, to) along the arch, negative to the patient's right: the
    // network's class and the tooth's own number.
    struct Stretch {
        double from, to;
        int label, fdi;
    };
    const std::vector<Stretch> lower{{-45.2, -37.7, 47, 47}, {-37.7, -28.2, 46, 46}, {-28.2, -21.7, 46, 45}, {-21.7, -15.2, 45, 44},
                                     {-15.2, -9.2, 44, 43},  {-9.2, -2.7, 41, 42},   {-2.7, 5.3, 31, 0},
                                     {5.3, 9.8, 33, 32},     {9.8, 15.3, 34, 33},    {15.3, 22.3, 35, 34},
                                     {22.3, 27.8, 36, 35},   {27.8, 37.8, 37, 36},   {37.8, 44.3, 37, 37}};
    for (const Stretch& stretch : lower) {
        const double middle = 0.5 * (stretch.from + stretch.to);
        jaws.column(std::abs(middle), middle >= 0.0, false, (stretch.to - stretch.from) / 0.85,
                    static_cast<std::uint8_t>(stretch.label));
    }
    renumber(jaws);
    for (const Stretch& stretch : lower) {
        if (stretch.fdi == 0)
            continue;
        const double middle = 0.5 * (stretch.from + stretch.to);
        SCOPED_TRACE(middle);
        EXPECT_EQ(jaws.labelAt(std::abs(middle), middle >= 0.0, false), stretch.fdi);
    }
    EXPECT_EQ(jaws.labelAt(2.5, true, false), 31);
    EXPECT_EQ(jaws.labelAt(1.2, false, false), 41);
}

TEST(ToothNumberingTest, MovesACentralContactThatLeftOneSideWithoutItsCentral)
{
    // A crowded lower front: the right lateral incisor stands lingually with its
    // neighbours closing over its place, and the network merged it and the right central
    // into one piece of one class, 10.3 mm along the arch, that grew 2.3 mm across the
    // mirror line over the left central's near half. That piece's left end wins as the
    // contact: the right side's first stretch holds its central and lateral, and the
    // left central's far half, 2.7 mm, was taken for the near part of the left lateral,
    // so the left quadrant had no central at all. The contact at the mirror line, inside
    // the merged piece, fits the teeth better.
    TwoJaws jaws;
    // Stretches [from, to) along the arch, negative to the patient's right, and the
    // network's class.
    struct Stretch {
        double from, to;
        int label;
    };
    const std::vector<Stretch> lower{{-39.5, -28.5, 46}, {-28.5, -21.5, 45}, {-21.5, -14.5, 44}, {-14.5, -8.0, 43},
                                     {-8.0, 2.3, 41},    {2.3, 5.0, 31},     {5.0, 10.5, 32},    {10.5, 17.0, 33},
                                     {17.0, 24.0, 34},   {24.0, 31.0, 35},   {31.0, 42.0, 36}};
    for (const Stretch& stretch : lower) {
        const double middle = 0.5 * (stretch.from + stretch.to);
        jaws.column(std::abs(middle), middle >= 0.0, false, (stretch.to - stretch.from) / 0.85,
                    static_cast<std::uint8_t>(stretch.label));
    }
    renumber(jaws);
    EXPECT_EQ(jaws.labelAt(3.5, true, false), 31);
    // The other teeth keep their numbers: the two in the merged piece and all behind.
    const std::vector<std::pair<double, int>> probes{{8.0, 32},   {13.5, 33},  {20.5, 34},  {27.5, 35},
                                                     {-1.0, 41},  {-6.0, 42},  {-11.0, 43}, {-18.0, 44},
                                                     {-25.0, 45}, {-34.0, 46}};
    for (const auto& [s, number] : probes)
        EXPECT_EQ(jaws.labelAt(std::abs(s), s >= 0.0, false), number) << s;
}

TEST(ToothNumberingTest, KeepsTheSideOfAStretchLeftOutAsTheNinthOfAQuadrant)
{
    // The lower right quadrant holds nine stretches: its six teeth, its first molar
    // parted by an empty slot, and behind them two molar-like pieces. Its central
    // incisor, the smallest, which the network called 31, takes its quadrant from its
    // side.
    TwoJaws jaws;
    jaws.allTeeth();
    jaws.tooth(1, false, false, 31);
    jaws.cutAcross(6, false, false, 0.6);
    jaws.column(42.0 + 5.25, false, false, 10.5, 47);
    jaws.column(42.0 + 10.5 + 5.0, false, false, 10.0, 48);
    renumber(jaws);
    EXPECT_EQ(jaws.numberOf(1, false, false), 41);
    EXPECT_EQ(jaws.numberOf(1, true, false), 31);
}

TEST(ToothNumberingTest, PartsAnUpperAndALowerMolarOfOneClassAtTheirCrownsContact)
{
    // The left molars meet 2 mm (4 slices) above the bite the other teeth give, and the
    // network called both the upper one's class: one piece, wide in its two crowns and
    // narrow in its roots and where the crowns touch (slice 24). The columns and the bite
    // part the jaws at slice 20, through the lower molar's crown.
    TwoJaws jaws;
    jaws.allTeeth([](int k, bool left, bool) { return left && k == 6; });
    for (const bool upper : {true, false}) {
        const auto c = jaws.centre(6, true, upper);
        const double r = 0.425 * TwoJaws::width(6, upper);
        const int crownFrom = upper ? 25 : 16, crownTo = upper ? 31 : 24;
        for (int z = upper ? 24 : 6; z < (upper ? 34 : 24); ++z)
            for (int y = 0; y < 256; ++y)
                for (int x = 0; x < 256; ++x)
                    if (std::hypot((x + 0.5) * 0.5 - c[0], (y + 0.5) * 0.5 - c[1]) < (z >= crownFrom && z < crownTo ? r : 0.5 * r))
                        jaws.labels[gridIndex(x, y, z)] = 26;
    }
    renumber(jaws);
    const auto all = [](double, double) { return true; };
    EXPECT_EQ(jaws.mostCommonNumber(6, true, false, 20, 24, all), 36) << "the lower crown's top";
    EXPECT_EQ(jaws.mostCommonNumber(6, true, false, 6, 20, all), 36);
    EXPECT_EQ(jaws.mostCommonNumber(6, true, true, 24, 34, all), 26);
    // The lower molar's crown reaches into the upper second premolar's columns.
    EXPECT_EQ(jaws.mostCommonNumber(5, true, true, 24, 34, all), 25);
    expectNumbered(jaws, {25, 26, 36});
}

/// The network's input for the teeth of `jaws`: dentin (0.75) along the roots and
/// enamel (0.95) over `crownSlices` slices at one end of each column's run of one tooth
/// class, its top where `crownUp` says so for the run's lowest cell (a lower tooth),
/// its bottom elsewhere; bone 0.5.
std::vector<float> toothDensity(const TwoJaws& jaws, const std::function<bool(int x, int y, int z)>& crownUp,
                                int crownSlices = 4)
{
    std::vector<float> density(jaws.labels.size(), 0.0F);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            for (int z = 0; z < TwoJaws::slices;) {
                const std::uint8_t label = jaws.labels[gridIndex(x, y, z)];
                if (label == 1 || label == 2)
                    density[gridIndex(x, y, z)] = 0.5F;
                if (label < 11) {
                    ++z;
                    continue;
                }
                int end = z;
                while (end < TwoJaws::slices && jaws.labels[gridIndex(x, y, end)] == label)
                    ++end;
                const bool up = crownUp(x, y, z);
                for (int k = z; k < end; ++k)
                    density[gridIndex(x, y, k)] = (up ? k >= end - crownSlices : k < z + crownSlices) ? 0.95F : 0.75F;
                z = end;
            }
    return density;
}

/// The full dentition but both left first molars, and no bone under the lower one's place:
/// the network missed the bone that tooth sits in.
TwoJaws withoutTheLowerLeftFirstMolarsBone()
{
    TwoJaws jaws;
    jaws.allTeeth([](int k, bool left, bool) { return left && k == 6; });
    const auto c = jaws.centre(6, true, false);
    const double r = 0.425 * TwoJaws::width(6, false) + 1.0;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            if (std::hypot((x + 0.5) * 0.5 - c[0], (y + 0.5) * 0.5 - c[1]) < r)
                for (int z = 0; z < 12; ++z)
                    jaws.labels[gridIndex(x, y, z)] = 0;
    return jaws;
}

TEST(ToothNumberingTest, TakesTheJawOfAToothFromTheEnamelOfItsCrown)
{
    // The lower left first molar stands 3.5 mm (7 slices) higher than the other teeth,
    // under the gap of the missing upper one, and the network missed the bone it sits in:
    // its columns meet no bone, and the bite the other teeth give cuts it in two, its
    // crown to the upper jaw. Its density rises to the enamel at its top: a lower tooth.
    TwoJaws jaws = withoutTheLowerLeftFirstMolarsBone();
    jaws.tooth(6, true, false, 36, 13, 27);
    const auto density = toothDensity(jaws, [](int, int, int z) { return z < 20; });
    const auto all = [](double, double) { return true; };
    for (const bool withDensity : {false, true}) {
        TwoJaws numbered = jaws;
        renumberTeeth(numbered.labels, TwoJaws::slices, {0.5, 0.5, 0.5}, withDensity ? density : std::vector<float>{});
        SCOPED_TRACE(withDensity);
        if (withDensity) {
            EXPECT_EQ(numbered.mostCommonNumber(6, true, false, 20, 27, all), 36) << "the crown";
            EXPECT_EQ(numbered.mostCommonNumber(6, true, false, 13, 20, all), 36);
            // The raised crown reaches into the upper second premolar's columns.
            EXPECT_EQ(numbered.mostCommonNumber(5, true, true, 20, 34, all), 25);
            expectNumbered(numbered, {25, 26, 36});
        } else {
            EXPECT_NE(numbered.mostCommonNumber(6, true, false, 20, 27, all), 36)
                << "the labels alone give the crown the upper jaw";
        }
    }
}

TEST(ToothNumberingTest, LeavesTwoCrownsFacingEachOtherAsTheBitePartsThem)
{
    // An upper and a lower molar of one class meet at the bite, each densest at its own
    // crown; the network labelled only the lower molar's crown and a little of its root
    // (slices 14...19) but the whole long upper one (slices 20...39). The piece is
    // densest in its lower third, as an upper tooth alone would be, but below the
    // crowns' contact its density rises towards it and above it falls: two teeth, which
    // the bite parts as before.
    TwoJaws jaws;
    jaws.allTeeth([](int k, bool left, bool) { return left && k == 6; });
    for (const bool upper : {true, false}) {
        const auto c = jaws.centre(6, true, upper);
        const double r = 0.425 * TwoJaws::width(6, upper);
        for (int z = upper ? 20 : 14; z < (upper ? 40 : 20); ++z)
            for (int y = 0; y < 256; ++y)
                for (int x = 0; x < 256; ++x)
                    if (std::hypot((x + 0.5) * 0.5 - c[0], (y + 0.5) * 0.5 - c[1]) < (z >= 16 && z < 24 ? r : 0.5 * r))
                        jaws.labels[gridIndex(x, y, z)] = 26;
    }
    auto density = toothDensity(jaws, [](int, int, int z) { return z < 20; });
    for (std::size_t index = 0; index < density.size(); ++index)
        if (jaws.labels[index] == 26) {
            const auto z = static_cast<int>(index / 65536);
            density[index] = z >= 16 && z < 24 ? 0.95F : 0.75F;
        }
    renumberTeeth(jaws.labels, TwoJaws::slices, {0.5, 0.5, 0.5}, density);
    const auto all = [](double, double) { return true; };
    EXPECT_EQ(jaws.mostCommonNumber(6, true, false, 14, 20, all), 36);
    EXPECT_EQ(jaws.mostCommonNumber(6, true, true, 20, 40, all), 26);
}

TEST(ToothNumberingTest, KeepsTheBitesPartingOfTwoRootedTeethOfOneClassWhoseEnamelShowsNoContact)
{
    // The left first molars meet at the bite and the network called both the upper one's
    // class: one piece, the lower molar's crown (slices 14...19) under the whole upper
    // molar (20...33). At coarse voxels the two crowns' enamel runs together: the piece is
    // densest over its lowest ten slices and dentin above, as an upper tooth alone would
    // be, with no rise and fall between the crowns. Each part's columns meet its own
    // jaw's bone: two teeth, which the bite parts.
    TwoJaws jaws;
    jaws.allTeeth([](int k, bool left, bool) { return left && k == 6; });
    jaws.tooth(6, true, false, 26, 14, 20);
    jaws.tooth(6, true, true, 26, 20, 34);
    auto density = toothDensity(jaws, [](int, int, int z) { return z < 20; });
    for (std::size_t index = 0; index < density.size(); ++index)
        if (jaws.labels[index] == 26) {
            const auto z = static_cast<int>(index / 65536);
            density[index] = z < 24 ? 0.95F : 0.75F;
        }
    renumberTeeth(jaws.labels, TwoJaws::slices, {0.5, 0.5, 0.5}, density);
    const auto all = [](double, double) { return true; };
    EXPECT_EQ(jaws.mostCommonNumber(6, true, false, 14, 20, all), 36) << "the lower crown";
    EXPECT_EQ(jaws.mostCommonNumber(6, true, true, 20, 34, all), 26);
    expectNumbered(jaws, {26, 36});
}

TEST(ToothNumberingTest, PartsTwoMolarsOfOneClassWhereTheirEnamelMeets)
{
    // The left first molars meet 2 mm (4 slices) above the bite the other teeth give, and
    // the network called both the upper one's class: one piece, as wide at the crowns'
    // contact as anywhere, so its cells per slice show no narrowing there. The columns
    // and the bite part it at slice 20, through the lower molar's crown; its density
    // rises to the lower crown's enamel up to slice 24 and falls from the upper one's
    // above: the crowns meet there.
    TwoJaws jaws;
    jaws.allTeeth([](int k, bool left, bool) { return left && k == 6; });
    jaws.tooth(6, true, false, 26, 6, 24);
    jaws.tooth(6, true, true, 26, 24, 34);
    auto density = toothDensity(jaws, [](int, int, int z) { return z < 20; });
    for (std::size_t index = 0; index < density.size(); ++index)
        if (jaws.labels[index] == 26) {
            const auto z = static_cast<int>(index / 65536);
            density[index] = z >= 20 && z < 28 ? 0.95F : 0.75F;
        }
    const auto all = [](double, double) { return true; };
    for (const bool withDensity : {false, true}) {
        TwoJaws numbered = jaws;
        renumberTeeth(numbered.labels, TwoJaws::slices, {0.5, 0.5, 0.5}, withDensity ? density : std::vector<float>{});
        SCOPED_TRACE(withDensity);
        if (withDensity) {
            EXPECT_EQ(numbered.mostCommonNumber(6, true, false, 20, 24, all), 36) << "the lower crown's top";
            EXPECT_EQ(numbered.mostCommonNumber(6, true, false, 6, 20, all), 36);
            EXPECT_EQ(numbered.mostCommonNumber(6, true, true, 24, 34, all), 26);
        } else {
            EXPECT_NE(numbered.mostCommonNumber(6, true, false, 20, 24, all), 36)
                << "the labels alone give the crown the upper jaw";
        }
    }
}

TEST(ToothNumberingTest, NumbersAMolarsCrownTopAcrossTheBiteAsThatMolar)
{
    // A left first molar stands 1 mm (2 slices) past the bite the other teeth give, into
    // the healed gap of the teeth over or under it: its columns meet its own jaw's bone
    // only, but the bite gives the crown's top the other jaw, where it took the number of
    // a missing tooth. It is no tooth of its own: the molar's crown. (The lower first
    // molar lies under the upper second premolar too.)
    struct Case {
        bool upper;
        int zFrom, zTo;     // the molar's slices
        int topFrom, topTo; // its crown's top, across the bite
        std::vector<int> missing;
    };
    for (const Case& c : {Case{false, 6, 22, 20, 22, {25, 26}}, Case{true, 18, 34, 18, 20, {36}}}) {
        SCOPED_TRACE(c.upper ? "upper molar" : "lower molar");
        TwoJaws jaws;
        jaws.allTeeth([&](int k, bool left, bool upper) {
            return left && (k == 6 || std::find(c.missing.begin(), c.missing.end(), fdi(left, upper, k)) != c.missing.end());
        });
        const int molar = fdi(true, c.upper, 6);
        jaws.tooth(6, true, c.upper, static_cast<std::uint8_t>(molar), c.zFrom, c.zTo);
        renumber(jaws);
        const auto all = [](double, double) { return true; };
        EXPECT_EQ(jaws.mostCommonNumber(6, true, c.upper, c.topFrom, c.topTo, all), molar) << "the crown's top";
        EXPECT_EQ(jaws.mostCommonNumber(6, true, c.upper, c.zFrom, c.zTo, all), molar);
        for (const int missing : c.missing)
            EXPECT_EQ(std::count(jaws.labels.begin(), jaws.labels.end(), missing), 0) << "cells numbered " << missing;
        for (int k = 1; k <= TwoJaws::teethPerQuadrant; ++k)
            EXPECT_EQ(jaws.numberOf(k, false, c.upper), fdi(false, c.upper, k)) << "the other side";
    }
}

TEST(ToothNumberingTest, KeepsOneNumberOnAMolarTheProfileShowsAsTwo)
{
    TwoJaws jaws;
    jaws.allTeeth();
    // The upper right first molar (10 mm) shows an empty slot across its middle.
    jaws.cutAcross(6, false, true, 0.6);
    renumber(jaws);
    const auto front = [](double, double y) { return y < 0.0; };
    const auto back = [](double, double y) { return y > 0.0; };
    EXPECT_EQ(jaws.mostCommonNumber(6, false, true, 20, 34, front), 16);
    EXPECT_EQ(jaws.mostCommonNumber(6, false, true, 20, 34, back), 16);
    for (int k = 1; k <= 5; ++k)
        EXPECT_EQ(jaws.numberOf(k, false, true), fdi(false, true, k));
}

TEST(ToothNumberingTest, TakesTheMirrorLineFromBothJawsWhenOneJawIsOneSided)
{
    TwoJaws jaws;
    for (const bool left : {true, false})
        for (int k = 1; k <= TwoJaws::teethPerQuadrant; ++k)
            jaws.tooth(k, left, true, static_cast<std::uint8_t>(fdi(left, true, k)));
    // The lower jaw holds its left incisors, canine and first premolar and its right
    // incisors only: on its own its teeth mirror best about a line one tooth to the left.
    for (int k = 1; k <= 4; ++k)
        jaws.tooth(k, true, false, static_cast<std::uint8_t>(fdi(true, false, k)));
    for (int k = 1; k <= 2; ++k)
        jaws.tooth(k, false, false, static_cast<std::uint8_t>(fdi(false, false, k)));
    renumber(jaws);
    std::vector<int> absent;
    for (int k = 5; k <= TwoJaws::teethPerQuadrant; ++k)
        absent.push_back(fdi(true, false, k));
    for (int k = 3; k <= TwoJaws::teethPerQuadrant; ++k)
        absent.push_back(fdi(false, false, k));
    expectNumbered(jaws, absent);
}

TEST(ToothNumberingTest, TakesNoPieceFarBehindTheLowerMolarsForATooth)
{
    // Behind the lower second molars the network called bone further back a molar
    // (9 mm of it). It is no tooth, and the teeth keep their numbers.
    const struct {
        const char* why;
        double behindMM;
    } cases[] = {
        // No tooth begins farther from the midline than the eight teeth of a quadrant
        // reach. Fitting it as a third molar stretched the lower teeth to the largest
        // size and squeezed the quadrant into too few numbers.
        {"beyond the whole row of teeth", 36.0},
        // More than the second and third molars' places hold: within a whole quadrant's
        // reach only for teeth a twentieth larger, where it fitted as a third molar.
        // Behind such a gap it says nothing of the teeth's size, and at the size the
        // teeth before it give it lies beyond the quadrant.
        {"behind the empty places of both molars", 24.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        TwoJaws jaws;
        jaws.allTeeth();
        const double farMM = 42.0 + c.behindMM + 4.5;
        for (const bool left : {true, false})
            jaws.column(farMM, left, false, 9.0, static_cast<std::uint8_t>(fdi(left, false, 7)));
        renumber(jaws);
        expectNumbered(jaws);
        for (const bool left : {true, false})
            EXPECT_LT(jaws.labelAt(farMM, left, false), 11) << "no tooth label far from the teeth";
    }
}

TEST(ToothNumberingTest, SizesTheTeethOfBothJawsAlike)
{
    // Behind the lower second molars the network called a speck of bone (4 mm across)
    // 25 mm further back a molar: a lower third molar of teeth a fifth larger,
    // whose numbers the lower teeth alone fit nearly as well squeezed into five places.
    // The lower teeth match the upper ones in size, and the upper teeth show it.
    TwoJaws jaws;
    jaws.allTeeth();
    for (const bool left : {true, false})
        jaws.column(42.0 + 25.0 + 1.5, left, false, 4.0, static_cast<std::uint8_t>(fdi(left, false, 7)));
    renumber(jaws);
    expectNumbered(jaws);
}

TEST(ToothNumberingTest, NumbersAnImplantNarrowerThanItsToothByTheMiddleOfItsPlace)
{
    // The upper left first molar (10 mm) is replaced by an implant 5 mm across in the
    // middle of its place, which the network called a second molar like the tooth
    // behind it (9 mm). Its ends leave gaps of 2.5 mm on either side, as if it were the
    // second molar behind a missing first one; it stands where the first molar stood.
    TwoJaws jaws;
    jaws.allTeeth([](int k, bool left, bool upper) { return upper && left && k == 6; });
    constexpr double implantMM = 36.0 + 5.0, secondMolarMM = 46.0 + 4.5;
    jaws.column(implantMM, true, true, 5.0, 27);
    jaws.column(secondMolarMM, true, true, 9.0, 27);
    renumber(jaws);
    EXPECT_EQ(jaws.labelAt(implantMM, true, true), 26);
    EXPECT_EQ(jaws.labelAt(secondMolarMM, true, true), 27);
    expectNumbered(jaws, {26});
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
