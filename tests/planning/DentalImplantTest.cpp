// SPDX-License-Identifier: LicenseRef-Quor
#include "planning/DentalImplant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <nlohmann/json.hpp>

namespace quor::planning {
namespace {

using nlohmann::json;

// Checks an implant's stored JSON form, its platform, apex and matrix geometry, its colour level
// and the text of its sizes. The JSON decoding tests share one well-formed record, which they
// repair or break through its vectors or one key. The geometry tests start from a
// default-constructed implant, so their expected numbers rest on its default length, centre and
// axis.
const char* const kId = "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D";

// Centre and axis come in as raw JSON, so a caller can pass arrays of the wrong length, strings or
// null.
json stored(json center, json axis)
{
    return {{"id", kId}, {"center", std::move(center)}, {"axis", std::move(axis)}, {"diameter", 4}, {"length", 10}};
}

TEST(DentalImplantTest, StoredFormRepairsShortAndZeroVectors)
{
    // Fewer than three numbers give the origin as centre and +z as axis, which a zero axis gets
    // too. Numbers past the third are dropped before normalising: {2, 0, 0, 5} gives {1, 0, 0},
    // and {0, 3, 4} is divided by its length 5.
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
        // Neither field is part of the stored record, so a decoded implant starts from these
        // values.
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
    // A short vector is repaired, but a wrong type inside or in place of one fails the whole
    // decode.
    for (const json& bad : {noLength, textDiameter, badId, textInCenter, nullAxis, json::array()})
        EXPECT_FALSE(implantFromJson(bad)) << bad;
}

TEST(DentalImplantTest, EncodingKeepsTheAxisAsHeldAndDropsRuntimeFields)
{
    DentalImplant a;
    a.id = *core::Uuid::parse("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d");
    a.axisDirection = {0, 0, 2};
    // Differs from a only in fields that are not stored: equality sees them, the JSON does not.
    DentalImplant b = a;
    b.siteSeverity = 2;
    b.safetyState = ImplantSafetyState::danger(-0.5);
    EXPECT_NE(a, b);
    const auto encoded = implantToJson(a);
    ASSERT_TRUE(encoded);
    EXPECT_EQ(*encoded, *implantToJson(b));
    // nlohmann's default object sorts its keys, which makes the text stable. The id parsed from
    // lower case comes out in upper case.
    EXPECT_EQ(encoded->dump(), R"({"axis":[0.0,0.0,2.0],"center":[0.0,0.0,0.0],"diameter":4.0,)"
                               R"("id":"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D","length":10.0})");
    // Only decoding normalises, so an axis of length 2 does not survive a round trip unchanged.
    EXPECT_EQ(implantFromJson(*encoded)->axisDirection, (core::Vec3{0, 0, 1}));

    a.centerMM.y = std::nan("");
    EXPECT_EQ(implantToJson(a).error().kind, AnnotationError::Kind::notFinite);
}

TEST(DentalImplantTest, SetLengthKeepsThePlatform)
{
    DentalImplant implant;
    implant.setLength(12);
    // The platform stays at z = 5. The 2 mm added to the default 10 go to the apex, which moves
    // from -5 to -7, so the centre shifts by half of that.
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
    // The implant axis, brought to unit length, is column 1 and the centre is column 3. Column 0
    // is reference x axis, here y x z = x.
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
    // The worse of safety state and site severity sets the level.
    for (const auto& c : cases) {
        implant.safetyState = c.safety;
        implant.siteSeverity = c.severity;
        EXPECT_EQ(implant.colorLevel(), c.level);
    }
}

TEST(DentalImplantTest, SizeFigureKeepsTheDecimalsACustomSizeHas)
{
    // The second number is the fewest decimals shown; more appear when the size needs them, up to
    // two, so 4.333 gives 4.33.
    const struct {
        double mm;
        int decimals;
        const char* shown;
    } cases[] = {
        {10.0, 0, "10"},    {12.0, 0, "12"},     {11.5, 0, "11.5"}, {12.5, 0, "12.5"}, {10.5, 0, "10.5"},
        {4.0, 1, "4.0"},    {3.7, 1, "3.7"},     {3.75, 1, "3.75"}, {4.25, 1, "4.25"}, {4.333, 1, "4.33"},
        {8.25, 0, "8.25"},  {0.0, 0, "0"},       {19.99, 0, "19.99"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mm);
        EXPECT_EQ(DentalImplant::sizeFigure(c.mm, c.decimals), c.shown);
    }
}

} // namespace
} // namespace quor::planning
