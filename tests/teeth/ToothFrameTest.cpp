// SPDX-License-Identifier: LicenseRef-Quor
#include "teeth/ReportTeeth.h"
#include "teeth/ToothFrame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace quor::teeth {
namespace {

using core::Vec3;

const Vec3 kUp{0, 0, 1};
const Vec3 kLeft{1, 0, 0};

core::Float3 f3(const Vec3& p)
{
    return {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)};
}

/// Points of a cylinder of `radius` around `axis` through `centre`, `length` long,
/// 21 rings of 8 points.
std::vector<core::Float3> cylinder(Vec3 centre, Vec3 axis, double length, double radius)
{
    const Vec3 side = std::abs(axis.x) < 0.9 ? axis.cross({1, 0, 0}).normalized() : axis.cross({0, 1, 0}).normalized();
    const Vec3 other = axis.cross(side);
    std::vector<core::Float3> points;
    for (int i = 0; i <= 20; ++i)
        for (int k = 0; k < 8; ++k) {
            const double t = length * (i / 20.0 - 0.5);
            const double a = k * std::numbers::pi / 4.0;
            points.push_back(f3(centre + axis * t + side * (radius * std::cos(a)) + other * (radius * std::sin(a))));
        }
    return points;
}

/// `count` points on a segment along `axis` of `length` through `centre`.
std::vector<core::Float3> line(Vec3 centre, Vec3 axis, double length, int count)
{
    std::vector<core::Float3> points;
    for (int i = 0; i < count; ++i)
        points.push_back(f3(centre + axis * (length * (i / double(count - 1) - 0.5))));
    return points;
}

TEST(ToothFrame, ArchIndexAndArchOrder)
{
    const std::vector<std::pair<int, std::optional<int>>> cases{
        {18, 0}, {11, 7}, {21, 8}, {28, 15}, {48, 0}, {41, 7}, {31, 8}, {38, 15},
        {19, std::nullopt}, {51, std::nullopt}, {0, std::nullopt}, {10, std::nullopt}, {-11, std::nullopt}};
    for (const auto& [fdi, index] : cases)
        EXPECT_EQ(ReportTeeth::archIndex(fdi), index) << fdi;
    const auto upper = ReportTeeth::arch(true, {{21, {1, 0, 0}}, {36, {}}, {11, {}}, {17, {}}, {19, {}}, {21, {2, 0, 0}}});
    ASSERT_EQ(upper.size(), 4u);
    EXPECT_EQ(upper[0].fdi, 17);
    EXPECT_EQ(upper[1].fdi, 11);
    EXPECT_EQ(upper[2].center.x, 1.0); // equal numbers keep their order
    EXPECT_EQ(upper[3].center.x, 2.0);
}

TEST(ToothFrame, PointCountAndNumberDecideWhetherThereIsAFrame)
{
    auto points = cylinder({0, 0, 0}, kUp, 20, 2);
    points.resize(20);
    EXPECT_TRUE(ToothFrame::estimate(36, points, {}, kUp, kLeft));
    points.resize(19);
    EXPECT_FALSE(ToothFrame::estimate(36, points, {}, kUp, kLeft));
    for (const int fdi : {19, 51, 0})
        EXPECT_FALSE(ToothFrame::estimate(fdi, cylinder({0, 0, 0}, kUp, 20, 2), {}, kUp, kLeft)) << fdi;
}

