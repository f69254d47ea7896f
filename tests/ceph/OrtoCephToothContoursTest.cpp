// SPDX-License-Identifier: LicenseRef-Quor
#include "ceph/OrtoCephToothContours.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace quor::ceph {
namespace {

using L = CephLandmark;
using OrtoCephToothContours::Adjustment;
using OrtoCephToothContours::Contour;
using OrtoCephToothContours::Tooth;

// A 1000 × 1000 image of 0.1 mm pixels (100 mm square), profile facing right (+x).
CephPoints profile()
{
    return {{L::S, {0.2, 0.3}},    {L::N, {0.8, 0.3}},   {L::PNS, {0.4, 0.55}}, {L::ANS, {0.8, 0.55}},
            {L::U1E, {0.8, 0.7}},  {L::U1A, {0.75, 0.5}}, {L::L1E, {0.79, 0.69}}, {L::L1A, {0.72, 0.88}},
            {L::U6, {0.55, 0.68}}, {L::L6, {0.55, 0.7}},  {L::U4, {0.65, 0.69}}, {L::L4, {0.65, 0.7}}};
}

std::vector<Contour> build(const CephPoints& points, const OrtoCephToothAdjustments& adjustments = {})
{
    return OrtoCephToothContours::contours(points, adjustments, 1000, 1000, 0.1, 0.1);
}

TEST(OrtoCephToothContoursTest, OutlinesOfAllFourTeeth)
{
    const auto contours = build(profile());
    ASSERT_EQ(contours.size(), 4u);
    EXPECT_EQ(contours[0].outline.size(), 156u);
    EXPECT_EQ(contours[1].outline.size(), 156u);
    EXPECT_EQ(contours[2].outline.size(), 138u);
    EXPECT_EQ(contours[3].outline.size(), 150u);
    EXPECT_EQ(contours[2].tooth, Tooth::upperMolar);
    // The outline passes through the incisal edge; the pivot is the edge, the rotate grip the apex.
    EXPECT_EQ(contours[0].outline.front(), (Vec2{0.8, 0.7}));
    EXPECT_EQ(contours[0].rotateHandle, (Vec2{0.75, 0.5}));
    EXPECT_EQ(contours, build(profile()));
    // Roots: the upper molar's point towards the skull (up), the lower molar's away.
    EXPECT_LT(contours[2].rotateHandle.y, contours[2].pivot.y);
    EXPECT_GT(contours[3].rotateHandle.y, contours[3].pivot.y);

    // Nothing without a millimetre size or a forward direction.
    EXPECT_TRUE(OrtoCephToothContours::contours(profile(), {}, 1000, 1000, 0, 0.1).empty());
    CephPoints noForward = profile();
    noForward.erase(L::ANS);
    noForward.erase(L::N);
    EXPECT_TRUE(build(noForward).empty());
    CephPoints oneMolar = profile();
    oneMolar.erase(L::U6);
    ASSERT_EQ(build(oneMolar).size(), 3u);
    EXPECT_EQ(build(oneMolar).back().tooth, Tooth::lowerMolar);
}

TEST(OrtoCephToothContoursTest, ScalesAreClampedAndTheCrownIsHalfTheTooth)
{
    const std::pair<double, double> same[] = {{0.5, 0.6},
                                              {1.6, 1.5},
                                              {std::numeric_limits<double>::infinity(), 1},
                                              {std::nan(""), 1}};
    for (const auto& [given, used] : same)
        EXPECT_EQ(build(profile(), {{Tooth::lowerMolar, {given, std::nullopt}}}),
                  build(profile(), {{Tooth::lowerMolar, {used, std::nullopt}}}))
            << given;

    // An upper incisor 20 mm long at scale 1.5: the crown is 10 mm, not 15.75 mm.
    CephPoints points = profile();
    points[L::U1A] = {0.8, 0.5};
    const Contour incisor = build(points, {{Tooth::upperIncisor, {1.5, std::nullopt}}}).front();
    // The size grip (crown point 8.5 along the axis) lies 8.5 × 10 / 10.5 mm from the edge.
    const double along = (points[L::U1E].y - incisor.sizeHandle.y) * 100;
    EXPECT_NEAR(along, 8.5 * 10 / 10.5, 1e-9);
}

TEST(OrtoCephToothContoursTest, MirroredInputGivesTheMirroredOutline)
{
    const OrtoCephToothAdjustments adjustments{{Tooth::upperMolar, {1.2, 0.3}}};
    CephPoints mirrored;
    for (const auto& [l, p] : profile())
        mirrored[l] = {1 - p.x, p.y};
    const OrtoCephToothAdjustments mirroredAdjustments{{Tooth::upperMolar, {1.2, std::numbers::pi - 0.3}}};
    const auto a = build(profile(), adjustments), b = build(mirrored, mirroredAdjustments);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        for (std::size_t j = 0; j < a[i].outline.size(); ++j) {
            EXPECT_NEAR(a[i].outline[j].x, 1 - b[i].outline[j].x, 1e-9);
            EXPECT_NEAR(a[i].outline[j].y, b[i].outline[j].y, 1e-9);
        }
    // A molar with an angle keeps it when the occlusal landmarks move; one without follows them.
    CephPoints moved = profile();
    moved[L::U4] = {0.65, 0.6};
    moved[L::L4] = {0.65, 0.62};
    EXPECT_EQ(build(profile(), adjustments)[2], build(moved, adjustments)[2]);
    EXPECT_NE(build(profile())[2], build(moved)[2]);
}

TEST(OrtoCephToothEditingTest, GripsBodiesAndHover)
{
    using namespace OrtoCephToothEditing;
    const auto contours = build(profile());
    const Vec2 size{1000, 1000};
    const Contour& molar = contours[2];
    const Vec2 sizeGrip{molar.sizeHandle.x * 1000, molar.sizeHandle.y * 1000};
    // Only the hovered tooth's grips count.
    EXPECT_EQ(hitTarget(contours, Tooth::upperMolar, sizeGrip, size), (Target{Tooth::upperMolar, Grip::size}));
    EXPECT_NE(hitTarget(contours, std::nullopt, sizeGrip + Vec2{9, 0}, size),
              (std::optional<Target>{Target{Tooth::upperMolar, Grip::size}}));
    // Within 10 points of both grips: the size grip wins.
    Contour both = molar;
    both.rotateHandle = both.sizeHandle + Vec2{0.005, 0};
    EXPECT_EQ(hitTarget({both}, Tooth::upperMolar, sizeGrip + Vec2{2, 0}, size),
              (Target{Tooth::upperMolar, Grip::size}));
    // Overlapping outlines: the hovered tooth's body, else the earlier contour.
    Contour copy = molar;
    copy.tooth = Tooth::lowerMolar;
    const Vec2 inside{molar.pivot.x * 1000 + 3, molar.pivot.y * 1000 - 30};
    ASSERT_TRUE(hitTarget({molar}, std::nullopt, inside, size));
    EXPECT_EQ(hitTarget({molar, copy}, Tooth::lowerMolar, inside, size)->tooth, Tooth::lowerMolar);
    EXPECT_EQ(hitTarget({molar, copy}, std::nullopt, inside, size)->tooth, Tooth::upperMolar);
    EXPECT_TRUE(hoverRegionContains(molar, sizeGrip + Vec2{11.9, 0}, size));
    EXPECT_EQ(translateLandmarks(Tooth::upperIncisor, {{L::U1E, {0.5, 0.5}}}, 0.1, -0.1),
              (CephPoints{{L::U1E, {0.6, 0.4}}}));
}

TEST(OrtoCephToothEditingTest, DragsResizeTurnAndMove)
{
    using namespace OrtoCephToothEditing;
    const CephPoints points = profile();
    const Contour molar = build(points)[2];
    const auto drag = [&](Grip grip, Vec2 from, Vec2 to) {
        return applyDrag({Tooth::upperMolar, grip}, from, to, points, {}, 1000, 1000, 0.1, 0.1);
    };
    // Size ends at 1.5 however far the pointer goes, and at 0.6 going in.
    const Vec2 start = molar.pivot + Vec2{0.01, 0};
    EXPECT_EQ(drag(Grip::size, start, molar.pivot + Vec2{0.5, 0})->adjustment->scale, 1.5);
    EXPECT_EQ(drag(Grip::size, start, molar.pivot + Vec2{0.001, 0})->adjustment->scale, 0.6);
    EXPECT_FALSE(drag(Grip::size, molar.pivot, start)->adjustment);
    // Turning has no limit: half a turn about the pivot adds π.
    const auto turned = drag(Grip::rotate, start, molar.pivot - Vec2{0.01, 0});
    EXPECT_NEAR(std::fabs(*turned->adjustment->distalAngle - molar.angle), std::numbers::pi, 1e-9);
    // A body drag moves the landmark (clamped to the image), keeping scale and angle.
    const auto moved = drag(Grip::body, {0.5, 0.5}, {0.5, -0.5});
    EXPECT_EQ(moved->landmarks.at(L::U6), (Vec2{0.55, 0}));
    EXPECT_FALSE(moved->adjustment);
    // An incisor's rotate grip puts its apex at the pointer.
    const auto apex = applyDrag({Tooth::upperIncisor, Grip::rotate}, {0.75, 0.5}, {0.7, 0.45}, points, {}, 1000, 1000,
                                0.1, 0.1);
    EXPECT_EQ(apex->landmarks.at(L::U1A), (Vec2{0.7, 0.45}));
}

} // namespace
} // namespace quor::ceph
