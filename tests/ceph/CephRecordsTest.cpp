// SPDX-License-Identifier: LicenseRef-Quor
#include "ceph/CephSourceRecord.h"
#include "ceph/CephTracingRecords.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace quor::ceph {
namespace {

// Compares the ceph records with literal strings, JSON objects and their own re-decoded copies, so
// a change to the stored form shows up here. The source-record test checks encoding, decoding,
// refusals and the values derived from a record. The tracing-record tests cover the mappings
// between enums and strings, then take one valid encoded template and damage fresh copies of it.
// The tests share no state, so they can run in any order.
TEST(CephSourceRecordTest, JsonFormAndDerivedValues)
{
    EXPECT_EQ(CephSourceRecord::cbct().encode(), R"({"kind":"cbct","sourceID":"cbct"})");
    // Member order does not matter and the unknown member x is ignored, so extra members do not
    // make a record unreadable.
    EXPECT_EQ(CephSourceRecord::decode(R"({"sourceID":"cbct","x":1,"kind":"cbct"})"), CephSourceRecord::cbct());
    const CephSourceRecord imported{CephSourceKind::imported, "B", "ceph.dcm", 2400, 3000, 0.1, 0.12, "note"};
    EXPECT_EQ(CephSourceRecord::decode(imported.encode()), imported);
    // Comparing the whole string pins the member order too: reordering the output fails here even
    // though decoding would still work.
    EXPECT_EQ(imported.encode(), R"({"kind":"imported","sourceID":"B","originalName":"ceph.dcm","pixelWidth":2400,)"
                                 R"("pixelHeight":3000,"pixelMMX":0.1,"pixelMMY":0.12,"scaleNote":"note"})");
    // The inputs cover an unknown kind, a missing or numeric sourceID, a width given as text, a
    // non-object, cut-off JSON and empty text. Decoding has to return an empty result, since an
    // exception would also fail the test.
    for (const char* bad : {R"({"kind":"other","sourceID":"a"})", R"({"kind":"cbct"})", R"({"kind":"cbct","sourceID":1})",
                            R"({"kind":"imported","sourceID":"a","pixelWidth":"10"})", "[]", "{", ""})
        EXPECT_FALSE(CephSourceRecord::decode(bad)) << bad;

    // An imported source joins key and sourceID, so "K" and "B" give "K__trg__B"; a cbct source
    // returns the key unchanged.
    EXPECT_EQ(imported.markupKey("K"), "K__trg__B");
    EXPECT_EQ(CephSourceRecord::cbct().markupKey("1.2.3"), "1.2.3");
    EXPECT_EQ(imported.pixelSizeMM(), (std::pair{0.1, 0.12}));
    EXPECT_TRUE(imported.hasNonSquarePixels());
    // pixelMMX stays at 0.1 throughout, so one absent, zero, negative or infinite side is enough
    // to lose the whole size. The pixels then do not count as non-square either, although 0.1 and
    // 0.0 differ.
    for (const std::optional<double> y : {std::optional<double>{}, std::optional<double>{0.0}, std::optional<double>{-1.0},
                                          std::optional<double>{std::numeric_limits<double>::infinity()}}) {
        CephSourceRecord r = imported;
        r.pixelMMY = y;
        EXPECT_FALSE(r.pixelSizeMM());
        EXPECT_FALSE(r.hasNonSquarePixels());
    }
}

TEST(CephTracingRecordsTest, PlacementModeToothAndMethodNames)
{
    EXPECT_EQ(placementModeFromSetting("pickEach"), OrtoCephPlacementMode::pickEach);
    // Matching is case-sensitive, and an unrecognised or absent setting falls back to sequential
    // instead of failing.
    EXPECT_EQ(placementModeFromSetting("PickEach"), OrtoCephPlacementMode::sequential);
    EXPECT_EQ(placementModeFromSetting(std::nullopt), OrtoCephPlacementMode::sequential);
    EXPECT_EQ(placementModeLabel(OrtoCephPlacementMode::pickEach), "По одной");

    using OrtoCephToothContours::Tooth;
    EXPECT_EQ(OrtoCephToothContours::toothFromRawValue("U6"), Tooth::upperMolar);
    EXPECT_EQ(OrtoCephToothContours::toothRawValue(Tooth::lowerIncisor), "L1");
    EXPECT_FALSE(OrtoCephToothContours::toothFromRawValue("u1"));

    ASSERT_EQ(allOrtoCephMethods().size(), 11u);
    // If two methods shared a raw value, one of them would come back as the other and fail here.
    for (const OrtoCephMethod method : allOrtoCephMethods())
        EXPECT_EQ(methodFromRawValue(methodRawValue(method)), method);
    EXPECT_FALSE(methodFromRawValue("Steiner"));
    EXPECT_EQ(methodTitle(OrtoCephMethod::bjork), "Björk–Jarabak");
    EXPECT_EQ(methodShortTitle(OrtoCephMethod::softTissue), "Ткани");
}

TEST(CephTracingRecordsTest, TemplateJsonRoundTripAndRefusals)
{
    // The first row has a norm and no note, the second a note and no norm, so both optional
    // members are seen present and absent.
    const OrtoCephTemplate templ{*core::Uuid::parse("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d"),
                                 "Мой анализ",
                                 {"S", "N", "Zz"},
                                 {{"Steiner", "SNA", 82.0, 3.5, std::nullopt, false},
                                  {"Wits", "Wits", std::nullopt, 2.0, "Ж 0 · М −1", true}}};
    const auto json = encodeOrtoCephTemplate(templ);
    ASSERT_TRUE(json);
    // The id was parsed from lower case but is written in upper case.
    EXPECT_EQ((*json)["id"], "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D");
    EXPECT_FALSE((*json)["rows"][1].contains("norm"));
    EXPECT_FALSE((*json)["rows"][0].contains("normNote"));
    EXPECT_EQ(decodeOrtoCephTemplate(*json), templ);

    // JSON has no number for infinity, so one such norm makes the whole template unencodable.
    OrtoCephTemplate infinite = templ;
    infinite.rows[0].norm = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(encodeOrtoCephTemplate(infinite));

    for (const char* key : {"id", "title", "pointIDs", "rows"}) {
        // A fresh copy per pass means that a refusal is due to the one erased key.
        nlohmann::json broken = *json;
        broken.erase(key);
        EXPECT_FALSE(decodeOrtoCephTemplate(broken)) << key;
    }
    nlohmann::json badID = *json;
    badID["id"] = "not-a-uuid";
    EXPECT_FALSE(decodeOrtoCephTemplate(badID));
    nlohmann::json badRow = *json;
    // Unlike norm and normNote, usesSexNorm is required, and one bad row refuses the whole
    // template.
    badRow["rows"][0].erase("usesSexNorm");
    EXPECT_FALSE(decodeOrtoCephTemplate(badRow));
    nlohmann::json badNorm = *json;
    // An optional member of the wrong type is an error; it is not treated as absent.
    badNorm["rows"][0]["norm"] = "82";
    EXPECT_FALSE(decodeOrtoCephTemplate(badNorm));
    EXPECT_FALSE(decodeOrtoCephTemplate("template"));
}

} // namespace
} // namespace quor::ceph
