// SPDX-License-Identifier: LicenseRef-Quor
#include "planning/DentalImplant.h"
#include "planning/ImplantNeighbourAxis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <nlohmann/json.hpp>

namespace quor::planning {
namespace {

using nlohmann::json;

const char* const kId = "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D";

json stored(json center, json axis)
{
    return {{"id", kId}, {"center", std::move(center)}, {"axis", std::move(axis)}, {"diameter", 4}, {"length", 10}};
}

TEST(DentalImplantTest, StoredFormRepairsShortAndZeroVectors)
{
    const struct {
        json center;
        json axis;
        core::Vec3 wantCenter;
        core::Vec3 wantAxis;
    } cases[] = {
        {{1, 2, 3}, {0, 0, 0}, {1, 2, 3}, {0, 0, 1}},
        {{1, 2, 3}, {0, 3, 4}, {1, 2, 3}, {0, 0.6, 0.8}},
        {{1, 2}, {0, 3}, {0, 0, 0}, {0, 0, 1}},
        {{1, 2, 3, 9}, {2, 0, 0, 5}, {1, 2, 3}, {1, 0, 0}},
    };
    for (const auto& c : cases) {
        const auto implant = implantFromJson(stored(c.center, c.axis));
        ASSERT_TRUE(implant) << c.axis;
        EXPECT_EQ(implant->centerMM, c.wantCenter);
        EXPECT_EQ(implant->axisDirection, c.wantAxis);
        EXPECT_EQ(implant->safetyState, ImplantSafetyState::unchecked());
        EXPECT_FALSE(implant->isMiniscrew);
    }
}

TEST(DentalImplantTest, DecodingFailsOnMissingOrMistypedKeys)
{
    json noLength = stored({0, 0, 0}, {0, 0, 1});
    noLength.erase("length");
    json textDiameter = stored({0, 0, 0}, {0, 0, 1});
    textDiameter["diameter"] = "4";
    json badId = stored({0, 0, 0}, {0, 0, 1});
    badId["id"] = "not-a-uuid";
    json textInCenter = stored({0, "1", 0}, {0, 0, 1});
    json nullAxis = stored({0, 0, 0}, nullptr);
    for (const json& bad : {noLength, textDiameter, badId, textInCenter, nullAxis, json::array()})
        EXPECT_FALSE(implantFromJson(bad)) << bad;
}

TEST(DentalImplantTest, EncodingKeepsTheAxisAsHeldAndDropsRuntimeFields)
{
    DentalImplant a;
    a.id = *core::Uuid::parse("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d");
    a.axisDirection = {0, 0, 2};
    DentalImplant b = a;
    b.siteSeverity = 2;
    b.safetyState = ImplantSafetyState::danger(-0.5);
    EXPECT_NE(a, b);
    const auto encoded = implantToJson(a);
    ASSERT_TRUE(encoded);
    EXPECT_EQ(*encoded, *implantToJson(b));
    EXPECT_EQ(encoded->dump(), R"({"axis":[0.0,0.0,2.0],"center":[0.0,0.0,0.0],"diameter":4.0,)"
                               R"("id":"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D","length":10.0})");
    EXPECT_EQ(implantFromJson(*encoded)->axisDirection, (core::Vec3{0, 0, 1}));

    a.centerMM.y = std::nan("");
    EXPECT_EQ(implantToJson(a).error().kind, AnnotationError::Kind::notFinite);
}

TEST(DentalImplantTest, SetLengthKeepsThePlatform)
{
    DentalImplant implant;
    implant.setLength(12);
    EXPECT_EQ(implant.centerMM, (core::Vec3{0, 0, -1}));
    EXPECT_EQ(implant.platformMM(), (core::Vec3{0, 0, 5}));
    EXPECT_EQ(implant.apexMM(), (core::Vec3{0, 0, -7}));
}

TEST(DentalImplantTest, ModelMatrixAndColourLevel)
{
    DentalImplant implant;
    implant.centerMM = {1, 2, 3};
    implant.axisDirection = {0, 0, 2};
    const core::Float4x4 m = implant.modelMatrix();
    EXPECT_EQ(m.columns[0], (core::Float4{1, 0, 0, 0}));
    EXPECT_EQ(m.columns[1], (core::Float4{0, 0, 1, 0}));
    EXPECT_EQ(m.columns[2], (core::Float4{0, 1, 0, 0}));
    EXPECT_EQ(m.columns[3], (core::Float4{1, 2, 3, 1}));
    implant.axisDirection = {0, 1, 0}; // |a.y| >= 0.99 takes (1, 0, 0) as reference
    EXPECT_EQ(implant.modelMatrix().columns[0], (core::Float4{0, 0, 1, 0}));
    EXPECT_EQ(implant.modelMatrix().columns[2], (core::Float4{1, 0, 0, 0}));

    const struct {
        ImplantSafetyState safety;
        int severity;
        int level;
    } cases[] = {{ImplantSafetyState::warning(1), 2, 2},
                 {ImplantSafetyState::danger(0), 0, 2},
                 {ImplantSafetyState::safe(), 1, 1},
                 {ImplantSafetyState::unchecked(), 0, 0}};
    for (const auto& c : cases) {
        implant.safetyState = c.safety;
        implant.siteSeverity = c.severity;
        EXPECT_EQ(implant.colorLevel(), c.level);
    }
}

ToothFrame tooth(int fdi, core::Vec3 centre, core::Vec3 axis = {0, 0, 1}, bool fromShape = true)
{
    return {fdi, centre, axis, fromShape};
}

TEST(ImplantNeighbourAxisTest, TeethOnBothSidesAreAveraged)
{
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
    EXPECT_FALSE(ImplantNeighbourAxis::compute({tooth(36, {25, 0, 0})}, {0, 0, 0}, {0, 0, 1}));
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
        ASSERT_EQ(result.has_value(), c.fdis.has_value()) << c.what;
        if (!result)
            continue;
        EXPECT_EQ(result->fdis, *c.fdis) << c.what;
        EXPECT_GE(std::abs(result->axis.dot(c.up)), std::cos(30.0 * std::numbers::pi / 180.0)) << c.what;
    }
}

} // namespace
} // namespace quor::planning
