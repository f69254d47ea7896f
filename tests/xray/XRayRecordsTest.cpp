// SPDX-License-Identifier: LicenseRef-Quor
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "xray/XRayLibraryFormat.h"
#include "xray/XRayRecordCodec.h"
#include "xray/XRayRecords.h"

namespace quor::xray {
namespace {

// Checks how library records are stored: the JSON form of entries and patients, the names of
// folders and files, and the small text rules for teeth, patient names and filters. Most codec
// tests start from one fully populated entry, encode it, change a single thing in the JSON and
// decode it again, so a refusal can be traced to that change. The record readers add a second
// check on top of decoding, comparing the id inside the record with the folder name. Both ids here
// are in upper case because that is the form written to JSON and expected of folders.
constexpr const char* kCardIdText = "6F1C2B3A-4D5E-4F60-8172-93A4B5C6D7E8";
constexpr const char* kImageIdText = "0A1B2C3D-4E5F-4061-8273-94A5B6C7D8E9";

// The parse result is dereferenced unchecked, so the text must be a valid UUID.
core::Uuid uuid(const char* text)
{
    return *core::Uuid::parse(text);
}

XRayLibraryEntry fullEntry()
{
    XRayLibraryEntry entry;
    entry.id = uuid(kImageIdText);
    entry.title = "Снимок 1";
    // An eighth of a second is exact in binary, so the fraction can be compared for equality after
    // a round trip.
    entry.date = XRayDate{725760000.125};
    entry.source = XRayLibraryEntry::Source::dicom;
    // These values are matched to the fields by position, so reordering the struct's members would
    // shift them. The filter is set so that its key appears in the JSON.
    entry.adjustments = {0.1, 1.3, 0.8, 0.4, XRayDisplayFilter::falseColor, true, 3, true};
    // The ruler has to stay first: the broken-record cases edit the first mark and expect a ruler
    // shape in it. The quotes in the caption exercise JSON escaping.
    entry.markup.marks = {
        {XRayRuler{{0.1, 0.2}, {0.3, 0.4}}},        {XRayRectangle{{0.0, 0.0}, {1.0, 1.0}}},
        {XRayEllipse{{0.25, 0.5}, {0.75, 0.125}}},  {XRayFreehand{{{0.1, 0.1}, {0.2, 0.3}, {0.4, 0.9}}}},
        {XRayCaption{{0.5, 0.5}, "кариес \"16\""}},
    };
    entry.markup.calibratedPixelSize = XRayPixelSize{0.05, 0.0625};
    entry.notes = {{16, 17}, "Контроль"};
    return entry;
}

// Parsing and dumping through nlohmann::json sorts the keys by name, so the text handed to the
// decoder no longer has the encoder's key order. Before any change it is still a valid entry.
std::string entryJsonWith(const std::function<void(nlohmann::json&)>& change)
{
    auto json = nlohmann::json::parse(encodeEntry(fullEntry()));
    change(json);
    return json.dump();
}

TEST(XRayRecordCodec, RecordsRoundTripCompactInWrittenOrder)
{
    const XRayLibraryEntry entry = fullEntry();
    const std::string text = encodeEntry(entry);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    // The search covers values as well as punctuation, so a colon followed by a space in one of
    // the entry's texts would fail it too.
    EXPECT_EQ(text.find(": "), std::string::npos);
    // The id leads, although sorted keys would put adjustments first; the encoder therefore has to
    // keep its own order.
    EXPECT_TRUE(text.starts_with(std::string(R"({"id":")") + kImageIdText + R"(","title":)")) << text;
    // A shape is an object with one key naming its kind, its values sit under numbered keys, and a
    // point is an array of two numbers.
    EXPECT_NE(text.find(R"({"shape":{"ruler":{"_0":[0.1,0.2],"_1":[0.3,0.4]}}})"), std::string::npos) << text;
    EXPECT_EQ(decodeEntry(text), entry);

    // The spaces around the name must survive, as must an empty chart number and a negative,
    // fractional date.
    XRayPatient patient{uuid(kCardIdText), "  Иванов Пётр ", "", XRayDate{-31536000.5}, true};
    EXPECT_EQ(decodePatient(encodePatient(patient)), patient);
}

TEST(XRayRecordCodec, PatientWithoutOptionalsHasExactlyThreeKeys)
{
    // Unset optionals are left out instead of being written as null. The chart number is written
    // even when empty, because a patient without that key does not decode.
    const auto json = nlohmann::json::parse(encodePatient({uuid(kCardIdText), "Иванов", "", {}, {}}));
    std::vector<std::string> keys;
    for (const auto& item : json.items())
        keys.push_back(item.key());
    std::ranges::sort(keys);
    EXPECT_EQ(keys, (std::vector<std::string>{"chartNumber", "id", "name"}));
    EXPECT_EQ(json["id"], kCardIdText);
}

TEST(XRayRecordCodec, ReadersAcceptAnyKeyOrderAndLowerCaseIds)
{
    const auto patient = decodePatient(R"({"chartNumber":"12","name":"А","id":"6f1c2b3a-4d5e-4f60-8172-93a4b5c6d7e8",
                                          "birthDate":725760000})");
    ASSERT_TRUE(patient);
    EXPECT_EQ(patient->id, uuid(kCardIdText));
    EXPECT_EQ(patient->birthDate, XRayDate{725760000});
    EXPECT_FALSE(patient->archived);
}

TEST(XRayRecordCodec, BrokenRecordsDoNotDecode)
{
    struct Case {
        const char* what;
        std::function<void(nlohmann::json&)> change;
        const char* message; // nullptr: any decoder message
    };
    // Each case damages one part of a valid entry. Only the wrong number of shape keys has its
    // message pinned.
    const std::vector<Case> cases = {
        {"filter outside the list", [](auto& j) { j["adjustments"]["filter"] = "sepia"; }, nullptr},
        {"missing gamma", [](auto& j) { j["adjustments"].erase("gamma"); }, nullptr},
        {"fractional quarter turns", [](auto& j) { j["adjustments"]["quarterTurns"] = 1.5; }, nullptr},
        {"unknown source", [](auto& j) { j["source"] = "bmp"; }, nullptr},
        {"missing notes text", [](auto& j) { j["notes"].erase("text"); }, nullptr},
        {"shape with two keys",
         [](auto& j) { j["markup"]["marks"][0]["shape"]["ellipse"] = j["markup"]["marks"][0]["shape"]["ruler"]; },
         "Invalid number of keys found, expected one."},
        {"shape with no key", [](auto& j) { j["markup"]["marks"][0]["shape"] = nlohmann::json::object(); },
         "Invalid number of keys found, expected one."},
        {"unknown shape",
         [](auto& j) {
             // There is exactly one key here, so the key count passes and the refusal has to come
             // from the unknown name.
             j["markup"]["marks"][0]["shape"] = {{"arrow", {{"_0", {0, 0}}}}};
         },
         nullptr},
        {"point of three numbers",
         [](auto& j) {
             j["markup"]["marks"][0]["shape"]["ruler"]["_0"] = {1, 2, 3};
         },
         nullptr},
        {"text as id", [](auto& j) { j["id"] = "not-a-uuid"; }, nullptr},
        {"date as text", [](auto& j) { j["date"] = "2024-01-01"; }, nullptr},
    };
    for (const auto& c : cases) {
        const auto decoded = decodeEntry(entryJsonWith(c.change));
        // This must be an ASSERT, because the lines below read the error, which exists only when
        // decoding failed.
        ASSERT_FALSE(decoded) << c.what;
        EXPECT_FALSE(decoded.error().message.empty()) << c.what;
        if (c.message) {
            EXPECT_EQ(decoded.error().message, c.message) << c.what;
        }
    }
    EXPECT_FALSE(decodePatient(R"({"id":")" + std::string(kCardIdText) + R"(","name":"А"})")) << "no chartNumber";
    EXPECT_FALSE(decodePatient("[1,2]"));
    EXPECT_FALSE(decodePatient("{\"id\":"));
    // 1e999 is valid JSON syntax but lies beyond the largest double, about 1.8e308.
    EXPECT_FALSE(decodePatient(R"({"id":")" + std::string(kCardIdText) +
                               R"(","name":"А","chartNumber":"",)"
                               R"("birthDate":1e999})"))
        << "non-finite date";
}

