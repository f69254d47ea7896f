// SPDX-License-Identifier: LicenseRef-Quor
#include "teeth/SeriesFindings.h"

#include "planning/PersistenceNotices.h"
#include "support/TempDir.h"
#include "teeth/ToothNotesDocument.h"
#include "teeth/ToothSection.h"

#include <gtest/gtest.h>

#include <limits>

namespace quor::teeth {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Checks the way of a series' tooth numbering to disk and back: the key that names its files, the
// JSON encoding and decoding, and the store that saves, loads, backs up and removes those files.
// The store tests share a fresh folder, a notice queue and a clock moved by hand, so stored bytes,
// times and messages can be compared exactly. Failures are judged by the return value, by the
// files left behind and often by the notices; the tests do not empty the queue, so its back is the
// newest message.
constexpr char kUnreadable[] = "Не удалось прочитать сохранённую нумерацию зубов. Исходный файл не изменён.";
constexpr char kNoLocation[] = "Не удалось определить место для сохранения нумерации зубов.";
constexpr char kNotSaved[] = "Нумерация зубов не сохранена. Проверьте свободное место и доступ к диску.";

ToothLabel label(std::int64_t fdi, FindingSource source = FindingSource::model)
{
    ToothLabel l;
    // Only the last digit of the number enters the id, so 11 and 21 share one while 11 and 12
    // differ; tests that tell labels apart by id need different last digits.
    l.id = *core::Uuid::parse("0F1E2D3C-4B5A-4978-8796-A5B4C3D2E1F" + std::to_string(fdi % 10));
    l.fdi = fdi;
    l.centroidMM = {10.5, 20.25, 30.125};
    l.bboxVoxel = {1, 2, 3, 40, 50, 60};
    l.source = source;
    l.confidence = 0.8;
    return l;
}

json labelObject()
{
    return json::parse(R"({"id":"0f1e2d3c-4b5a-4978-8796-a5b4c3d2e1f1","fdi":11,"centroidMM":[1,2],
        "bboxVoxel":{"minX":0,"minY":0,"minZ":0,"maxX":1,"maxY":1,"maxZ":1},"source":"user","confidence":1})");
}

TEST(SeriesKey, NamesFilesWithoutCollisions)
{
    EXPECT_EQ(seriesKey("1.2.840.10008.5"), "1.2.840.10008.5");
    // An empty or 400-character UID gives no key, so a caller must handle having no file name.
    EXPECT_FALSE(seriesKey(""));
    EXPECT_FALSE(seriesKey(std::string(400, '1')));
    // Separators never reach the file system, and no two UIDs share a key.
    const std::vector<std::string> uids = {"/", "1.2/3\\4:5", "1.2_3_4_5", "1.2:3/4\\5", "a\nb", "a_b"};
    // Replacing separators by underscores alone would turn the second, third and fourth UID into
    // 1.2_3_4_5; the set has six entries only if the keys stay distinct.
    std::set<std::string> keys;
    for (const std::string& uid : uids) {
        const auto key = seriesKey(uid);
        ASSERT_TRUE(key) << uid;
        EXPECT_EQ(key->find_first_of("/\\:\n"), std::string::npos) << uid;
        keys.insert(*key);
    }
    EXPECT_EQ(keys.size(), uids.size());
}

TEST(FindingsJson, WritesSortedKeysDatesAsNumbersAndEditedAtOnlyWhenSet)
{
    ToothLabel edited = label(21, FindingSource::user);
    edited.editedAt = 1234.5;
    const SeriesFindings findings{"1.2.3", 800000000.25, {label(11), edited}};
    const auto object = encodeFindings(findings);
    ASSERT_TRUE(object);
    const std::string text = object->dump(2);
    const std::vector<std::string> order = {"savedAt", "seriesUID", "toothLabels", "bboxVoxel", "maxX", "maxY",
                                            "maxZ", "minX", "minY", "minZ", "centroidMM", "confidence", "fdi",
                                            "id", "source"};
    std::size_t at = 0;
    for (const std::string& key : order) {
        // Each search starts at the previous hit, so the keys must be found going forward: first
        // the record's own, then those of a label with its box inside.
        const auto found = text.find('"' + key + '"', at);
        ASSERT_NE(found, std::string::npos) << key << " out of order in " << text;
        at = found;
    }
    EXPECT_EQ((*object)["savedAt"], 800000000.25);
    EXPECT_FALSE((*object)["toothLabels"][0].contains("editedAt"));
    EXPECT_EQ((*object)["toothLabels"][1]["editedAt"], 1234.5);
    EXPECT_EQ((*object)["toothLabels"][0]["id"], "0F1E2D3C-4B5A-4978-8796-A5B4C3D2E1F1");
    EXPECT_EQ((*object)["toothLabels"][1]["source"], "user");
    // The second argument stands in for a missing savedAt; the file has one, so 0.0 must not show
    // up here.
    EXPECT_EQ(decodeFindings(*object, 0.0), findings);
}

