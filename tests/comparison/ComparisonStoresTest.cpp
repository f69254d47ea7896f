// SPDX-License-Identifier: LicenseRef-Quor
#include "comparison/ComparisonFileNames.h"
#include "comparison/StoredComparisonMeasurements.h"
#include "comparison/StoredSuperimposition.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace quor::comparison {
namespace {

namespace fs = std::filesystem;

// Checks that superimposition and comparison ruler records survive the trip through their JSON
// files, including damage, backup and removal. The fixture gives a test its own temporary folder
// and collects the notices a store posts, so the folder, the reloaded record and the user message
// can be checked together. Saving the same key twice turns the earlier file into the backup, and
// the damage cases depend on that order: save twice, overwrite the main file by hand, then load.
// The record builders draw random ids, so a record has to be kept in a variable to be compared
// after loading.
std::set<std::string> namesIn(const fs::path& folder)
{
    // A sorted set makes folder comparisons independent of the order in which the directory is
    // listed.
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

struct StoreFixture : ::testing::Test {
    quor::test::TempDir dir;
    planning::PersistenceNotices notices;
    std::vector<std::string> posted;
    void SetUp() override
    {
        // The sink captures this, so messages land in the vector of the fixture object that the
        // running test uses.
        notices.setSink([this](const std::string& message) { posted.push_back(message); });
    }
};

SuperimpositionSnapshot sampleState()
{
    SuperimpositionSnapshot state;
    // A 10 mm shift along x with a 90 degree turn about z has an inverse that can be worked out by
    // hand. The fit and autoScore stay unset here.
    state.transform = {{10, 0, 0}, {0, 0, 90}};
    state.pairs = {{core::Uuid::random(), {1, 2, 3}, {4, 5, 6}}};
    state.isConfirmed = true;
    return state;
}

using SuperimpositionFileTest = StoreFixture;

TEST_F(SuperimpositionFileTest, PairFileNamesKeepSeriesApart)
{
    EXPECT_EQ(pairFileName("1.2.3", "4.5"), "1.2.3__4.5.json");
    EXPECT_EQ(pairFileName("4.5", "1.2.3"), "4.5__1.2.3.json");
    // The slash is written as %2F and the underscore as %5F, so these two UIDs cannot meet in one
    // file name.
    EXPECT_NE(pairFileName("a/b", "c"), pairFileName("a_b", "c"));
    EXPECT_NE(pairFileName("a_", "_b"), pairFileName("a", "__b")); // "__" inside a UID cannot fake the split
    EXPECT_EQ(pairFileName("", "4.5"), "");
    EXPECT_EQ(pairFileName("//", "4.5"), "%2F%2F__4.5.json");
    // The split also works on a backup name, and it returns the escaped keys rather than the UIDs,
    // hence the comparison with pairFileKey.
    const auto parts = pairFileParts(pairFileName("a_b", "c:d") + ".backup");
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->first, pairFileKey("a_b"));
    EXPECT_EQ(parts->second, pairFileKey("c:d"));
    EXPECT_FALSE(pairFileParts("1.2.3.json"));
    EXPECT_EQ(seriesFileKey("1.2.840/113:5\\7"), "1.2.840%2F113%3A5%5C7");
}

TEST_F(SuperimpositionFileTest, WritesSortedKeysAndReadsBack)
{
    SuperimpositionStore store(dir.path(), notices);
    const StoredSuperimposition record = superimpositionRecord("1.2.3", "4.5", 123.5, sampleState());
    ASSERT_TRUE(store.save(record));
    const std::string text = quor::test::TempDir::read(dir / "1.2.3__4.5.json");
    EXPECT_EQ(text.find("fitRMSMM"), std::string::npos); // no fit, no fit keys
    // nlohmann::json keeps object keys sorted by default, so positions in the text show the order.
    EXPECT_LT(text.find("\"baseSeriesUID\""), text.find("\"isConfirmed\""));
    EXPECT_LT(text.find("\"pairs\""), text.find("\"rotationDeg\""));
    EXPECT_NE(text.find("\"savedAt\": 123.5"), std::string::npos);
    EXPECT_EQ(store.load("1.2.3", "4.5"), record);
    EXPECT_FALSE(store.load("4.5", "1.2.3")); // the other order is another file
    EXPECT_TRUE(posted.empty());

    SuperimpositionSnapshot fitted = sampleState();
    // The first record leaves the optional fit and score out, so they need a round trip of their
    // own.
    fitted.fit = SuperimpositionFit{0.5, 0.9, 4};
    fitted.autoScore = 0.93;
    const auto withFit = superimpositionRecord("a", "b", 1, fitted);
    ASSERT_TRUE(store.save(withFit));
    EXPECT_EQ(store.load("a", "b"), withFit);
}

TEST_F(SuperimpositionFileTest, SwappedRecordDescribesTheSameAlignment)
{
    // Swapping inverts the transform: the turn becomes -90 degrees and the shift becomes -(R^T *
    // t). Here R^T takes (10, 0, 0) to (0, -10, 0), which negated gives (0, 10, 0).
    const StoredSuperimposition swapped = swappedSuperimpositionRecord("4.5", "1.2.3", 0, sampleState());
    ASSERT_EQ(swapped.translationMM.size(), 3u);
    EXPECT_NEAR(swapped.translationMM[0], 0, 1e-9);
    EXPECT_NEAR(swapped.translationMM[1], 10, 1e-9);
    EXPECT_NEAR(swapped.rotationDeg[2], -90, 1e-9);
    // The landmarks trade sides too: the overlay point of the original pair is now the base point.
    EXPECT_EQ(swapped.pairs[0].base, (std::vector<double>{4, 5, 6}));
    EXPECT_EQ(swapped.baseSeriesUID, "4.5");

    SuperimpositionSnapshot again;
    // Only the transform is carried into the second swap. Undoing a shift of (0, 10, 0) with a -90
    // degree turn must lead back to (10, 0, 0) and 90 degrees.
    again.transform = {{swapped.translationMM[0], swapped.translationMM[1], swapped.translationMM[2]},
                       {swapped.rotationDeg[0], swapped.rotationDeg[1], swapped.rotationDeg[2]}};
    const StoredSuperimposition back = swappedSuperimpositionRecord("1.2.3", "4.5", 0, again);
    EXPECT_NEAR(back.translationMM[0], 10, 1e-9);
    EXPECT_NEAR(back.translationMM[1], 0, 1e-9);
    EXPECT_NEAR(back.rotationDeg[2], 90, 1e-9);
}

TEST_F(SuperimpositionFileTest, DamagedFileOpensTheBackup)
{
    SuperimpositionStore store(dir.path(), notices);
    const StoredSuperimposition first = superimpositionRecord("1", "2", 1, sampleState());
    ASSERT_TRUE(store.save(first));
    // The second save pushes the first record into the backup, which is why the load below must
    // return the first and not this one.
    ASSERT_TRUE(store.save(superimpositionRecord("1", "2", 2, {})));
    // This text parses as JSON but is no valid record: savedAt is a string and required keys are
    // absent. Damage therefore means more than a syntax error.
    dir.write("1__2.json", "{\"version\": 1, \"savedAt\": \"2024-01-01T00:00:00Z\"}");
    const auto loaded = store.load("1", "2");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, first);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0], "Файл совмещения повреждён. Quor открыл последнюю резервную копию; проверьте "
                         "совмещение перед продолжением.");
    bool setAside = false;
    // The damaged file is renamed, not deleted, and its suffix varies, so only the prefix is
    // compared.
    for (const std::string& name : namesIn(dir.path()))
        setAside = setAside || name.starts_with("1__2.json.damaged-");
    EXPECT_TRUE(setAside);

    // With the main file and the backup both unreadable, nothing is loaded and the notice is a
    // different one. The backup here is valid JSON but an array instead of an object.
    dir.write("1__2.json", "not json");
    dir.write("1__2.json.backup", "[]");
    EXPECT_FALSE(store.load("1", "2"));
    EXPECT_EQ(posted.back(), "Не удалось прочитать сохранённое совмещение. Исходный файл сохранён и не будет заменён.");
}

