// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/panes/PaneHitTargets.h"

#include "planning/OrthodonticMiniscrew.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quor::workspace {
namespace {

using planning::DentalImplant;
using planning::MeasurementTool;
using HitType = ImplantHitInfo::HitType;

/// An axial-like pane of 300 x 200 points at 0.1 mm per point through the origin.
PaneGeometry pane300x200() { return {300, 200, 0.1, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}; }

// The sizes are fixed because the tests below count on them: a radius of 2 mm, and ends 5 mm from
// the centre along the axis. The random id lets a selection match one implant only.
DentalImplant implant(core::Vec3 centre, core::Vec3 axis)
{
    DentalImplant i;
    i.id = core::Uuid::random();
    i.centerMM = centre;
    i.axisDirection = axis;
    i.diameter = 4.0;
    i.length = 10.0;
    return i;
}

double distance(QPointF a, QPointF b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); }

TEST(PaneHitTargets, RotateHandlesSitAtTheReachOnEitherSideOfTheCrosshair)
{
    OrthoPaneInputs in;
    in.crosshair = {0.5, 0.5};
    // Each line gives two handles, first along its direction and then against it, so indexes 0 and
    // 1 belong to the sagittal line and 2 and 3 to the coronal one.
    in.lines = {{DentalPlane::sagittal, {0, 1}, Qt::red}, {DentalPlane::coronal, {1, 0}, Qt::green}};
    const auto handles = PaneHitTargets::rotateHandles(in, pane300x200());
    ASSERT_EQ(handles.size(), 4u);
    // The crosshair is at (150, 100) and the reach is 84 points, 0.42 of the shorter side of 200.
    // Down gives 184 and up gives 16.
    EXPECT_EQ(handles[0].position, QPointF(150, 184));
    EXPECT_EQ(handles[1].position, QPointF(150, 16));
    EXPECT_EQ(handles[2].plane, DentalPlane::coronal);
    EXPECT_EQ(handles[2].position, QPointF(234, 100));

    PaneGeometry small = pane300x200();
    small.width = small.height = 40;
    // 0.42 x 40 would be 16.8, too close to the crosshair, so the lower limit of 20 applies.
    EXPECT_DOUBLE_EQ(distance(PaneHitTargets::rotateHandles(in, small)[0].position, {20, 20}), 20.0);
    in.showCrosshair = false;
    EXPECT_TRUE(PaneHitTargets::rotateHandles(in, small).empty());
}

