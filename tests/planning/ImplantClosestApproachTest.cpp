// SPDX-License-Identifier: LicenseRef-Quor
#include "planning/ImplantBodyShape.h"
#include "planning/ImplantClosestApproach.h"
#include "planning/CoalescedRuns.h"
#include "planning/ImplantPlanEvaluation.h"

#include "PlanningFixtures.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>

namespace quor::planning {
namespace {

using core::Vec3;
using test::makeCanal;
using test::makeImplant;

// Checks the distance from an implant to a nerve canal, from the body outline up to the texts and
// safety states built on it. The body is an outline turned about the implant axis, and its signed
// distance is negative inside. The clearance is that distance to the canal's centre line less the
// tube radius, so it turns negative when the canal cuts in. The sampled reference uses the same
// body distance, so it tests the search along the line, while the distance itself has its own
// table. A last test covers the state that merges repeated run requests.
TEST(ImplantBodyShapeTest, ShortImplantHasNoStraightSide)
{
    const ImplantBodyShape shortBody = ImplantBodyShape::make(makeImplant({}, {0, 0, 1}, 4.0, 1.5));
    ASSERT_EQ(shortBody.vx.size(), 49U); // 48 arc segments and the platform
    // The outline holds radius in x and height above the tip in y. The last vertex is the platform
    // rim, and its edge runs back to the axis.
    EXPECT_DOUBLE_EQ(shortBody.vx.back(), 2.0);
    EXPECT_DOUBLE_EQ(shortBody.vy.back(), 1.5);
    EXPECT_DOUBLE_EQ(shortBody.ex.back(), -2.0);
    EXPECT_NEAR(shortBody.ey.back(), 0.0, 1e-12);

    const ImplantBodyShape normalBody = ImplantBodyShape::make(makeImplant({}, {0, 0, 1}, 4.0, 10.0));
    // At 10 mm the body is long enough for a straight side, which adds one vertex.
    EXPECT_EQ(normalBody.vx.size(), 50U);
    EXPECT_EQ(normalBody.tip, (Vec3{0, 0, -5}));
}

TEST(ImplantBodyShapeTest, SignedDistanceAndOutwardNormal)
{
    const ImplantBodyShape body = ImplantBodyShape::make(makeImplant({}, {0, 0, 1}, 4.0, 10.0));
    const struct {
        Vec3 point;
        double distance;
        Vec3 normal;
    } cases[] = {
        {{3, 0, 0}, 1.0, {1, 0, 0}},      // beside the side
        {{0, 1.5, 1}, -0.5, {0, 1, 0}},  // inside, nearest the side
        {{0, 0, 7}, 2.0, {0, 0, 1}},      // above the platform on the axis
        {{0, 0, 4.5}, -0.5, {0, 0, 1}},   // inside on the axis, nearest the platform
        {{0, 0, -6}, 1.0, {0, 0, -1}},    // below the apex point
    };
    // Inside the body the normal still points outward: at {0, 1.5, 1} the side is 0.5 away, so the
    // distance is -0.5 and the normal +y.
    for (const auto& c : cases) {
        const ImplantBodyShape::Hit hit = body.hit(c.point);
        EXPECT_NEAR(hit.distance, c.distance, 1e-9) << c.point.x << " " << c.point.y << " " << c.point.z;
        EXPECT_NEAR(hit.normal.x, c.normal.x, 1e-9);
        EXPECT_NEAR(hit.normal.y, c.normal.y, 1e-9);
        EXPECT_NEAR(hit.normal.z, c.normal.z, 1e-9);
        // The surface point must agree with the distance on both sides of the surface.
        EXPECT_NEAR(distance(hit.surface, c.point), std::abs(c.distance), 1e-9);
    }
}

TEST(ImplantBodyShapeTest, ClosestSegmentPoints)
{
    // Parallel segments have many equally near pairs, so only the distance is compared, not the
    // points. Segments of zero length must work as plain points on either side.
    const struct {
        Vec3 p0, p1, q0, q1;
        double distance;
    } cases[] = {
        {{0, 0, 0}, {1, 0, 0}, {0.5, 1, 0}, {0.5, 2, 0}, 1.0},    // perpendicular, clamped end
        {{0, 0, 0}, {1, 0, 0}, {0, 2, 0}, {1, 2, 0}, 2.0},        // parallel
        {{0, 0, 0}, {0, 0, 0}, {-1, 1, 0}, {1, 1, 0}, 1.0},       // a point against a segment
        {{0, 0, 0}, {2, 0, 0}, {1, -1, 3}, {1, 1, 3}, 3.0},       // crossing, skew
        {{0, 0, 0}, {1, 0, 0}, {3, 0, 0}, {3, 0, 0}, 2.0},        // segment against a point
    };
    for (const auto& c : cases)
        EXPECT_NEAR(closestSegmentPoints(c.p0, c.p1, c.q0, c.q1).distance, c.distance, 1e-12);
}

/// The smallest clearance found by walking the smoothed centre line in tiny steps.
double bruteForceClearance(const DentalImplant& implant, const NerveCanal& canal)
{
    const ImplantBodyShape body = ImplantBodyShape::make(implant);
    const std::vector<Vec3> line = canal.smoothedPoints(14);
    double best = std::numeric_limits<double>::infinity();
    // Written as i + 1 < size so that an empty line does not wrap the unsigned size; the result
    // then stays infinite. Both ends of each segment are sampled.
    for (std::size_t i = 0; i + 1 < line.size(); ++i)
        for (int k = 0; k <= 400; ++k)
            best = std::min(best, body.hit(line[i] + (line[i + 1] - line[i]) * (k / 400.0)).distance);
    // The samples lie on the centre line, so the tube radius comes off once, at the end.
    return best - canal.tubeRadiusMM;
}

TEST(ImplantClosestApproachTest, MatchesBruteForceOnRandomPairs)
{
    // The fixed seed repeats the pairs from run to run with one toolchain. Distributions, and the
    // order in which function arguments draw their numbers, may differ between toolchains, so a
    // trial number means the same pair only within one.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> coordinate(-12.0, 12.0);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (int trial = 0; trial < 60; ++trial) {
        // The centre stays within 4 mm of the origin on each axis while canal points reach 12 mm,
        // so a pair may lie apart or overlap. Diameters run from 3 to 4 mm and lengths from 8 to
        // 12 mm.
        const DentalImplant implant =
            makeImplant({coordinate(random) / 3, coordinate(random) / 3, coordinate(random) / 3},
                        {unit(random), unit(random), unit(random)}, 3.0 + std::abs(unit(random)), 8.0 + 4 * std::abs(unit(random)));
        std::vector<Vec3> points;
        for (int k = 0; k < 4; ++k)
            points.push_back({coordinate(random), coordinate(random), coordinate(random)});
        const NerveCanal canal = makeCanal(points, 1.0 + std::abs(unit(random)));
        const auto approach = ImplantClosestApproach::compute(implant, canal);
        ASSERT_TRUE(approach);
        const double reference = bruteForceClearance(implant, canal);
        // Sampling can step past the nearest point but not below it, so the reference may come out
        // slightly high; the tolerance leaves room for that.
        EXPECT_NEAR(approach->clearance, reference, 0.02) << "trial " << trial;
        EXPECT_NEAR(distance(approach->canalCenterMM, approach->canalSurfaceMM), canal.tubeRadiusMM, 1e-9);
    }
}

TEST(ImplantClosestApproachTest, CanalCuttingIntoTheImplant)
{
    // Implant radius 2, tube radius 1.5: a canal 3.2 mm from the axis cuts 0.3 mm in.
    const DentalImplant implant = makeImplant({0, 0, 0});
    const NerveCanal canal = makeCanal({{3.2, -10, 0}, {3.2, 10, 0}});
    const auto approach = ImplantClosestApproach::compute(implant, canal);
    ASSERT_TRUE(approach);
    EXPECT_NEAR(approach->clearance, -0.3, 1e-9);
    EXPECT_NEAR(approach->implantSurfaceMM.x, 2.0, 1e-9);
    // The near side of the tube is at 3.2 - 1.5 = 1.7, deeper than the implant surface at 2.0.
    // When the canal cuts in, the two surface points therefore change order along x.
    EXPECT_NEAR(approach->canalSurfaceMM.x, 1.7, 1e-9);
    EXPECT_EQ(ImplantClosestApproach::clearanceText(approach->clearance), "заходит на 0.3 мм");
    EXPECT_EQ(ImplantClosestApproach::canalDistanceText(false, approach->clearance), "Заходит в канал на 0.3 мм");
}

TEST(ImplantClosestApproachTest, Texts)
{
    // The half goes down, so the text does not show more room than there is.
    EXPECT_EQ(ImplantClosestApproach::clearanceText(1.25), "1.2 мм");
    EXPECT_EQ(ImplantClosestApproach::clearanceText(1.29999999), "1.3 мм"); // lifted to the tenth
    EXPECT_EQ(ImplantClosestApproach::canalDistanceText(true, 1.25), "Очень близко: до канала 1.2 мм");
    // Zero clearance is contact and still reads as near; the wording for cutting in belongs to
    // negative values.
    EXPECT_EQ(ImplantClosestApproach::canalDistanceText(false, 0.0), "Близко: до канала 0.0 мм");
}

TEST(ImplantClosestApproachTest, SafetyStateByClearanceAndMargin)
{
    const DentalImplant implant = makeImplant({0, 0, 0});
    // A clearance equal to the margin is already safe. With a margin of 2, 1.0 still warns and
    // 0.99 is danger. With a margin of -1, a clearance of 0 is above it and counts as safe even
    // though the surfaces touch.
    const struct {
        double clearance;
        double margin;
        ImplantSafetyState::Kind kind;
    } cases[] = {
        {2.0, 2.0, ImplantSafetyState::Kind::safe},     {1.99, 2.0, ImplantSafetyState::Kind::warning},
        {1.0, 2.0, ImplantSafetyState::Kind::warning},  {0.99, 2.0, ImplantSafetyState::Kind::danger},
        {-0.5, 2.0, ImplantSafetyState::Kind::danger},  {0.0, -1.0, ImplantSafetyState::Kind::safe},
    };
    for (const auto& c : cases) {
        // Implant radius 2 plus tube radius 1.5 plus the wanted clearance: 1.99 puts the canal
        // line at x = 5.49.
        const double offset = 2.0 + 1.5 + c.clearance;
        const std::vector<NerveCanal> canals{makeCanal({{offset, -10, 0}, {offset, 10, 0}}, 1.5, c.margin)};
        const auto states = ImplantPlanEvaluation::safetyStates(std::span(&implant, 1), canals);
        ASSERT_EQ(states.size(), 1U);
        EXPECT_EQ(states.at(implant.id).kind, c.kind) << c.clearance << " " << c.margin;
        // The safe state is made without a clearance, so there is no figure to compare for it.
        if (c.kind == ImplantSafetyState::Kind::warning || c.kind == ImplantSafetyState::Kind::danger) {
            EXPECT_NEAR(states.at(implant.id).clearanceMM, c.clearance, 1e-9);
        }
    }
}

TEST(ImplantClosestApproachTest, CanalsWithoutALineLeaveTheImplantUnchecked)
{
    const DentalImplant implant = makeImplant({0, 0, 0});
    // One point makes no segment to measure against.
    const std::vector<NerveCanal> single{makeCanal({{5, 0, 0}})};
    EXPECT_FALSE(ImplantClosestApproach::compute(implant, single.front()));
    // The implant keeps an entry in the safety states, marked unchecked, but gets none among the
    // closest approaches.
    EXPECT_EQ(ImplantPlanEvaluation::safetyStates(std::span(&implant, 1), single).at(implant.id),
              ImplantSafetyState::unchecked());
    EXPECT_TRUE(ImplantPlanEvaluation::closestApproaches(std::span(&implant, 1), single).empty());
    EXPECT_TRUE(ImplantPlanEvaluation::closestApproaches(std::span(&implant, 1), {}).empty());
}

TEST(ImplantClosestApproachTest, EqualCanalsLetTheEarlierOneSpeak)
{
    const DentalImplant implant = makeImplant({0, 0, 0});
    // Mirrored canals, both with a clearance of 5 - 2 - 1.5 = 1.5. A later canal has to be
    // strictly closer to replace an earlier one, so the one at +5 stays.
    const std::vector<NerveCanal> canals{makeCanal({{5, -10, 0}, {5, 10, 0}}), makeCanal({{-5, -10, 0}, {-5, 10, 0}})};
    const auto worst = ImplantClosestApproach::worst(implant, canals);
    ASSERT_TRUE(worst);
    EXPECT_GT(worst->approach.canalCenterMM.x, 0.0);
}

TEST(CoalescedRunsTest, OneRunAtATimeWithOneFollowUp)
{
    CoalescedRuns runs;
    // True tells the caller to start a run now; false means one is already going.
    EXPECT_TRUE(runs.requestRun());
    EXPECT_FALSE(runs.requestRun());
    EXPECT_FALSE(runs.requestRun());
    // The first flag marks a run in progress, the second that another is wanted. Two requests
    // during a run leave just one follow-up.
    EXPECT_EQ(runs, (CoalescedRuns{true, true}));
    // The state already counts the follow-up as running, so the caller starts it without a new
    // request.
    EXPECT_TRUE(runs.finishRun()); // the follow-up starts at once
    EXPECT_EQ(runs, (CoalescedRuns{true, false}));
    EXPECT_FALSE(runs.finishRun());
    EXPECT_EQ(runs, (CoalescedRuns{false, false}));
    // Once idle, the next request starts a run again.
    EXPECT_TRUE(runs.requestRun());
}

} // namespace
} // namespace quor::planning
