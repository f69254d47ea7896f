// SPDX-License-Identifier: LicenseRef-Quor
#include "scans/OrthodonticModelAnalysis.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

namespace quor::scans {
namespace {

using nlohmann::json;

// Upper-case spelling, which is also how ids are written out. The tests feed in the lower-case
// spelling of the same id and expect it to parse to an equal value.
const char* const modelText = "0A1B2C3D-4E5F-4061-8273-94A5B6C7D8E9";

// 1.5, -2.25 and 3.0 are exact in binary, so narrowing them to float loses nothing. Only x varies
// between callers.
json landmark(double x = 1.5)
{
    return {{"modelID", modelText}, {"x", x}, {"y", -2.25}, {"z", 3.0}};
}

// A document that decodes: every kind of value the file can hold appears once.
json validDocument()
{
    // The refusal cases edit this by position: teeth[0] must keep its mesial point, teeth[1] must
    // exist and upperArch must hold leftCanine. reviewedAt, lowerArch and the distal points are
    // left out, so decoding this also shows that those keys are optional.
    return {{"protocolVersion", 2},
            {"unit", "mm"},
            {"createdAt", "2026-01-02T03:04:05Z"},
            {"updatedAt", "2026-01-02T03:05:00Z"},
            {"teeth", json::array({{{"fdi", 11}, {"state", "measuring"}, {"mesial", landmark()}},
                                   {{"fdi", 12}, {"state", "excluded"}}})},
            {"upperArch",
             {{"jaw", "upper"},
              {"spacePath", json::array({landmark(), landmark(4.0)})},
              {"isSpacePathComplete", false},
              {"leftCanine", landmark()}}}};
}

TEST(OrthodonticAnalysisFile, RefusesEveryDeviationAsAWhole)
{
    // Each row makes one edit to a valid document. Some values sit just past a limit: 1e39 is a
    // finite double but exceeds the largest float, about 3.4e38, and the bad UUID is one digit
    // short. A signed 64-bit count of nanoseconds since 1970 ends in 2262, before the year 2300.
    const struct {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing. They edit the
        // document in place.
        void (*change)(json&);
    } cases[] = {
        {"no teeth", [](json& d) { d.erase("teeth"); }},
        {"no createdAt", [](json& d) { d.erase("createdAt"); }},
        {"unit a number", [](json& d) { d["unit"] = 5; }},
        {"state unknown", [](json& d) { d["teeth"][1]["state"] = "unknown"; }},
        {"fdi fractional", [](json& d) { d["teeth"][0]["fdi"] = 11.5; }},
        {"fdi a string", [](json& d) { d["teeth"][0]["fdi"] = "11"; }},
        {"fractional seconds", [](json& d) { d["updatedAt"] = "2026-01-02T03:05:00.250Z"; }},
        {"zone offset", [](json& d) { d["createdAt"] = "2026-01-02T06:04:05+03:00"; }},
        {"no zone", [](json& d) { d["createdAt"] = "2026-01-02T03:04:05"; }},
        {"beyond the clock", [](json& d) { d["createdAt"] = "2300-01-02T03:04:05Z"; }},
        {"reviewedAt a number", [](json& d) { d["reviewedAt"] = 0; }},
        {"x = 1e39", [](json& d) { d["teeth"][0]["mesial"]["x"] = 1e39; }},
        {"x a string", [](json& d) { d["teeth"][0]["mesial"]["x"] = "1"; }},
        {"no z", [](json& d) { d["teeth"][0]["mesial"].erase("z"); }},
        {"bad UUID", [](json& d) { d["teeth"][0]["mesial"]["modelID"] = "0A1B2C3D-4E5F-4061-8273-94A5B6C7D8E"; }},
        {"UUID without hyphens", [](json& d) { d["teeth"][0]["mesial"]["modelID"] = "0A1B2C3D4E5F4061827394A5B6C7D8E9"; }},
        {"jaw unknown", [](json& d) { d["upperArch"]["jaw"] = "both"; }},
        {"no spacePath", [](json& d) { d["upperArch"].erase("spacePath"); }},
        {"complete flag a number", [](json& d) { d["upperArch"]["isSpacePathComplete"] = 1; }},
        {"arch landmark not an object", [](json& d) { d["upperArch"]["leftCanine"] = json::array(); }},
        {"teeth an object", [](json& d) { d["teeth"] = json::object(); }},
    };
    // The unedited document has to decode first, or every refusal below could pass for a reason
    // unrelated to its edit.
    ASSERT_TRUE(OrthodonticModelAnalysis::fromJson(validDocument()));
    for (const auto& c : cases) {
        // A new copy for each case keeps one edit from hiding the effect of the next.
        json document = validDocument();
        c.change(document);
        EXPECT_FALSE(OrthodonticModelAnalysis::fromJson(document)) << c.what;
    }
}

TEST(OrthodonticAnalysisFile, AcceptsTheAllowedForms)
{
    json document = validDocument();
    // An explicit null in an optional field reads the same as a missing key, while a value of the
    // wrong type, such as reviewedAt = 0, refuses the document.
    document["reviewedAt"] = nullptr;
    document["lowerArch"] = nullptr;
    // An older protocol number and another unit are kept as read, with no conversion of the
    // coordinates.
    document["protocolVersion"] = 1;
    document["unit"] = "inch";
    document["comment"] = "unknown keys are ignored";
    document["teeth"][0]["mesial"]["modelID"] = "0a1b2c3d-4e5f-4061-8273-94a5b6c7d8e9";
    document["teeth"][0]["mesial"]["x"] = 7; // an integer number is a coordinate too
    const auto read = OrthodonticModelAnalysis::fromJson(document);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->protocolVersion, 1);
    EXPECT_EQ(read->unit, "inch");
    EXPECT_FALSE(read->reviewedAt);
    EXPECT_FALSE(read->lowerArch);
    // The size is asserted before indexing, since an out-of-range index would be undefined
    // behaviour rather than a failed test.
    ASSERT_EQ(read->teeth.size(), 2u);
    EXPECT_EQ(read->teeth[0].mesial->modelID, *core::Uuid::parse(modelText));
    EXPECT_EQ(read->teeth[0].mesial->x, 7.0f);
    EXPECT_FALSE(read->teeth[0].distal);
    EXPECT_EQ(read->teeth[1].state, OrthodonticToothState::excluded);
    // Only leftCanine counts as placed. The two spacePath points are not included.
    EXPECT_EQ(read->upperArch->placedLandmarkCount(), 1);
}

TEST(OrthodonticAnalysisFile, WritesSortedKeysUpperCaseIdsWholeSecondsAndExactFloats)
{
    // This instant is 2026-01-02T03:04:05.750Z. The text must drop the 750 ms, and the record read
    // back must still equal this one.
    auto a = OrthodonticModelAnalysis::fresh(core::SystemTime(std::chrono::milliseconds(1767323045750)));
    a.reviewedAt = a.updatedAt;
    // Values with no short decimal form must still come back to the same bits.
    const OrthodonticLandmark point{*core::Uuid::parse("0a1b2c3d-4e5f-4061-8273-94a5b6c7d8e9"), 0.1f,
                                    std::nextafter(1.0f, 2.0f), -std::numeric_limits<float>::denorm_min()};
    // The same point is used for teeth, path and arch, so its awkward floats pass through each
    // place a landmark is written.
    a.teeth = {{21, OrthodonticToothState::measuring, point, point}};
    a.lowerArch = OrthodonticArchMeasurement{OrthodonticJaw::lower, {point}, false, point, {}, {}, {}, {}};
    const auto encoded = a.toJson();
    ASSERT_TRUE(encoded);
    const std::string text = encoded->dump(2);
    const json written = json::parse(text);
    // nlohmann::json keeps object members ordered by key, so this collects the names in sorted
    // order. The list also shows that the unset upperArch is left out instead of being written as
    // null.
    std::vector<std::string> keys;
    for (auto it = written.begin(); it != written.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"createdAt", "lowerArch", "protocolVersion", "reviewedAt", "teeth",
                                              "unit", "updatedAt"}));
    EXPECT_EQ((*encoded)["createdAt"], "2026-01-02T03:04:05Z");
    EXPECT_NE(text.find("0A1B2C3D-4E5F-4061-8273-94A5B6C7D8E9"), std::string::npos);
    // Decoding starts from the dumped text, not from the json value in memory, so the decimal
    // formatting of the floats is tested too.
    const auto back = OrthodonticModelAnalysis::fromJson(json::parse(text));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, a);
    // Comparing bits is stricter than ==, which treats -0.0 and 0.0 as equal. The value here is
    // the smallest negative denormal, one step away from zero.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(back->teeth[0].mesial->z), std::bit_cast<std::uint32_t>(point.z));
}