TEST(ToothFrame, AnElongatedToothGivesItsAxisTowardsTheCrownAndItsExtents)
{
    const Vec3 tilted = Vec3{0.3, 0, 1}.normalized();
    // Extra rings at the root end pull the mean down; the centre is still midway.
    auto points = cylinder({10, 10, 10}, tilted, 20, 2);
    for (int k = 0; k < 40; ++k)
        points.push_back(points[static_cast<std::size_t>(k % 8)]);
    const auto lower = ToothFrame::estimate(36, points, {}, kUp, kLeft);
    ASSERT_TRUE(lower);
    EXPECT_TRUE(lower->axisFromShape);
    EXPECT_NEAR(lower->axis.dot(tilted), 1.0, 1e-6); // lower jaw: crown up
    EXPECT_NEAR(lower->lengthMM, 20.0, 1e-4);
    EXPECT_NEAR(core::distance(lower->center, {10, 10, 10}), 0.0, 1e-4);
    EXPECT_NEAR(lower->widthMM, 4.0, 1e-4);
    EXPECT_GT(lower->axisRatio, 4.0);
    // No neighbours: the patient's left made perpendicular to the axis.
    EXPECT_FALSE(lower->archFromNeighbours);
    const Vec3 expectedMD = (kLeft - tilted * kLeft.dot(tilted)).normalized();
    EXPECT_NEAR(lower->mesiodistal.dot(expectedMD), 1.0, 1e-9);
    EXPECT_NEAR(lower->buccolingual.dot(lower->axis.cross(lower->mesiodistal)), 1.0, 1e-9);
    EXPECT_FALSE(lower->buccalKnown);
    const auto upper = ToothFrame::estimate(16, points, {}, kUp, kLeft);
    ASSERT_TRUE(upper);
    EXPECT_NEAR(upper->axis.dot(tilted), -1.0, 1e-6); // upper jaw: crown down
}

TEST(ToothFrame, CollinearPointsGiveAnInfiniteRatioAndTheirLine)
{
    const Vec3 direction = Vec3{0, 1, 2}.normalized();
    const auto frame = ToothFrame::estimate(31, line({0, 0, 0}, direction, 12, 25), {}, kUp, kLeft);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->axisRatio, std::numeric_limits<double>::infinity());
    EXPECT_TRUE(frame->axisFromShape);
    EXPECT_NEAR(frame->axis.dot(direction), 1.0, 1e-6);
}

TEST(ToothFrame, OnlyThirdMolarsKeepAModeratelyElongatedTiltedShape)
{
    // Principal direction 60 degrees from up; eigenvalue ratio 3.
    const double angle = 60.0 * std::numbers::pi / 180.0;
    const Vec3 p{std::sin(angle), 0, std::cos(angle)};
    const Vec3 q{std::cos(angle), 0, -std::sin(angle)};
    std::vector<core::Float3> points;
    for (int k = 0; k < 8; ++k)
        for (const double s : {-1.0, 1.0}) {
            points.push_back(f3(p * (s * 2.0 * std::sqrt(3.0))));
            points.push_back(f3(q * (s * 2.0)));
            points.push_back(f3(Vec3{0, 1, 0} * (s * 0.5)));
        }
    const auto molar = ToothFrame::estimate(38, points, {}, kUp, kLeft);
    ASSERT_TRUE(molar);
    EXPECT_NEAR(molar->axisRatio, 3.0, 1e-4);
    EXPECT_TRUE(molar->axisFromShape);
    EXPECT_NEAR(molar->axis.dot(p), 1.0, 1e-6);
    const auto other = ToothFrame::estimate(36, points, {}, kUp, kLeft);
    ASSERT_TRUE(other);
    EXPECT_FALSE(other->axisFromShape);
    EXPECT_EQ(other->axis, kUp);
    const auto upperOther = ToothFrame::estimate(26, points, {}, kUp, kLeft);
    ASSERT_TRUE(upperOther);
    EXPECT_EQ(upperOther->axis, -kUp);
}

/// A lower arch seen from above (left = +x, posterior = +y).
std::vector<ArchTooth> lowerArch()
{
    return {{46, {-20, 10, 0}}, {41, {-3, -20, 0}}, {31, {3, -20, 0}}, {35, {18, 0, 0}}, {36, {20, 10, 0}},
            {37, {22, 20, 0}}};
}