TEST(FindingsJson, OptionalKeysDefaultAndEveryFaultFailsTheWholeFile)
{
    const auto onlyUID = decodeFindings(json{{"seriesUID", "1.2"}}, 42.0);
    ASSERT_TRUE(onlyUID);
    EXPECT_EQ(*onlyUID, (SeriesFindings{"1.2", 42.0, {}}));
    EXPECT_TRUE(decodeFindings(json{{"seriesUID", "1.2"}, {"savedAt", nullptr}, {"toothLabels", nullptr}}, 1.0));

    json withNullDate = labelObject();
    withNullDate["editedAt"] = nullptr;
    withNullDate["unknown"] = "ignored";
    const auto decoded = decodeLabel(withNullDate);
    ASSERT_TRUE(decoded);
    EXPECT_FALSE(decoded->editedAt);
    EXPECT_EQ(decoded->id.toString(), "0F1E2D3C-4B5A-4978-8796-A5B4C3D2E1F1");
    EXPECT_EQ(decoded->centroidMM, (std::vector<double>{1, 2}));

    // Each entry spoils one thing in a label that is otherwise valid. The largest uint64 value is
    // a whole number but does not fit the signed 64-bit fdi, so it must fail instead of wrapping
    // to -1.
    const std::vector<std::pair<const char*, std::function<void(json&)>>> faults = {
        {"unknown source", [](json& l) { l["source"] = "manual"; }},
        {"id no UUID", [](json& l) { l["id"] = "0F1E2D3C"; }},
        {"fdi missing", [](json& l) { l.erase("fdi"); }},
        {"fdi as text", [](json& l) { l["fdi"] = "11"; }},
        {"fdi fractional", [](json& l) { l["fdi"] = 11.5; }},
        {"fdi beyond 64 bits", [](json& l) { l["fdi"] = std::numeric_limits<std::uint64_t>::max(); }},
        {"box key missing", [](json& l) { l["bboxVoxel"].erase("maxZ"); }},
        {"centroid holds text", [](json& l) { l["centroidMM"] = json::array({1, "2"}); }},
        {"confidence missing", [](json& l) { l.erase("confidence"); }},
        {"editedAt as text", [](json& l) { l["editedAt"] = "2024-01-01"; }},
    };
    for (const auto& [name, spoil] : faults) {
        json bad = labelObject();
        spoil(bad);
        // A good label stands before the spoiled one, so the decoder may not keep the good part
        // and skip the rest.
        const json file = {{"seriesUID", "1.2"}, {"toothLabels", json::array({labelObject(), bad})}};
        EXPECT_FALSE(decodeFindings(file, 0.0)) << name;
    }
    EXPECT_FALSE(decodeFindings(json{{"toothLabels", json::array()}}, 0.0));
    EXPECT_FALSE(decodeFindings(json{{"seriesUID", "1.2"}, {"savedAt", "now"}}, 0.0));
}

/// A store over a fresh folder with its own notice queue and a clock the test sets.
class FindingsStoreTest : public ::testing::Test {
protected:
    FindingsStoreTest() : store(dir / "findings", notices)
    {
        // The clock reads now at each call, so a test moves time by changing the member. It is
        // declared after store, but is initialised before this body runs.
        store.setClock([this] { return now; });
    }

    fs::path file(const std::string& name) const { return dir / "findings" / name; }

    // The order of these members matters: store is built from dir and notices, and being destroyed
    // before them it does not outlive its folder or its queue.
    quor::test::TempDir dir;
    planning::PersistenceNotices notices;
    FindingsStore store;
    // The expected savedAt of 1000 is this time less 978307200 seconds, the offset between the
    // clock's epoch and that of the stored dates.
    std::chrono::system_clock::time_point now{std::chrono::seconds(978307200 + 1000)};
};