TEST(XRayRecordCodec, LegacyDetailFilterReadsAsNoFilterAndIsDroppedOnRewrite)
{
    // Unlike "sepia", which makes the whole entry unreadable, this old value is accepted and
    // becomes no filter, so entries that carry it still open.
    const auto decoded = decodeEntry(entryJsonWith([](auto& j) { j["adjustments"]["filter"] = "detail"; }));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->adjustments.filter, std::nullopt);
    EXPECT_FALSE(nlohmann::json::parse(encodeEntry(*decoded))["adjustments"].contains("filter"));
}

TEST(XRayLibraryFormat, RecordIdMustEqualTheFolderNameExactly)
{
    const std::string lowerIdJson = R"({"id":"6f1c2b3a-4d5e-4f60-8172-93a4b5c6d7e8","name":"А","chartNumber":""})";
    // The id is parsed and compared in its upper-case form, so its case inside the JSON does not
    // matter, while the folder name must match character for character.
    EXPECT_TRUE(readPatientRecord(lowerIdJson, kCardIdText));
    const auto lowerFolder = readPatientRecord(lowerIdJson, "6f1c2b3a-4d5e-4f60-8172-93a4b5c6d7e8");
    ASSERT_FALSE(lowerFolder);
    EXPECT_EQ(lowerFolder.error().message(), "Не удалось прочитать индекс библиотеки.");
    // The record itself is valid; it is refused only because it lies under another id.
    EXPECT_FALSE(readEntryRecord(encodeEntry(fullEntry()), kCardIdText));
    EXPECT_TRUE(readEntryRecord(encodeEntry(fullEntry()), kImageIdText));
    const auto undecodable = readEntryRecord("{}", kImageIdText);
    ASSERT_FALSE(undecodable);
    EXPECT_EQ(undecodable.error().failure, XRayLibraryFailure::invalidArchive);
    // When decoding fails, the decoder's own message is passed on, whereas an id mismatch gives
    // the general index message.
    EXPECT_EQ(undecodable.error().message(), "Key \"id\" not found.");
}