TEST_F(SuperimpositionFileTest, RemovingASeriesRemovesEveryPairNamingIt)
{
    SuperimpositionStore store(dir.path(), notices);
    // A and B are saved twice so that a backup of that pair exists as well when the series is
    // removed.
    for (const auto& [base, overlay] : std::vector<std::pair<std::string, std::string>>{
             {"A", "B"}, {"B", "C"}, {"A", "C"}, {"B_x", "C"}, {"A", "B"}})
        ASSERT_TRUE(store.save(superimpositionRecord(base, overlay, 1, sampleState())));
    dir.write("1__B.json.damaged-17", "x");
    store.removeFiles("B");
    // B is gone as base and as overlay, together with the backup and the damaged copy. B_x stays
    // because its key is B%5Fx, so matching is by whole key and not by prefix.
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"A__C.json", "B%5Fx__C.json"}));
    store.removeFiles("nothing");
    EXPECT_EQ(namesIn(dir.path()).size(), 2u);
}

TEST_F(SuperimpositionFileTest, RecordsNeedTheirKeysAndTypes)
{
    nlohmann::json good = superimpositionRecord("1", "2", 1, sampleState()).toJson();
    EXPECT_TRUE(StoredSuperimposition::fromJson(good));
    for (const char* key : {"version", "baseSeriesUID", "savedAt", "translationMM", "isConfirmed", "pairs"}) {
        // A fresh copy per key makes sure that the one erased key alone causes the refusal.
        nlohmann::json missing = good;
        missing.erase(key);
        EXPECT_FALSE(StoredSuperimposition::fromJson(missing)) << key;
    }
    nlohmann::json wrongType = good;
    // The fit keys may be absent, but one that is present must have the right type.
    wrongType["fitRMSMM"] = "0.5";
    EXPECT_FALSE(StoredSuperimposition::fromJson(wrongType));
    nlohmann::json twoValues = good;
    twoValues["translationMM"] = {1, 2};
    EXPECT_EQ(StoredSuperimposition::fromJson(twoValues)->translationMM.size(), 2u); // kept, judged on restore
}

