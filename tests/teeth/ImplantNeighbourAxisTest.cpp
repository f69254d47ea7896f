// SPDX-License-Identifier: LicenseRef-Quor
// The implant axis proposed from the neighbouring teeth's long axes.
#include "teeth/ImplantNeighbourAxis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>

namespace quor::teeth {
namespace {

// Checks when the long axes of nearby teeth give a proposal for an implant and which teeth it
// names. Each test hands ImplantNeighbourAxis::compute hand-made frames, the implant's point and a
// vertical, then compares the tooth numbers, the axis or the absence of a result. The frames lie
// along x with the implant at 0, so the sign of x is the side and its size the distance.
ToothFrame tooth(int fdi, core::Vec3 centre, core::Vec3 axis = {0, 0, 1}, bool fromShape = true)
{
    ToothFrame frame;
    frame.fdi = fdi;
    frame.center = centre;
    frame.axis = axis;
    frame.axisFromShape = fromShape;
    return frame;
}

TEST(ImplantNeighbourAxisTest, TeethOnBothSidesAreAveraged)
{
    // The tilts of +0.4 and -0.4 in y cancel out, leaving z at 1. Tooth 37 is passed first, yet 35
    // comes first in the result, and the vertical's length of 5 must not change the axis.
    const std::vector<ToothFrame> frames{tooth(37, {8, 0, 0}, {0, 0.4, 1}), tooth(35, {-7, 0, 0}, {0, -0.4, 1})};
    const auto result = ImplantNeighbourAxis::compute(frames, {0, 0, 0}, {0, 0, 5});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->fdis, (std::vector<int>{35, 37}));
    EXPECT_NEAR(result->axis.z, 1.0, 1e-12);
    EXPECT_EQ(ImplantNeighbourAxis::statusText(result->fdis, "Ctrl+Z"),
              "Наклон по оси зубов 35 и 37 (AI). Вернуть прямо — Ctrl+Z");
}

TEST(ImplantNeighbourAxisTest, CasesWithoutAProposalOrWithOneTooth)
{
    // Same side only: the nearer tooth alone.
    const auto sameSide =
        ImplantNeighbourAxis::compute({tooth(36, {5, 0, 0}, {0.3, 0, 1}), tooth(37, {9, 0, 0})}, {0, 0, 0}, {0, 0, 1});
    ASSERT_TRUE(sameSide);
    EXPECT_EQ(sameSide->fdis, std::vector<int>{36});
    EXPECT_EQ(ImplantNeighbourAxis::statusText(sameSide->fdis, "Ctrl+Z"),
              "Наклон по оси зуба 36 (AI). Вернуть прямо — Ctrl+Z");
    // The nearest tooth is in the upper jaw; the shaped teeth are all lower.
    EXPECT_FALSE(ImplantNeighbourAxis::compute({tooth(26, {1, 0, 0}, {0, 0, 1}, false), tooth(36, {5, 0, 0})},
                                               {0, 0, 0}, {0, 0, 1}));
    // A shaped tooth 25 away along x is too far to count, though those at 5 to 9 are used.
    EXPECT_FALSE(ImplantNeighbourAxis::compute({tooth(36, {25, 0, 0})}, {0, 0, 0}, {0, 0, 1}));
    // Both axes lie along the vertical but point opposite ways, and this pair is expected to give
    // no proposal.
    EXPECT_FALSE(ImplantNeighbourAxis::compute({tooth(35, {-7, 0, 0}, {0, 0, 1}), tooth(37, {8, 0, 0}, {0, 0, -1})},
                                               {0, 0, 0}, {0, 0, 1}));
    EXPECT_FALSE(ImplantNeighbourAxis::compute({}, {0, 0, 0}, {0, 0, 1}));
}

TEST(ImplantNeighbourAxisTest, ATeethAxisFarFromTheJawsVerticalIsNeverUsed)
{
    // The axis a model gave a molar on a real head: nearly along the arch.
    const core::Vec3 alongTheArch{0.24, -0.96, 0.15};
    const struct {
        const char* what;
        std::vector<ToothFrame> frames;
        core::Vec3 up;
        std::optional<std::vector<int>> fdis;
    } cases[] = {
        {"the only neighbour lies along the arch", {tooth(36, {5, 0, 0}, alongTheArch)}, {0, 0, 1}, std::nullopt},
        {"the lying neighbour is passed over for the next one",
         {tooth(36, {5, 0, 0}, alongTheArch), tooth(37, {9, 0, 0}, {0, 0.2, 1})}, {0, 0, 1}, std::vector<int>{37}},
        {"29 degrees is used", {tooth(36, {5, 0, 0}, {std::sin(0.506), 0, std::cos(0.506)})}, {0, 0, 1},
         std::vector<int>{36}},
        {"31 degrees is not", {tooth(36, {5, 0, 0}, {std::sin(0.541), 0, std::cos(0.541)})}, {0, 0, 1}, std::nullopt},
        {"a root-ward axis counts like a crown-ward one", {tooth(36, {5, 0, 0}, {0.1, 0, -1})}, {0, 0, 1},
         std::vector<int>{36}},
        {"the vertical is the patient's, not the volume's z",
         {tooth(36, {5, 0, 0}, {0, 0, 1}), tooth(37, {9, 0, 0}, {0, 1, 0.1})}, {0, 1, 0}, std::vector<int>{37}},
    };
    for (const auto& c : cases) {
        const auto result = ImplantNeighbourAxis::compute(c.frames, {0, 0, 0}, c.up);
        // Presence is compared first, so the fdis read below exist whenever a result does.
        ASSERT_EQ(result.has_value(), c.fdis.has_value()) << c.what;
        if (!result)
            continue;
        EXPECT_EQ(result->fdis, *c.fdis) << c.what;
        // The absolute value accepts an axis towards the root; cos 30 degrees is about 0.866, and
        // the up vectors here have length 1, as the product needs.
        EXPECT_GE(std::abs(result->axis.dot(c.up)), std::cos(30.0 * std::numbers::pi / 180.0)) << c.what;
    }
}

} // namespace
} // namespace quor::teeth