TEST(ToothFrame, NeighboursGiveTheArchDirectionAndTheCheekSide)
{
    const auto frame = ToothFrame::estimate(36, cylinder({20, 10, 0}, kUp, 18, 2), lowerArch(), kUp, kLeft);
    ASSERT_TRUE(frame);
    EXPECT_TRUE(frame->archFromNeighbours);
    EXPECT_NEAR(frame->mesiodistal.dot(Vec3{4, 20, 0}.normalized()), 1.0, 1e-9); // 35 -> 37
    EXPECT_TRUE(frame->buccalKnown);
    EXPECT_GT(frame->buccolingual.x, 0.9); // towards the cheek, away from the arch centre

    // Three teeth in the jaw: the side stays unknown.
    const auto few = ToothFrame::estimate(36, cylinder({20, 10, 0}, kUp, 18, 2),
                                          {{35, {18, 0, 0}}, {36, {20, 10, 0}}, {37, {22, 20, 0}}}, kUp, kLeft);
    ASSERT_TRUE(few);
    EXPECT_TRUE(few->archFromNeighbours);
    EXPECT_FALSE(few->buccalKnown);
    // The tooth within 3 mm of the arch centre: unknown too.
    const auto central = ToothFrame::estimate(
        36, cylinder({20, 10, 0}, kUp, 18, 2),
        {{35, {20, 0, 0}}, {37, {20, 20, 0}}, {31, {10, 10, 0}}, {38, {30, 10, 0}}, {36, {20, 10, 0}}}, kUp, kLeft);
    ASSERT_TRUE(central);
    EXPECT_FALSE(central->buccalKnown);
    // A neighbour farther than 25 mm does not count.
    const auto far = ToothFrame::estimate(36, cylinder({20, 10, 0}, kUp, 18, 2), {{37, {20, 40, 0}}}, kUp, kLeft);
    ASSERT_TRUE(far);
    EXPECT_FALSE(far->archFromNeighbours);
}

TEST(ReportTeeth, BuildKeepsFramesOfAtLeastEightMillimetresSortedByNumber)
{
    const auto teeth = ReportTeeth::build(
        {{37, {20, 0, 0}}, {36, {10, 0, 0}}, {35, {0, 0, 0}}, {34, {-10, 0, 0}}, {19, {0, 0, 30}}},
        {{37, line({20, 0, 0}, kUp, 8.0, 21)},
         {35, line({0, 0, 0}, kUp, 7.99, 21)},
         {36, cylinder({10, 0, 0}, kUp, 18, 2)},
         {36, line({10, 0, 0}, kUp, 2, 21)}, // a second list of 36 is ignored
         {34, line({-10, 0, 0}, kUp, 20, 19)}},
        kUp, kLeft);
    ASSERT_EQ(teeth.frames.size(), 2u);
    EXPECT_EQ(teeth.frames[0].fdi, 36);
    EXPECT_NEAR(teeth.frames[0].lengthMM, 18.0, 1e-4);
    EXPECT_EQ(teeth.frames[1].fdi, 37);
    // 35 (7.99 mm) and 34 (19 points) had lists but no frame and leave the centres;
    // 19 had no list and stays.
    std::vector<int> centres;
    for (const ArchTooth& tooth : teeth.centers)
        centres.push_back(tooth.fdi);
    EXPECT_EQ(centres, (std::vector<int>{37, 36, 19}));
}

TEST(ReportTeeth, FromToothLabelsTakesThreeComponentCentroidsAndSections)
{
    ToothLabel a;
    a.id = core::Uuid::random();
    a.fdi = 36;
    a.centroidMM = {10, 0, 0};
    ToothLabel b;
    b.id = core::Uuid::random();
    b.fdi = 4294967332; // wraps onto 36 in 32 bits: must stay invalid
    b.centroidMM = {0, 0};
    ToothSections sections;
    sections[a.id] = ToothSection::fromPoints(cylinder({10, 0, 0}, kUp, 18, 2));
    sections[b.id] = ToothSection::fromPoints(cylinder({0, 0, 0}, kUp, 18, 2));
    const auto teeth = ReportTeeth::fromToothLabels({a, b}, sections, kUp, kLeft);
    ASSERT_EQ(teeth.centers.size(), 1u);
    EXPECT_EQ(teeth.centers[0].center, (Vec3{10, 0, 0}));
    ASSERT_EQ(teeth.frames.size(), 1u);
    EXPECT_EQ(teeth.frames[0].fdi, 36);
    EXPECT_NEAR(teeth.frames[0].center.x, 10.0, 1e-4);
    EXPECT_TRUE(ReportTeeth::empty().isEmpty());
}