TEST(PaneHitTargets, HandlesUnderAFloatingControlAreDrawnInAlongTheirLine)
{
    OrthoPaneInputs in;
    in.crosshair = {0.5, 0.5};
    in.lines = {{DentalPlane::sagittal, {0, 1}, Qt::red}, {DentalPlane::coronal, {1, 0}, Qt::green}};
    // At the reach: below (150, 184), above (150, 16), right (234, 100), left (66, 100).
    struct Case {
        const char* name;
        std::vector<QRectF> covered;
        std::vector<QPointF> expected;
    };
    // A covered handle slides toward the crosshair until it is 12 points clear of the control:
    // below a bar ending at 40 it stops at 52, and left of one starting at 220 it stops at 208.
    // Handles that are not covered stay put, even when a control lies between them and the
    // crosshair.
    const std::vector<Case> cases = {
        {"a toolbar over the top", {QRectF(0, 0, 300, 40)}, {{150, 184}, {150, 52}, {234, 100}, {66, 100}}},
        {"a bar on the right", {QRectF(220, 0, 80, 200)}, {{150, 184}, {150, 16}, {208, 100}, {66, 100}}},
        {"a chip over the crosshair only", {QRectF(140, 90, 20, 20)}, {{150, 184}, {150, 16}, {234, 100}, {66, 100}}},
        {"nowhere clear: kept at the reach", {QRectF(0, 0, 300, 200)}, {{150, 184}, {150, 16}, {234, 100}, {66, 100}}},
        {"an empty frame covers nothing", {QRectF(150, 16, 0, 0)}, {{150, 184}, {150, 16}, {234, 100}, {66, 100}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // keepHandlesClear changes the list in place, so each case needs a fresh one.
        auto handles = PaneHitTargets::rotateHandles(in, pane300x200());
        PaneHitTargets::keepHandlesClear(handles, in, pane300x200(), c.covered);
        // Checked first because the loop indexes the expected list by the handles' count.
        ASSERT_EQ(handles.size(), c.expected.size());
        for (std::size_t i = 0; i < handles.size(); ++i)
            EXPECT_EQ(handles[i].position, c.expected[i]) << i;
    }
    // Never nearer than 20 points: a 40-point bar over the top of a small pane leaves it.
    PaneGeometry small = pane300x200();
    small.width = small.height = 60;
    auto handles = PaneHitTargets::rotateHandles(in, small); // reach 25.2 from (30, 30)
    PaneHitTargets::keepHandlesClear(handles, in, small, std::vector<QRectF>{QRectF(0, 0, 60, 20)});
    // The handle at 4.8 lies under the bar, which ends at 20. Being 12 points clear would put it
    // at 32, past the crosshair at 30, so there is no valid place and it stays at the reach.
    EXPECT_NEAR(handles[1].position.y(), 30 - 25.2, 1e-9);
}

TEST(PaneHitTargets, CanalPointsWithinOneAndAHalfMillimetresOfUnfinishedCanals)
{
    OrthoPaneInputs in;
    planning::NerveCanal open;
    open.id = core::Uuid::random();
    // The plane is z = 0, so z is the distance from it: 1.5 and -1.5 are just within the limit on
    // either side, and 1.51 is just outside.
    open.pointsMM = {{1, 2, 1.5}, {0, 0, 1.51}, {-1, -1, -1.5}};
    // A copy with the same points, so only the finalized flag can keep its handles out.
    planning::NerveCanal finished = open;
    finished.isFinalized = true;
    in.nerveCanals = {open, finished};
    const auto handles = PaneHitTargets::canalHandles(in, pane300x200());
    ASSERT_EQ(handles.size(), 2u);
    EXPECT_EQ(handles[0].pointIndex, 0);
    // At 0.1 mm per point a millimetre is 10 points, so (1, 2) mm lands at (150 + 10, 100 + 20).
    EXPECT_EQ(handles[0].position, QPointF(160, 120));
    // The index counts in the canal's own list, so it is 2 and not 1 although the middle point was
    // skipped. Renumbering would make a drag move the wrong point.
    EXPECT_EQ(handles[1].pointIndex, 2);
    EXPECT_EQ(handles[1].canalID, open.id);
}

TEST(PaneHitTargets, ImplantTargetsFollowTheAxisRule)
{
    const PaneGeometry g = pane300x200(); // k = 10 points per mm
    OrthoPaneInputs in;
    in.tool = MeasurementTool::implant;

    const DentalImplant upright = implant({0, 0, 0}, {0, 0, 1});
    in.implants = {upright};
    // Selected on purpose: an implant seen end-on must get no end targets even then.
    in.selectedImplantID = upright.id;
    auto hits = PaneHitTargets::implantTargets(in, g);
    ASSERT_EQ(hits.size(), 1u) << "end-on: a body only, even when selected";
    EXPECT_EQ(hits[0].position, QPointF(150, 100));
    EXPECT_DOUBLE_EQ(hits[0].radiusPx, 20.0); // k r / max(nu, 0.3) = 10 x 2 / 1

    // Lies in the plane with its centre 1 mm to the right, at 160. The ends are 5 mm or 50 points
    // away, which puts the apex at 110 and the coronal end at 210.
    const DentalImplant lying = implant({1, 0, 0}, {1, 0, 0});
    in.implants = {lying};
    in.selectedImplantID = lying.id;
    hits = PaneHitTargets::implantTargets(in, g);
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits[0].type, HitType::body);
    EXPECT_EQ(hits[0].position, QPointF(160, 100));
    EXPECT_DOUBLE_EQ(hits[0].radiusPx, 70.0); // k (G + r) = 10 x (5 + 2)
    EXPECT_EQ(hits[1].type, HitType::apex);
    EXPECT_EQ(hits[1].position, QPointF(110, 100)) << "the apex lies against the axis";
    EXPECT_DOUBLE_EQ(hits[1].radiusPx, 12.0);
    EXPECT_EQ(hits[2].type, HitType::coronal);
    EXPECT_EQ(hits[2].position, QPointF(210, 100));

    // The near end is at 6.2 - 5 = 1.2 mm from the plane and gives no target, while 5.9 below
    // leaves 0.9 mm and still gives one.
    in.implants = {implant({0, 0, 6.2}, {0, 0, 1})};
    EXPECT_TRUE(PaneHitTargets::implantTargets(in, g).empty()) << "crossing 1.2 mm beyond the end";
    in.implants = {implant({0, 0, 5.9}, {0, 0, 1})};
    EXPECT_EQ(PaneHitTargets::implantTargets(in, g).size(), 1u);
}

TEST(PaneHitTargets, MiniscrewSectionsAndTheSelectedTip)
{
    const PaneGeometry g = pane300x200();
    planning::OrthodonticMiniscrew screw;
    screw.id = core::Uuid::random();
    screw.entryMM = {-3, 0, 0};
    screw.direction = {1, 0, 0};
    OrthoPaneInputs in;
    in.tool = MeasurementTool::miniscrew;
    in.miniscrews = {screw.asImplant()};
    in.selectedMiniscrewID = screw.id;
    auto hits = PaneHitTargets::implantTargets(in, g);
    ASSERT_GE(hits.size(), 2u);
    // The tip comes before the body sections, so the section loop below starts at index 1.
    EXPECT_EQ(hits[0].type, HitType::apex);
    EXPECT_DOUBLE_EQ(hits[0].radiusPx, 9.0);
    // Taken from the screw's own length rather than a fixed number, so the check holds for
    // whatever size it has by default.
    const core::Vec3 tip = screw.entryMM + screw.direction * screw.size.length;
    EXPECT_NEAR(distance(hits[0].position, g.project(tip)), 0.0, 1e-9);
    for (std::size_t i = 1; i < hits.size(); ++i) {
        EXPECT_EQ(hits[i].type, HitType::body);
        ASSERT_TRUE(hits[i].sectionPath.has_value());
        EXPECT_DOUBLE_EQ(hits[i].radiusPx, 8.0);
    }

    in.miniscrewEntryMM = core::Vec3{0, 0, 0};
    EXPECT_TRUE(PaneHitTargets::implantTargets(in, g).empty()) << "a screw being placed offers nothing";
    // The entry point hides all screw targets while it is set, so it has to be cleared before the
    // next check.
    in.miniscrewEntryMM.reset();
    PaneGeometry endOn = g;
    // Turns the pane so that its normal runs along the screw. The screw starts at x = -3 and heads
    // toward +x, so the plane at 0 cuts across it.
    endOn.u = {0, 1, 0};
    endOn.v = {0, 0, 1};
    endOn.n = {1, 0, 0};
    endOn.center = {0, 0, 0};
    hits = PaneHitTargets::implantTargets(in, endOn);
    // Without this an empty list would pass the loop below without checking anything.
    ASSERT_FALSE(hits.empty());
    for (const ImplantHitInfo& hit : hits)
        EXPECT_EQ(hit.type, HitType::body) << "seen end-on: no tip target";
}

TEST(PaneHitTargets, TheToolChoosesBetweenImplantsAndScrews)
{
    OrthoPaneInputs in;
    // Both lists are filled and both objects cross the plane, so the tool alone decides which of
    // them is offered.
    in.implants = {implant({0, 0, 0}, {0, 0, 1})};
    planning::OrthodonticMiniscrew screw;
    screw.id = core::Uuid::random();
    screw.entryMM = {0, 0, -3};
    screw.direction = {0, 0, 1};
    in.miniscrews = {screw.asImplant()};
    in.tool = MeasurementTool::pan;
    auto hits = PaneHitTargets::implantTargets(in, pane300x200());
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].id, in.implants[0].id);
    in.tool = MeasurementTool::miniscrew;
    hits = PaneHitTargets::implantTargets(in, pane300x200());
    ASSERT_FALSE(hits.empty());
    EXPECT_EQ(hits[0].id, screw.id);
}