TEST_F(FindingsStoreTest, SavingStampsTheTimeKeepsEverySourceAndBacksUpThePreviousSave)
{
    const SeriesFindings first{"1.2.3", 5.0, {label(11), label(12, FindingSource::heuristic)}};
    ASSERT_TRUE(store.save(first));
    EXPECT_FALSE(fs::exists(file("1.2.3.json.backup")));
    const SeriesFindings loaded = store.load("1.2.3");
    EXPECT_EQ(loaded.savedAt, 1000.0);
    EXPECT_EQ(loaded.toothLabels, first.toothLabels);
    const std::string firstBytes = quor::test::TempDir::read(file("1.2.3.json"));

    now += std::chrono::seconds(5);
    ASSERT_TRUE(store.save({"1.2.3", 0.0, {label(21, FindingSource::user)}}));
    // The backup is the previous file byte for byte, not a fresh encoding.
    EXPECT_EQ(quor::test::TempDir::read(file("1.2.3.json.backup")), firstBytes);
    EXPECT_EQ(store.load("1.2.3").savedAt, 1005.0);
    EXPECT_EQ(store.load("1.2.3").toothLabels.size(), 1u);
    EXPECT_TRUE(notices.waiting().empty());
}

TEST_F(FindingsStoreTest, AMissingFileGivesTheEmptyRecordOfTheSeriesSilently)
{
    EXPECT_EQ(store.load("7.7"), (SeriesFindings{"7.7", 1000.0, {}}));
    EXPECT_TRUE(notices.waiting().empty());
}

TEST_F(FindingsStoreTest, AnEmptyUIDOrANonFiniteNumberWritesNothingAndSaysSo)
{
    EXPECT_FALSE(store.save({"", 0.0, {label(11)}}));
    EXPECT_EQ(notices.waiting(), std::vector<std::string>{kNoLocation});

    ASSERT_TRUE(store.save({"1.2", 0.0, {label(11)}}));
    ASSERT_TRUE(store.save({"1.2", 0.0, {label(12)}}));
    const std::string fileBytes = quor::test::TempDir::read(file("1.2.json"));
    const std::string backupBytes = quor::test::TempDir::read(file("1.2.json.backup"));
    ToothLabel broken = label(13);
    // JSON has no NaN and nlohmann would write null in its place, so the save has to refuse before
    // it touches a file. Had the backup been rotated first, it would hold tooth 12 instead of 11.
    broken.confidence = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(store.save({"1.2", 0.0, {broken}}));
    EXPECT_EQ(notices.waiting().back(), kNotSaved);
    EXPECT_EQ(quor::test::TempDir::read(file("1.2.json")), fileBytes);
    EXPECT_EQ(quor::test::TempDir::read(file("1.2.json.backup")), backupBytes);
}

TEST_F(FindingsStoreTest, ADamagedFileIsLeftOnReadOpensTheBackupAndIsSetAsideBeforeTheNextSave)
{
    ASSERT_TRUE(store.save({"1.2", 0.0, {label(11)}}));
    ASSERT_TRUE(store.save({"1.2", 0.0, {label(12)}})); // the backup now holds tooth 11
    const std::string goodBackup = quor::test::TempDir::read(file("1.2.json.backup"));
    dir.write("findings/1.2.json", "{ damaged");

    const SeriesFindings loaded = store.load("1.2");
    ASSERT_EQ(loaded.toothLabels.size(), 1u);
    EXPECT_EQ(loaded.toothLabels[0].fdi, 11);
    EXPECT_EQ(notices.waiting(), std::vector<std::string>{kUnreadable});
    EXPECT_EQ(quor::test::TempDir::read(file("1.2.json")), "{ damaged");

    ASSERT_TRUE(store.save({"1.2", 0.0, {label(13)}}));
    // Rotating as usual would overwrite the only good copy with the damaged text, so the damaged
    // file is moved to a name of its own that ends in the clock's seconds since 1970, here
    // 978308200.
    EXPECT_EQ(quor::test::TempDir::read(file("1.2.json.backup")), goodBackup);
    EXPECT_EQ(quor::test::TempDir::read(file("1.2.json.damaged-" + std::to_string(978307200 + 1000))), "{ damaged");
    EXPECT_EQ(store.load("1.2").toothLabels[0].fdi, 13);
}

TEST_F(FindingsStoreTest, ADamagedFileWithoutAGoodBackupGivesTheEmptyRecord)
{
    // Both are valid JSON but not objects, which counts as damage too; the two bad files together
    // give one notice.
    dir.write("findings/1.2.json", "[]");
    dir.write("findings/1.2.json.backup", "null");
    EXPECT_EQ(store.load("1.2"), (SeriesFindings{"1.2", 1000.0, {}}));
    EXPECT_EQ(notices.waiting(), std::vector<std::string>{kUnreadable});
}