TEST(ReportTeeth, FrameNearFindsTheToothWhoseReachHoldsThePoint)
{
    ToothFrame short10;
    short10.fdi = 11;
    short10.lengthMM = 10;
    ToothFrame long16 = short10;
    long16.fdi = 12;
    long16.lengthMM = 16;
    EXPECT_FALSE(ReportTeeth::frameNear({short10}, {7, 0, 0}));
    ASSERT_TRUE(ReportTeeth::frameNear({long16}, {7, 0, 0}));
    // Equal distances: the earlier frame wins; a strictly nearer later one replaces it.
    EXPECT_EQ(ReportTeeth::frameNear({short10, long16}, {1, 0, 0})->fdi, 11);
    long16.center = {2, 0, 0};
    EXPECT_EQ(ReportTeeth::frameNear({short10, long16}, {1.5, 0, 0})->fdi, 12);
    EXPECT_FALSE(ReportTeeth::frameNear({}, {0, 0, 0}));
}

TEST(ReportTeeth, FrameNearTakesTheToothWhoseCrownHoldsThePoint)
{
    // Two upper molars as the numbering found them on a head: 17 long, 18 shorter, so
    // 18's centre sits nearer the crowns. A crosshair in 17's crown is nearer 18's
    // centre (5.4 mm against 6.5 mm) but on 17's axis line.
    ToothFrame m17;
    m17.fdi = 17;
    m17.center = {32.65, 58.79, 22.96};
    m17.axis = {0, 0, -1};
    m17.lengthMM = 15.85;
    m17.widthMM = 10.0;
    ToothFrame m18 = m17;
    m18.fdi = 18;
    m18.center = {34.75, 67.04, 20.63};
    m18.lengthMM = 13.05;
    const Vec3 inCrownOf17{33.08, 62.76, 17.88};
    ASSERT_LT(core::distance(m18.center, inCrownOf17), core::distance(m17.center, inCrownOf17));
    EXPECT_EQ(ReportTeeth::frameNear({m17, m18}, inCrownOf17)->fdi, 17);
    EXPECT_EQ(ReportTeeth::frameNear({m18, m17}, inCrownOf17)->fdi, 17);
    // In 18's crown the choice turns.
    EXPECT_EQ(ReportTeeth::frameNear({m17, m18}, {34.6, 66.5, 16.0})->fdi, 18);

    // The axis ends with the tooth: a point past a short tooth's end, beside a long
    // neighbour's body, is the neighbour's although the short tooth's axis line, drawn on,
    // would pass nearer (1.0 mm against 1.5 mm).
    ToothFrame short8;
    short8.fdi = 41;
    short8.lengthMM = 8;
    ToothFrame long16 = short8;
    long16.fdi = 42;
    long16.center = {0, 2.5, 2};
    long16.lengthMM = 16;
    EXPECT_EQ(ReportTeeth::frameNear({short8, long16}, {0, 1, 5.5})->fdi, 42);
}

TEST(ReportTeeth, DominantEigenpairTakesTheLargestOfItsSeeds)
{
    const ReportTeeth::Matrix m{Vec3{1, 0, 0}, Vec3{0, 5, 0}, Vec3{0, 0, 2}};
    // The seed (1,0,1) has no component along y; the axis seeds find it.
    const auto [v, lambda] = ReportTeeth::dominantEigenpair(m, {1, 0, 1});
    EXPECT_NEAR(std::abs(v.y), 1.0, 1e-9);
    EXPECT_NEAR(lambda, 5.0, 1e-9);
    const auto zero = ReportTeeth::powerIteration(ReportTeeth::Matrix{}, {0, 3, 0});
    EXPECT_EQ(zero.first, (Vec3{0, 1, 0}));
    EXPECT_EQ(zero.second, 0.0);
}

} // namespace
} // namespace quor::teeth
