// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/ReportTeeth.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quor::workspace {
namespace {

/// Points of a cylinder of `radius` around `axis` through `centre`, `length` long.
std::vector<core::Float3> cylinder(core::Vec3 centre, core::Vec3 axis, double length, double radius)
{
    // The cross product with x vanishes when the axis runs along x, so such an axis is crossed
    // with y instead. For axis z this gives side (0, 1, 0).
    const core::Vec3 side = std::abs(axis.x) < 0.9 ? axis.cross({1, 0, 0}).normalized() : axis.cross({0, 1, 0}).normalized();
    // This is a unit vector only if `axis` is one, so callers pass a normalized axis. A longer one
    // would also stretch the length and the radius.
    const core::Vec3 other = axis.cross(side);
    std::vector<core::Float3> points;
    // 21 rings of 8 points make 168 points, well above the sparse case tested below.
    for (int i = 0; i <= 20; ++i)
        for (int k = 0; k < 8; ++k) {
            // Runs from -length / 2 to +length / 2, so `centre` is the middle: a length of 20
            // gives -10 to 10 in steps of 1.
            const double t = length * (i / 20.0 - 0.5);
            // Steps of an eighth of a turn, in radians.
            const double a = k * 0.785398;
            const core::Vec3 p = centre + axis * t + side * (radius * std::cos(a)) + other * (radius * std::sin(a));
            points.push_back({static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)});
        }
    return points;
}

TEST(ReportTeeth, ArchIndexAndOrder)
{
    EXPECT_EQ(ReportTeeth::archIndex(18), 0);
    EXPECT_EQ(ReportTeeth::archIndex(11), 7);
    EXPECT_EQ(ReportTeeth::archIndex(21), 8);
    EXPECT_EQ(ReportTeeth::archIndex(28), 15);
    // The lower jaw runs the same way as the upper one: 48 sits below 18 at index 0, and 38 below
    // 28 at index 15.
    EXPECT_EQ(ReportTeeth::archIndex(48), 0);
    EXPECT_EQ(ReportTeeth::archIndex(38), 15);
    EXPECT_FALSE(ReportTeeth::archIndex(19));
    EXPECT_FALSE(ReportTeeth::archIndex(51));
    // 36 belongs to the other jaw and 99 is no tooth, so both drop out. The rest come in arch
    // order, at indices 1, 7 and 8, not in the order given or by number.
    const auto upper = ReportTeeth::arch(true, {{21, {}}, {36, {}}, {11, {}}, {17, {}}, {99, {}}});
    ASSERT_EQ(upper.size(), 3u);
    EXPECT_EQ(upper[0].fdi, 17);
    EXPECT_EQ(upper[1].fdi, 11);
    EXPECT_EQ(upper[2].fdi, 21);
}

// The points of a cylinder fix a line but not which end is the crown. The jaw, taken from the
// tooth number, settles the sign against `up`, so the same points give opposite axes for 36 and
// 16.
TEST(ReportTeeth, ElongatedToothGivesItsAxisTowardTheCrown)
{
    const core::Vec3 up{0, 0, 1};
    const core::Vec3 tilted = core::Vec3{0.3, 0, 1}.normalized();
    const auto lower = ReportTeeth::estimate(36, cylinder({10, 10, 10}, tilted, 20, 2), {}, up, {1, 0, 0});
    ASSERT_TRUE(lower);
    EXPECT_TRUE(lower->frame.axisFromShape);
    EXPECT_NEAR(lower->frame.axis.dot(tilted), 1.0, 1e-6); // lower jaw: crown up
    // The points are stored as floats, hence the looser tolerance than for a pure double result.
    EXPECT_NEAR(lower->lengthMM, 20.0, 1e-4);
    const auto upper = ReportTeeth::estimate(16, cylinder({10, 10, 10}, tilted, 20, 2), {}, up, {1, 0, 0});
    ASSERT_TRUE(upper);
    EXPECT_NEAR(upper->frame.axis.dot(tilted), -1.0, 1e-6); // upper jaw: crown down
}

TEST(ReportTeeth, RoundOrSparseTeethFallBack)
{
    const core::Vec3 up{0, 0, 1};
    // A short fat cylinder is not elongated enough: the expected direction is used.
    const auto round = ReportTeeth::estimate(36, cylinder({0, 0, 0}, {1, 0, 0}, 6, 5), {}, up, {0, 1, 0});
    ASSERT_TRUE(round);
    EXPECT_FALSE(round->frame.axisFromShape);
    // The cylinder lies along x, at a right angle to `up`, so an axis taken from its shape could
    // not pass this check.
    EXPECT_EQ(round->frame.axis, up);
    auto few = cylinder({0, 0, 0}, up, 20, 2);
    // Two full rings and three points of the third: the shape is long enough, but there are too
    // few points for any estimate, even the fallback.
    few.resize(19);
    EXPECT_FALSE(ReportTeeth::estimate(36, few, {}, up, {1, 0, 0}));
    // Here the points are good and the number is not: without a valid tooth number there is no jaw
    // to orient the axis by.
    EXPECT_FALSE(ReportTeeth::estimate(19, cylinder({0, 0, 0}, up, 20, 2), {}, up, {1, 0, 0}));
}

TEST(ReportTeeth, BuildKeepsTeethOfEightMillimetresSortedByNumber)
{
    const core::Vec3 up{0, 0, 1};
    // The lists are given in different orders, and the cells of tooth 35 are 6 mm long against 20
    // and 18 for the others, so it is the one that falls short.
    const ReportTeeth teeth = ReportTeeth::build(
        {{37, {20, 0, 0}}, {36, {10, 0, 0}}, {35, {0, 0, 0}}},
        {{37, cylinder({20, 0, 0}, up, 20, 2)}, {35, cylinder({0, 0, 0}, up, 6, 1)}, {36, cylinder({10, 0, 0}, up, 18, 2)}},
        up, {1, 0, 0});
    ASSERT_EQ(teeth.frames.size(), 2u);
    EXPECT_EQ(teeth.frames[0].fdi, 36);
    EXPECT_EQ(teeth.frames[1].fdi, 37);
    // Tooth 35's cells gave no frame: it leaves the centres too.
    ASSERT_EQ(teeth.centers.size(), 2u);
    // The centres keep the order they were given in, 37 before 36, while the frames above are
    // sorted by number.
    EXPECT_EQ(teeth.centers[0].fdi, 37);
}

} // namespace
} // namespace quor::workspace