TEST(OrthodonticAnalysisFile, ANonFiniteCoordinateCannotBeWritten)
{
    auto a = OrthodonticModelAnalysis::fresh(core::SystemTime{});
    a.upperArch = OrthodonticArchMeasurement{};
    // JSON has no infinity, and nlohmann::json would dump one as null, so the whole encoding has
    // to fail. The bad value sits in the path, which shows that path points are checked as well.
    a.upperArch->spacePath = {{core::Uuid(), 0, std::numeric_limits<float>::infinity(), 0}};
    EXPECT_FALSE(a.toJson());
}

TEST(OrthodonticAnalysisRecord, QueriesReadTheFirstEntryAndTheStoredArch)
{
    OrthodonticModelAnalysis a = OrthodonticModelAnalysis::fresh(core::SystemTime{});
    const OrthodonticLandmark p{core::Uuid(), 1, 2, 3};
    // Tooth 11 appears twice with different states, so the state returned tells which entry a
    // query used.
    a.teeth = {{11, OrthodonticToothState::missing, p, p}, {11, OrthodonticToothState::measuring, p, std::nullopt}};
    EXPECT_EQ(a.measurement(11).state, OrthodonticToothState::missing);
    EXPECT_FALSE(a.measurement(11).isComplete()) << "a missing tooth is never complete";
    EXPECT_TRUE(a.hasMesialPoint(11));
    // A tooth with no entry gives a blank one with the requested number and the measuring state,
    // not an error.
    EXPECT_EQ(a.measurement(36), (OrthodonticToothMeasurement{36, OrthodonticToothState::measuring, {}, {}}));
    EXPECT_FALSE(a.hasMesialPoint(36));
    EXPECT_EQ(a.arch(OrthodonticJaw::lower).jaw, OrthodonticJaw::lower);
    EXPECT_EQ(a.arch(OrthodonticJaw::lower).placedLandmarkCount(), 0);
    // arch() answers for an unset jaw with an empty arch, which has to be stored in lowerArch
    // before a landmark can be set on it. The count then goes from 0 to 1.
    a.lowerArch = a.arch(OrthodonticJaw::lower);
    a.lowerArch->setLandmark(p, OrthodonticArchLandmarkKind::incisorMidpoint);
    EXPECT_EQ(a.lowerArch->incisorMidpoint, p);
    EXPECT_EQ(a.arch(OrthodonticJaw::lower).placedLandmarkCount(), 1);
}

} // namespace
} // namespace quor::scans
