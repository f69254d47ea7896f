// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/actions/ImplantEdits.h"

#include <gtest/gtest.h>

#include <cmath>

using quor::core::Vec3;
using quor::planning::DentalImplant;
namespace edits = quor::workspace::ImplantEdits;

namespace {

void expectNear(const Vec3& actual, const Vec3& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-9);
    EXPECT_NEAR(actual.y, expected.y, 1e-9);
    EXPECT_NEAR(actual.z, expected.z, 1e-9);
}

} // namespace

TEST(ImplantEdits, LimitTextNamesTheCap)
{
    EXPECT_EQ(edits::kMaxImplants, 10);
    EXPECT_EQ(edits::limitText(), "Не больше 10 имплантов на исследование. Удалите лишний, чтобы поставить новый");
}

TEST(ImplantEdits, PlacementAxisFollowsTheJawAndTheSliceOrder)
{
    struct Case {
        int jaw;
        bool flipZ;
        Vec3 expected;
    };
    const Vec3 caller{0, 3, 4};
    for (const Case& c : {Case{1, false, {0, 0, 1}}, Case{0, false, {0, 0, -1}}, Case{1, true, {0, 0, -1}},
                          Case{0, true, {0, 0, 1}}, Case{2, false, {0, 0.6, 0.8}}, Case{-1, true, {0, 0.6, 0.8}}}) {
        SCOPED_TRACE(testing::Message() << "jaw " << c.jaw << " flip " << c.flipZ);
        expectNear(edits::placementAxis(caller, c.jaw, c.flipZ), c.expected);
    }
}

TEST(ImplantEdits, CrownTurnTestLooksAtTheAxisAgainstTheBite)
{
    EXPECT_TRUE(edits::crownFacesAwayFromBite({0, 0, 1}, 0, false));   // upper jaw, crown up
    EXPECT_FALSE(edits::crownFacesAwayFromBite({0, 0, -1}, 0, false)); // upper jaw, crown down
    EXPECT_FALSE(edits::crownFacesAwayFromBite({0, 0, 1}, 1, false));  // lower jaw, crown up
    EXPECT_TRUE(edits::crownFacesAwayFromBite({0, 0, 1}, 1, true));    // slices reversed
    EXPECT_FALSE(edits::crownFacesAwayFromBite({0, 0, 1}, 2, false));  // undecided
    EXPECT_FALSE(edits::crownFacesAwayFromBite({0, 0, 0}, 0, false));  // no axis
    EXPECT_FALSE(edits::crownFacesAwayFromBite({1, 0, 0}, 0, false));  // lying flat
}

TEST(ImplantEdits, RotationFollowsThePointerWithinThePanePlane)
{
    DentalImplant implant;
    implant.centerMM = {10, 10, 10};
    implant.axisDirection = {0, 0, 1};
    // A pane containing the axis (normal x): the coronal end points straight at the pointer.
    expectNear(*edits::rotatedAxis(implant, false, {1, 0, 0}, {10, 13, 14}), Vec3{0, 0.6, 0.8});
    // The apex handle: the axis points away from the pointer.
    expectNear(*edits::rotatedAxis(implant, true, {1, 0, 0}, {10, 13, 14}), Vec3{0, -0.6, -0.8});
    // A pane whose normal is the axis: nothing of the axis lies in the plane, so it stays.
    expectNear(*edits::rotatedAxis(implant, false, {0, 0, 1}, {14, 10, 10}), Vec3{0, 0, 1});
    // The pointer on the centre's projection: degenerate.
    EXPECT_FALSE(edits::rotatedAxis(implant, false, {1, 0, 0}, {20, 10, 10}));
}

TEST(ImplantEdits, RotationKeepsTheComponentAlongThePaneNormal)
{
    DentalImplant implant;
    implant.centerMM = {0, 0, 0};
    implant.axisDirection = Vec3{1, 0, 1}.normalized();
    const Vec3 axis = *edits::rotatedAxis(implant, false, {1, 0, 0}, {0, 5, 0});
    EXPECT_NEAR(axis.x, std::sqrt(0.5), 1e-12);
    EXPECT_NEAR(axis.y, std::sqrt(0.5), 1e-12);
    EXPECT_NEAR(axis.length(), 1.0, 1e-12);
}