TEST(PaneHitTargets, BadgesFromCentroidsFadeWithDistance)
{
    OrthoPaneInputs in;
    in.showToothLabels = true;
    struct Case {
        double z;
        std::optional<double> opacity;
    };
    // The opacity falls in a straight line from 1 on the plane to 0.45 at 4 mm: halfway, at 2 mm,
    // it is 1 - 0.55 / 2 = 0.725. The limit itself still shows a badge, and 4.01 shows none.
    for (const Case c : {Case{0.0, 1.0}, Case{2.0, 0.725}, Case{4.0, 0.45}, Case{4.01, std::nullopt}}) {
        teeth::ToothLabel label;
        label.id = core::Uuid::random();
        label.fdi = 36;
        label.source = teeth::FindingSource::user;
        label.centroidMM = {3, -2, c.z};
        in.toothLabels = std::make_shared<const std::vector<teeth::ToothLabel>>(1, label);
        const auto badges = PaneHitTargets::badges(in, pane300x200());
        ASSERT_EQ(badges.size(), c.opacity ? 1u : 0u) << c.z;
        if (!c.opacity)
            continue;
        EXPECT_NEAR(badges[0].opacity, *c.opacity, 1e-12);
        // (3, -2) mm is 30 points right of and 20 above the middle at (150, 100).
        EXPECT_EQ(badges[0].point, QPointF(180, 80));
        EXPECT_TRUE(badges[0].byDoctor);
    }
}