TEST(XRayLibraryFormat, FolderNamesMarkersAndExportNames)
{
    // The check looks at the form of the name alone. The prefixed names belong to staging and
    // removal folders, which must not be counted as records.
    const std::vector<std::pair<std::string, bool>> folders = {
        {kCardIdText, true},
        {"6f1c2b3a-4d5e-4f60-8172-93a4b5c6d7e8", true}, // counted, then refused by the id check
        {std::string(".pending-") + kCardIdText, false},
        {std::string(".removed-") + kCardIdText, false},
        {"images", false},
        {"", false},
    };
    for (const auto& [name, expected] : folders)
        EXPECT_EQ(isRecordFolderName(name), expected) << name;

    const auto bytes = [](std::string_view text) { return std::vector<std::uint8_t>(text.begin(), text.end()); };
    EXPECT_EQ(backupMarkerText.size(), 19u);
    // The marker is compared byte for byte, so a trailing newline, a byte order mark or a missing
    // version number each make it fail.
    EXPECT_TRUE(isBackupMarker(bytes("Quor XRay Library 1")));
    EXPECT_FALSE(isBackupMarker(bytes("Quor XRay Library 1\n")));
    EXPECT_FALSE(isBackupMarker(bytes("\xEF\xBB\xBFQuor XRay Library 1")));
    EXPECT_FALSE(isBackupMarker(bytes("Quor XRay Library")));

    const core::Uuid staging = uuid(kCardIdText);
    // Backup and export folders carry only the first eight digits of the id; the staging and
    // removal names below carry all of it.
    EXPECT_EQ(backupFolderName(staging), "Quor-XRay-Backup-6F1C2B3A");
    EXPECT_EQ(exportFolderName(staging), "Quor-XRay-6F1C2B3A");
    EXPECT_EQ(stagingFolderName(staging), std::string(".pending-") + kCardIdText);
    EXPECT_EQ(removalFolderName(staging), std::string(".removed-") + kCardIdText);
    EXPECT_EQ(exportStagingFolderName(staging), std::string(".quor-") + kCardIdText);
    // Numbers are padded with zeros to three digits, so files sort by name in numeric order up to
    // 999.
    EXPECT_EQ(exportFileName(10, "png"), "010.png");
    EXPECT_EQ(exportFileName(1, "dcm"), "001.dcm");
    EXPECT_EQ(sourceFileName(XRayLibraryEntry::Source::pexamor), "source.u16");
    EXPECT_EQ(sourceFileName(XRayLibraryEntry::Source::jpeg), "source.jpeg");
}