using ComparisonMeasurementsFileTest = StoreFixture;

StoredComparisonMeasurements rulers(const std::string& series, std::vector<long long> numbers)
{
    StoredComparisonMeasurements record;
    record.seriesUID = series;
    record.savedAt = 10;
    record.volumeGeometry = planning::VolumeGeometryFingerprint{512, 512, 400, {0.2, 0.2, 0.2}};
    // The numbers are given by the caller and may have gaps, as in {2, 5}. An empty list gives a
    // record without measurements that still names its series and geometry.
    for (long long n : numbers)
        record.measurements.push_back({core::Uuid::random().toString(), n, "axial", 3, {1, 2, 3}, {4, 5, 6}, {0, 0}});
    return record;
}

TEST_F(ComparisonMeasurementsFileTest, NamesReadWriteAndRemove)
{
    ComparisonMeasurementsStore store(dir.path(), notices);
    EXPECT_NE(store.fileURL("a/b"), store.fileURL("a_b"));
    EXPECT_EQ(store.fileURL("1.2.3")->filename(), "1.2.3.json");
    EXPECT_FALSE(store.fileURL(""));
    EXPECT_FALSE(store.save(rulers("", {1})));
    EXPECT_EQ(posted.back(), "Не удалось определить место для сохранения измерений сравнения.");

    // An empty series leaves no file; an empty record over a file is written.
    ASSERT_TRUE(store.save(rulers("1.2.3", {})));
    EXPECT_FALSE(fs::exists(dir / "1.2.3.json"));
    const auto two = rulers("1.2.3", {2, 5});
    ASSERT_TRUE(store.save(two));
    EXPECT_EQ(store.load("1.2.3"), two);
    // Clearing the rulers has to overwrite the file; if this save were skipped like the first
    // empty one, the deleted rulers would come back on the next load.
    ASSERT_TRUE(store.save(rulers("1.2.3", {})));
    EXPECT_TRUE(store.load("1.2.3")->measurements.empty());
    EXPECT_TRUE(fs::exists(dir / "1.2.3.json.backup"));

    // Removal takes the backup along with the main file, and a series that was never saved is no
    // error.
    store.remove("1.2.3");
    store.remove("never");
    EXPECT_TRUE(namesIn(dir.path()).empty());
}

TEST_F(ComparisonMeasurementsFileTest, IsoDateFailsAndTheBackupIsOpened)
{
    ComparisonMeasurementsStore store(dir.path(), notices);
    const auto good = rulers("7", {1});
    ASSERT_TRUE(store.save(good));
    // This save moves the good record into the backup before the main file is overwritten below.
    ASSERT_TRUE(store.save(rulers("7", {1, 2})));
    nlohmann::json iso = rulers("7", {1, 2}).toJson();
    // The record is complete apart from the type of savedAt, so the date string alone makes the
    // file count as damaged.
    iso["savedAt"] = "2024-05-01T10:00:00Z";
    dir.write("7.json", iso.dump());
    EXPECT_EQ(store.load("7"), good);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0], "Файл измерений сравнения повреждён. Quor открыл последнюю резервную копию; проверьте линейки.");

    // The geometry is optional when reading, while the series UID is required.
    nlohmann::json noGeometry = good.toJson();
    noGeometry.erase("volumeGeometry");
    EXPECT_TRUE(StoredComparisonMeasurements::fromJson(noGeometry));
    nlohmann::json noSeries = good.toJson();
    noSeries.erase("seriesUID");
    EXPECT_FALSE(StoredComparisonMeasurements::fromJson(noSeries));
}

} // namespace
} // namespace quor::comparison