TEST(PaneHitTargets, ASectionEntryDecidesAndNeverFallsBackToTheCentroid)
{
    OrthoPaneInputs in;
    in.showToothLabels = true;
    teeth::ToothLabel label;
    label.id = core::Uuid::random();
    // On the plane and in the middle of the pane, so a fallback to the centroid would always give
    // a badge, at (150, 100). The checks below would notice it.
    label.centroidMM = {0, 0, 0};
    in.toothLabels = std::make_shared<const std::vector<teeth::ToothLabel>>(1, label);
    std::vector<core::Float3> points;
    for (int i = 0; i < 4; ++i)
        points.push_back({static_cast<float>(i), 1.0F, 0.5F});
    points.push_back({50.0F, 50.0F, 3.0F}); // far from the plane: not counted
    teeth::ToothSection near = teeth::ToothSection::fromPoints(points);
    in.toothSections = std::make_shared<const teeth::ToothSections>(teeth::ToothSections{{label.id, near}});
    auto badges = PaneHitTargets::badges(in, pane300x200());
    ASSERT_EQ(badges.size(), 1u);
    // The badge sits at the mean of the four near points, (1.5, 1) mm. The pane is 30 x 20 mm, so
    // that is (165, 110); counting the far point would pull it well away.
    EXPECT_NEAR(badges[0].point.x(), (1.5 / 30 + 0.5) * 300, 1e-4);
    EXPECT_NEAR(badges[0].point.y(), (1.0 / 20 + 0.5) * 200, 1e-4);

    // Filled in by hand to set centre and radius apart from the points. Four of the points are
    // near the plane, but the sphere is 5.0 mm away with a radius of 4.3, and that alone rules the
    // tooth out.
    teeth::ToothSection far;
    far.points = points;
    far.center = {0, 0, 5.0};
    far.radius = 4.3; // 0.7 mm farther than its radius
    in.toothSections = std::make_shared<const teeth::ToothSections>(teeth::ToothSections{{label.id, far}});
    EXPECT_TRUE(PaneHitTargets::badges(in, pane300x200()).empty());
    // Drops the far point and one near point, which leaves three near the plane, one short of the
    // four needed.
    points.pop_back();
    points.pop_back();
    in.toothSections = std::make_shared<const teeth::ToothSections>(
        teeth::ToothSections{{label.id, teeth::ToothSection::fromPoints(points)}});
    EXPECT_TRUE(PaneHitTargets::badges(in, pane300x200()).empty()) << "fewer than 4 points near the plane";
}

TEST(PaneHitTargets, WithoutAMillimetreSizeOnlyHandlesRemain)
{
    OrthoPaneInputs in;
    in.lines = {{DentalPlane::axial, {1, 0}, Qt::blue}};
    in.implants = {implant({0, 0, 0}, {0, 0, 1})};
    planning::NerveCanal canal;
    canal.pointsMM = {{0, 0, 0}};
    in.nerveCanals = {canal};
    in.showToothLabels = true;
    teeth::ToothLabel label;
    label.centroidMM = {0, 0, 0};
    in.toothLabels = std::make_shared<const std::vector<teeth::ToothLabel>>(1, label);
    PaneGeometry g = pane300x200();
    // Handles are placed from pane fractions and directions and need no millimetres, so the single
    // line still gives its two. The other targets need the scale to be placed at all.
    g.mmPerPoint = 0.0;
    const PaneHitTargets targets = PaneHitTargets::compute(in, g);
    EXPECT_EQ(targets.handles.size(), 2u);
    EXPECT_TRUE(targets.nerveHandles.empty());
    EXPECT_TRUE(targets.implantHits.empty());
    EXPECT_TRUE(targets.toothBadges.empty());
    // The same inputs with a real scale do give a badge, so the empty lists above come from the
    // missing size and not from the inputs.
    EXPECT_EQ(PaneHitTargets::compute(in, pane300x200()).toothBadges.size(), 1u);
}

TEST(ToothBadgeHit, NearestWithinTheBadgeBox)
{
    const core::Uuid a = core::Uuid::random(), b = core::Uuid::random();
    const std::vector<ToothBadge> badges{{a, 11, 1, false, {0, 0}, 1}, {b, 12, 1, false, {20, 0}, 1}};
    // The point is inside both boxes, which reach 16 points sideways and 13 up and down. It is
    // about 13.6 from b and 20.6 from a, so the nearer one wins.
    EXPECT_EQ(ToothBadge::hitBadge(badges, {16, 13})->id, b);
    EXPECT_EQ(ToothBadge::hitBadge(badges, {10, 0})->id, a) << "the earlier on equal distances";
    EXPECT_FALSE(ToothBadge::hitBadge(badges, {0, 13.01}).has_value());
    EXPECT_FALSE(ToothBadge::hitBadge(badges, {-16.01, 0}).has_value());
    // The corner of the box still counts as inside, so both limits are inclusive.
    EXPECT_EQ(ToothBadge::hitBadge(badges, {-16, -13})->id, a);
}

} // namespace
} // namespace quor::workspace