TEST(XRayImageNotes, ParseTeeth)
{
    using Teeth = std::optional<std::vector<int>>;
    // Commas, semicolons and whitespace, including U+2028, separate the numbers; the result is
    // sorted and free of duplicates, so "17;16 16" gives 16, 17. Blank input is a valid empty
    // list, while one bad item refuses the whole text. "016" is refused although its value would
    // be 16.
    const std::vector<std::pair<std::string, Teeth>> cases = {
        {"16, 17", std::vector{16, 17}},
        {"17;16 16", std::vector{16, 17}},
        {"48\n11\u2028 55,85", std::vector{11, 48, 55, 85}},
        {"", std::vector<int>{}},
        {" ,; \n", std::vector<int>{}},
        {"8", std::nullopt},
        {"016", std::nullopt},
        {"19", std::nullopt},
        {"59", std::nullopt},
        {"90", std::nullopt},
        {"10", std::nullopt},
        {"1a", std::nullopt},
        {"16-17", std::nullopt},
        {"١٦", std::nullopt}, // digits of another script
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(XRayImageNotes::parseTeeth(text), expected) << text;
}

TEST(XRayPatient, NameMustNotBeBlank)
{
    // Spaces around a name do not prevent saving; at least one character must be something other
    // than whitespace.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"   ", false}, {"", false}, {"\n\t\u2028 ", false}, {"  Иванов  ", true}, {"A", true}};
    for (const auto& [name, savable] : cases)
        EXPECT_EQ(isSavableName(name), savable) << name;
}

TEST(XRayDisplayFilter, RawValuesAndTitles)
{
    const std::vector<std::pair<XRayDisplayFilter, std::string_view>> cases = {
        {XRayDisplayFilter::contrast, "contrast"},     {XRayDisplayFilter::denoise, "denoise"},
        {XRayDisplayFilter::smooth, "smooth"},         {XRayDisplayFilter::relief, "relief"},
        {XRayDisplayFilter::falseColor, "falseColor"}, {XRayDisplayFilter::legacyDetail, "detail"}};
    // The old filter still maps both ways here; turning it into no filter is the entry decoder's
    // work.
    for (const auto& [filter, raw] : cases) {
        EXPECT_EQ(rawValue(filter), raw);
        EXPECT_EQ(displayFilterFromRawValue(raw), filter);
    }
    EXPECT_EQ(displayFilterFromRawValue("legacyDetail"), std::nullopt);
    EXPECT_EQ(displayFilterFromRawValue("Contrast"), std::nullopt);
    EXPECT_EQ(displayFilterTitle(XRayDisplayFilter::legacyDetail), "Без фильтра");
    EXPECT_EQ(displayFilterTitle(XRayDisplayFilter::falseColor), "Псевдоцвет");
}

} // namespace
} // namespace quor::xray