TEST_F(FindingsStoreTest, RemoveDeletesSectionsFindingsAndBackupAndStopsAtTheFirstFailure)
{
    EXPECT_TRUE(store.remove("1.2")); // nothing stored yet
    ASSERT_TRUE(store.save({"1.2", 0.0, {label(11)}}));
    // The second save is what creates the backup.
    ASSERT_TRUE(store.save({"1.2", 0.0, {label(11)}}));
    ASSERT_TRUE(ToothSectionStore::save({}, "1.2", dir / "findings", notices));
    ASSERT_TRUE(store.remove("1.2"));
    for (const char* name : {"1.2.json", "1.2.json.backup", "1.2.sections.bin"})
        EXPECT_FALSE(fs::exists(file(name))) << name;

    ASSERT_TRUE(store.save({"1.2", 0.0, {label(11)}}));
    ASSERT_TRUE(store.save({"1.2", 0.0, {label(11)}}));
    // A non-empty folder in the sections file's place cannot be removed.
    dir.write("findings/1.2.sections.bin/inside", "x");
    // The sections go first, so when they cannot be removed the findings and their backup stay.
    EXPECT_FALSE(store.remove("1.2"));
    EXPECT_TRUE(fs::exists(file("1.2.json")));
    EXPECT_TRUE(fs::exists(file("1.2.json.backup")));
}

TEST_F(FindingsStoreTest, AFolderThatCannotBeMadeIsToldAndSaveFindsNoPlace)
{
    // A plain file where a folder is needed makes creating the path fail, even for root.
    dir.write("blocked", "x");
    FindingsStore blocked(dir / "blocked" / "findings", notices);
    EXPECT_FALSE(blocked.folderURL());
    EXPECT_FALSE(blocked.save({"1.2", 0.0, {}}));
    EXPECT_EQ(notices.waiting().back(), kNoLocation);
    EXPECT_EQ(notices.waiting().front(),
              "Quor не может открыть папку нумерации зубов. Проверьте свободное место и доступ к диску.");
}

TEST_F(FindingsStoreTest, ALabelChangeStoresFindingsThenNotesThenTheRemainingSectionsAndStopsWhenFindingsFail)
{
    ToothLabel kept = label(11);
    ToothLabel dropped = label(12);
    dropped.centroidMM = {1, 1, 1};
    const ToothSections sections{{kept.id, ToothSection::fromPoints({{1, 2, 3}})},
                                 {dropped.id, ToothSection::fromPoints({{4, 5, 6}})}};
    auto opened = ToothNotesDocument::shared("1.2", store);
    ASSERT_TRUE(opened);
    const auto notes = *opened;
    // The replaced writer reports success without touching the disk, so the notes step cannot fail
    // here for reasons of its own.
    notes->setWriter([](const fs::path&, const std::string&) { return true; });
    notes->upsert("пломба", dropped, std::nullopt);

    ASSERT_TRUE(store.saveLabelChange({"1.2", 0.0, {kept, dropped}}, sections, notes.get()));
    // The labels lose tooth 12, but its findings cannot be written: a folder in the
    // backup's place stops the save, and with it the notes and the sections.
    dir.write("findings/1.2.json.backup/inside", "x");
    EXPECT_FALSE(store.saveLabelChange({"1.2", 0.0, {kept}}, sections, notes.get()));
    EXPECT_EQ(notices.waiting().back(), kNotSaved);
    // With the order findings, notes, sections, a failure at the first step leaves the note's link
    // and both sections as they were.
    EXPECT_EQ(notes->notes().at(0).labelID, dropped.id);
    EXPECT_EQ(ToothSectionStore::load("1.2", dir / "findings").size(), 2u);

    fs::remove_all(file("1.2.json.backup"));
    // The same call now goes through. The map still holds both sections, so the one of tooth 12
    // must be left out because its label is gone.
    ASSERT_TRUE(store.saveLabelChange({"1.2", 0.0, {kept}}, sections, notes.get()));
    EXPECT_FALSE(notes->notes().at(0).labelID); // the note lost its tooth
    const ToothSections stored = ToothSectionStore::load("1.2", dir / "findings");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_TRUE(stored.contains(kept.id));
    EXPECT_EQ(store.load("1.2").toothLabels, std::vector<ToothLabel>{kept});
}

} // namespace
} // namespace quor::teeth
