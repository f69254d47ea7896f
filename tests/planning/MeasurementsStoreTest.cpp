// SPDX-License-Identifier: LicenseRef-Quor
#include "planning/MeasurementsStore.h"
#include "planning/PersistenceNotices.h"
#include "planning/SessionSnapshot.h"
#include "support/ConcurrentChild.h"
#include "support/WithoutFileAccess.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace quor::planning {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Drives MeasurementsStore against real files in a temporary folder and checks three things
// together: what a load or save returns, which bytes are on disk afterwards, and which notice the
// user gets. StoreFixture collects the notices in posted and supplies a clock that moves when a
// test moves it. A series has a main file, a backup of the previous save and, after damage, copies
// set aside under a time-stamped name. The saves of dental and panorama markup need an earlier
// load of the series, so many tests load first even where the result is not used.
constexpr char kBackupOpened[] =
    "Файл измерений повреждён. Quor открыл последнюю резервную копию; проверьте разметку перед продолжением.";
// Posted on loading when neither the main file nor its backup can be used.
constexpr char kUnreadable[] = "Не удалось прочитать сохранённые измерения. Повреждённый файл не удаляется: при "
                               "следующем сохранении он будет отложен рядом.";
// Goes with a refused write: the damaged file stays in place, byte for byte.
constexpr char kNotSetAside[] =
    "Изменения не сохранены: файл измерений повреждён, и Quor не смог отложить его. Он оставлен без изменений.";
constexpr char kSetAsideNoBackup[] = "Файл измерений был повреждён, резервной копии нет. Quor сохраняет разметку в "
                                     "новый файл; повреждённый отложен рядом.";
constexpr char kSetAsideWithBackup[] = "Файл измерений был повреждён. Quor продолжает сохранять разметку от последней "
                                       "резервной копии; повреждённый файл отложен рядом.";
constexpr char kNotSaved[] =
    "Измерения не сохранены. Проверьте свободное место и доступ к диску, затем повторите действие.";
constexpr char kBackupOpenedNoAccess[] = "Файл измерений не удаётся прочитать: нет доступа к нему или это не обычный "
                                         "файл. Quor открыл последнюю резервную копию; проверьте разметку перед "
                                         "продолжением.";
// Counterpart of the message above it about a damaged file, for one that could not be read at all.
// The two cases are kept apart so that an access problem is not reported as damage.
constexpr char kSetAsideWithBackupNoAccess[] = "Файл измерений не удалось прочитать. Quor продолжает сохранять разметку "
                                               "от последней резервной копии; недоступный файл отложен рядом.";
constexpr char kTooLarge[] = "Измерения не сохранены: разметка этого исследования слишком велика для одного файла. "
                             "Прежний файл оставлен без изменений.";
constexpr char kMarkupDropped[] = "Часть имплантов или каналов в файле измерений повреждена (недопустимый размер или "
                                  "слишком много точек); они не загружены и при следующем сохранении не будут "
                                  "записаны.";

// A file that cannot be opened reads as an empty string, so a comparison with known bytes also
// shows that the file exists.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream is a temporary and closes at the end of the statement, so the bytes are in the file
// on return. The folder is not created here; tests that begin by writing create it first.
void writeFile(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// The letter must be a hexadecimal digit, since the parsed id is dereferenced unchecked. Equal
// letters give equal ids, so screw('B') and screw('B', 5) are one screw before and after a move.
OrthodonticMiniscrew screw(char letter, double x = 0)
{
    OrthodonticMiniscrew s;
    s.id = *core::Uuid::parse(std::string(8, letter) + "-0000-4000-8000-000000000000");
    s.entryMM = {x, 0, 0};
    return s;
}

/// A store over a fresh folder with its own snapshot and notice queue and a clock the
/// test moves.
class StoreFixture : public ::testing::Test {
protected:
    // Process id and test name keep tests that run side by side in separate folders. The
    // snapshot's callback reaches into store, which is constructed after it, so it must not be
    // called before construction is complete.
    StoreFixture()
        : m_folder(fs::temp_directory_path() / ("quor-planning-" + std::to_string(::getpid()) + "-" +
                                                ::testing::UnitTest::GetInstance()->current_test_info()->name())),
          snapshot([this](const std::string& uid) { return store.fileURL(uid); }),
          store(m_folder, snapshot, notices)
    {
        // Clears what an aborted run with the same process id may have left, since tests compare
        // the complete list of files.
        fs::remove_all(m_folder);
        store.setClock([this] { return time; });
        notices.setSink([this](const std::string& message) { posted.push_back(message); });
    }
    ~StoreFixture() override { fs::remove_all(m_folder); }

    fs::path file(const std::string& uid) { return m_folder / MeasurementsStore::fileName(uid); }
    // Dereferences the encoder's result, so it suits records that can be encoded, not one holding
    // a NaN.
    std::string bytesOf(const StoredSeriesMeasurements& record) { return *encodeSeriesMeasurements(record); }
    std::vector<std::string> folderEntries()
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_folder))
            names.push_back(entry.path().filename().string());
        // Directory iteration has no fixed order; sorting makes the list comparable with a literal
        // one.
        std::ranges::sort(names);
        return names;
    }
    // Makes a write with one fresh implant and neither miniscrews nor a volume geometry. Tests
    // that need those add them to the result.
    DentalMarkupWrite dental(const std::string& uid, double implantX)
    {
        DentalMarkupWrite markup;
        markup.seriesUID = uid;
        DentalImplant implant;
        implant.centerMM.x = implantX;
        markup.implants = {implant};
        return markup;
    }

    fs::path m_folder;
    // Declared before store, as is snapshot, because store is constructed with both; reverse
    // destruction then lets them outlive it.
    PersistenceNotices notices;
    SessionSnapshot snapshot;
    MeasurementsStore store;
    // Shows up in the names of files set aside, such as S.json.damaged-1700000000. A test that
    // needs a second such name has to advance it.
    std::chrono::system_clock::time_point time = std::chrono::system_clock::time_point(std::chrono::seconds(1700000000));
    std::vector<std::string> posted;
};

TEST(MeasurementsFileNameTest, NamesAreTheUidOrAnInjectiveEscape)
{
    // The percent sign is escaped too, which keeps the mapping one to one: a/b gives a%2Fb, while
    // a series really called a%2Fb gives a%252Fb. An empty uid gives an empty name, without the
    // extension, and saving such a series is refused.
    const struct {
        const char* uid;
        const char* name;
    } cases[] = {{"1.2.840.113619.2.55", "1.2.840.113619.2.55.json"},
                 {"", ""},
                 {"a_b", "a_b.json"},
                 {"a/b", "a%2Fb.json"},
                 {"a/b\\c:d", "a%2Fb%5Cc%3Ad.json"},
                 {"/", "%2F.json"},
                 {"50%", "50%25.json"},
                 {"a%2Fb", "a%252Fb.json"},
                 {"x\ny", "x%0Ay.json"}};
    std::set<std::string> names;
    for (const auto& c : cases) {
        EXPECT_EQ(MeasurementsStore::fileName(c.uid), c.name) << c.uid;
        EXPECT_TRUE(names.insert(c.name).second) << c.name;
    }
}

TEST_F(StoreFixture, LoadingMissingDamagedAndBackedUpFiles)
{
    // A file that does not exist is the normal state of a new series: the record comes back empty
    // under its uid, and no notice is posted.
    const StoredSeriesMeasurements missing = store.load("S");
    EXPECT_EQ(missing.seriesUID, "S");
    EXPECT_TRUE(missing.implants.empty());
    EXPECT_TRUE(posted.empty());

    StoredSeriesMeasurements good = StoredSeriesMeasurements::empty("S", 5);
    good.implants.push_back(DentalImplant{});
    writeFile(file("S"), "not json");
    writeFile(file("S").string() + ".backup", bytesOf(good));
    EXPECT_EQ(store.load("S"), good);
    EXPECT_EQ(posted, std::vector<std::string>{kBackupOpened});
    EXPECT_EQ(readFile(file("S")), "not json"); // loading changes no file
    EXPECT_EQ(readFile(file("S").string() + ".backup"), bytesOf(good));

    posted.clear();
    // Valid JSON of the wrong shape. The backup has to be refused for its content as well, not
    // just for a syntax error.
    writeFile(file("S").string() + ".backup", "{\"seriesUID\": 3}");
    EXPECT_TRUE(store.load("S").implants.empty());
    EXPECT_EQ(posted, std::vector<std::string>{kUnreadable});
}

// A pipe, or a link to an endless device, in the file's place is not waited on or
// read: the backup is opened as for any unreadable file.
TEST_F(StoreFixture, PipesAndDevicesInTheFilesPlaceAreNotRead)
{
    StoredSeriesMeasurements good = StoredSeriesMeasurements::empty("S", 5);
    good.implants.push_back(DentalImplant{});
    fs::create_directories(m_folder);
    writeFile(file("S").string() + ".backup", bytesOf(good));
    // Opening a pipe that has no writer normally blocks, so a store that simply opened it would
    // hang here instead of failing.
    ASSERT_EQ(::mkfifo(file("S").c_str(), 0600), 0);
    EXPECT_EQ(store.load("S"), good);
    // The pipe must go first, as a link cannot be created over an existing name. The link's target
    // has no end, so reading until end of file would not finish.
    fs::remove(file("S"));
    fs::create_symlink("/dev/zero", file("S"));
    EXPECT_EQ(store.load("S"), good);
    // Neither is damaged: the user is told the file cannot be read.
    EXPECT_EQ(posted, (std::vector<std::string>{kBackupOpenedNoAccess, kBackupOpenedNoAccess}));
}

// A file the user may not read is named so, on loading and on the save that sets it
// aside, never called damaged.
TEST_F(StoreFixture, AFileTheUserMayNotReadIsNotCalledDamaged)
{
    StoredSeriesMeasurements good = StoredSeriesMeasurements::empty("S", 5);
    good.implants.push_back(DentalImplant{});
    // The first save has nothing to copy; the second turns the first file into the backup that the
    // load below falls back on.
    ASSERT_TRUE(store.save(good));
    ASSERT_TRUE(store.save(good));
    fs::permissions(file("S"), fs::perms::none);
    // Failures are gathered as text: an empty string means that all held, while an empty optional
    // means that access could not be taken away, and the test is skipped.
    const auto failures = test::runWithoutFileAccess([&]() -> std::string {
        std::string out;
        if (store.load("S").implants.size() != 1)
            out += "the backup was not opened; ";
        if (!store.saveDentalMarkup(dental("S", 1)).written)
            out += "nothing written; ";
        // Two notices in this order: one from the load that opened the backup, one from the save
        // that set the unreadable file aside.
        if (posted != std::vector<std::string>{kBackupOpenedNoAccess, kSetAsideWithBackupNoAccess})
            for (const std::string& p : posted)
                out += "posted: " + p + "; ";
        return out;
    });
    if (!failures)
        GTEST_SKIP() << "cannot drop the power to read any file here";
    EXPECT_EQ(*failures, "");
}

TEST_F(StoreFixture, ImplantsOfImpossibleSizesAreNotLoadedAndTheUserIsTold)
{
    fs::create_directories(m_folder);
    // The two implants differ in id and length alone. The impossible one is dropped by itself, so
    // the valid one loads and the file does not count as damaged.
    writeFile(file("S"), R"({"seriesUID": "S", "implants": [
        {"id": "21111111-2222-4333-8444-555555555555", "center": [0, 0, 0], "axis": [0, 0, 1],
         "diameter": 4, "length": 1e20},
        {"id": "31111111-2222-4333-8444-555555555555", "center": [0, 0, 0], "axis": [0, 0, 1],
         "diameter": 4, "length": 10}]})");
    const StoredSeriesMeasurements loaded = store.load("S");
    ASSERT_EQ(loaded.implants.size(), 1u);
    EXPECT_DOUBLE_EQ(loaded.implants[0].length, 10.0);
    EXPECT_EQ(posted, std::vector<std::string>{kMarkupDropped});
}

// The next load must never call a file damaged that this store wrote: a long record
// is written without indentation, and one too large even so is not written at all.
TEST_F(StoreFixture, ASaveNeverWritesAFileItsLoadWouldRefuse)
{
    // Coordinates with many digits make each point long in the file, so the size limit is passed
    // with a manageable number of points.
    const auto withCurve = [](std::size_t points) {
        StoredSeriesMeasurements r = StoredSeriesMeasurements::empty("S", 0);
        r.panoramaCurve.emplace();
        for (std::size_t i = 0; i < points; ++i)
            r.panoramaCurve->push_back({0.1234567891234 * double(i), 98.76543210987 + double(i)});
        return r;
    };
    const StoredSeriesMeasurements longCurve = withCurve(300'000);
    // Secures the premise: if the indented form fitted into 16 MiB, the save below would not show
    // the switch to the compact form.
    ASSERT_GT(encodeSeriesMeasurements(longCurve)->size(), std::size_t(16) << 20) << "pretty form beyond the limit";
    store.load("S");
    ASSERT_TRUE(store.save(longCurve));
    EXPECT_LE(fs::file_size(file("S")), std::size_t(16) << 20);
    EXPECT_EQ(store.load("S").panoramaCurve, longCurve.panoramaCurve);
    EXPECT_TRUE(posted.empty());

    // Kept to show that the refused save leaves the previous file as it was, besides returning
    // false.
    const std::string before = readFile(file("S"));
    EXPECT_FALSE(store.save(withCurve(1'000'000)));
    EXPECT_EQ(posted, std::vector<std::string>{kTooLarge});
    EXPECT_EQ(readFile(file("S")), before);
}

// Two running copies write one series, each its own fields, many times over: the
// folder's lock keeps every write's base record current, so neither loses the other's.
TEST_F(StoreFixture, TwoRunningCopiesSavingOneFileKeepEachOthersFields)
{
    // Marks the series as restored in this store; without it the dental writes below would be
    // turned down. The other copy does the same for its own store.
    store.load("S");
    ASSERT_TRUE(store.save(StoredSeriesMeasurements::empty("S", 0)));
    constexpr int rounds = 80;
    // The other copy has its own notices, snapshot and store and shares nothing with this one but
    // the folder, so the two can coordinate through the files alone.
    test::ConcurrentChild panorama([&] {
        PersistenceNotices childNotices;
        SessionSnapshot childSnapshot([](const std::string&) { return std::nullopt; });
        MeasurementsStore other(m_folder, childSnapshot, childNotices);
        other.load("S");
        // Two points, because a curve of one point would not replace the stored one.
        for (int i = 1; i <= rounds; ++i)
            other.savePanoramaMarkup("S", {}, {{double(i), 0}, {double(i), 1}});
    });
    panorama.release();
    for (int i = 1; i <= rounds; ++i) {
        // Write i holds i implants, so the final count shows that the last write won: 80 implants
        // here, and 80 as the first coordinate of the other copy's curve.
        DentalMarkupWrite markup = dental("S", i);
        markup.implants.resize(static_cast<std::size_t>(i), markup.implants[0]);
        ASSERT_TRUE(store.saveDentalMarkup(markup).written);
    }
    // The other copy has to be done before the last load, or its final curve might not be in the
    // file yet.
    ASSERT_TRUE(panorama.finish());
    const StoredSeriesMeasurements last = store.load("S");
    EXPECT_EQ(last.implants.size(), std::size_t(rounds));
    EXPECT_EQ(last.panoramaCurve, (std::vector<std::vector<double>>{{rounds, 0}, {rounds, 1}}));
    EXPECT_TRUE(posted.empty());
}

TEST_F(StoreFixture, BackupCopiesLeaveNoTemporaryBehindAndSweepOrphans)
{
    ASSERT_TRUE(store.save(StoredSeriesMeasurements::empty("S", 0)));
    // What killed writers left: the fixed name of earlier versions and an unlocked own one.
    writeFile(file("S").string() + ".backup.tmp", "half a copy");
    writeFile(m_folder / ".S.json.backup.tmp-0123", "half a copy");
    const std::string previous = readFile(file("S"));
    // The records are equal apart from the time stamped on saving. Moving the clock makes the two
    // files differ, so the backup check can tell the old file from the new one.
    time += std::chrono::seconds(1);
    ASSERT_TRUE(store.save(StoredSeriesMeasurements::empty("S", 0)));
    EXPECT_EQ(folderEntries(), (std::vector<std::string>{"S.json", "S.json.backup"}));
    EXPECT_EQ(readFile(file("S").string() + ".backup"), previous);
}

TEST_F(StoreFixture, WriteAfterBothFilesAreDamagedSetsThemAside)
{
    fs::create_directories(m_folder);
    writeFile(file("S"), "{");
    writeFile(file("S").string() + ".backup", "[");
    store.load("S");
    // Drops the notice from the load, so that the checks below see what the write alone posts.
    posted.clear();
    const DentalMarkupWriteResult result = store.saveDentalMarkup(dental("S", 1));
    EXPECT_TRUE(result.written);
    EXPECT_EQ(posted, std::vector<std::string>{kSetAsideNoBackup});
    // Both damaged files are kept under the time of the write, the backup with its suffix after
    // the stamp. No new S.json.backup appears, since there was no valid file to copy.
    EXPECT_EQ(folderEntries(),
              (std::vector<std::string>{"S.json", "S.json.damaged-1700000000", "S.json.damaged-1700000000.backup"}));
    EXPECT_EQ(readFile(file("S").string() + ".damaged-1700000000"), "{");
    EXPECT_EQ(store.load("S").implants.size(), 1u);

    // Damaged again within the same second: the damaged name is taken, nothing is written.
    posted.clear();
    writeFile(file("S"), "garbage");
    EXPECT_FALSE(store.saveDentalMarkup(dental("S", 2)).written);
    EXPECT_EQ(posted, std::vector<std::string>{kNotSetAside});
    EXPECT_EQ(readFile(file("S")), "garbage");
}

TEST_F(StoreFixture, WriteAfterDamageContinuesFromAGoodBackup)
{
    fs::create_directories(m_folder);
    // The curve exists in the backup alone. Finding it in the result shows that the dental write
    // started from the backup and not from an empty record.
    StoredSeriesMeasurements backup = StoredSeriesMeasurements::empty("S", 5);
    backup.panoramaCurve = std::vector<std::vector<double>>{{1, 2}, {3, 4}};
    writeFile(file("S"), "{");
    writeFile(file("S").string() + ".backup", bytesOf(backup));
    store.load("S");
    posted.clear();
    const auto result = store.saveDentalMarkup(dental("S", 1));
    ASSERT_TRUE(result.written);
    EXPECT_EQ(posted, std::vector<std::string>{kSetAsideWithBackup});
    EXPECT_EQ(result.record.panoramaCurve, backup.panoramaCurve);
    // The new file replaced nothing, so the valid old backup stays as it was.
    EXPECT_EQ(readFile(file("S").string() + ".backup"), bytesOf(backup));

    // A plain save over a damaged file never copies it over the good backup either.
    writeFile(file("S"), "{");
    // The name damaged-1700000000 is taken by the first write, so without a new second this save
    // would be refused.
    time += std::chrono::seconds(1);
    EXPECT_TRUE(store.save(StoredSeriesMeasurements::empty("S", 0)));
    EXPECT_EQ(readFile(file("S").string() + ".backup"), bytesOf(backup));
    EXPECT_EQ(readFile(file("S").string() + ".damaged-1700000001"), "{");
}

TEST_F(StoreFixture, SaveStampsTimeKeepsBackupAndRefusesNaN)
{
    StoredSeriesMeasurements first = StoredSeriesMeasurements::empty("S", 1);
    ASSERT_TRUE(store.save(first));
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"S.json"});
    const std::string firstBytes = readFile(file("S"));
    // The time is stamped into the file, not into the caller's record, which keeps its 1.
    EXPECT_EQ(first.savedAt, 1);
    // The stored time counts from a point 978307200 seconds after the clock's own epoch:
    // 1700000000 is written as 721692800.
    EXPECT_EQ(json::parse(firstBytes)["savedAt"], 1700000000.0 - 978307200.0);

    time += std::chrono::seconds(10);
    StoredSeriesMeasurements second = first;
    second.implants.push_back(DentalImplant{});
    ASSERT_TRUE(store.save(second));
    EXPECT_EQ(readFile(file("S").string() + ".backup"), firstBytes);
    const std::string secondBytes = readFile(file("S"));

    // JSON has no NaN, so the record cannot be written. The refusal must come before the backup is
    // renewed, or the copy of the first save would be lost for nothing.
    second.implants[0].length = NAN;
    EXPECT_FALSE(store.save(second));
    EXPECT_EQ(posted, std::vector<std::string>{kNotSaved});
    EXPECT_EQ(readFile(file("S")), secondBytes);
    EXPECT_EQ(readFile(file("S").string() + ".backup"), firstBytes);

    posted.clear();
    // An empty uid has no file name, and that gets its own notice, not the one about disk space
    // and access.
    EXPECT_FALSE(store.save(StoredSeriesMeasurements::empty("", 0)));
    EXPECT_EQ(posted, std::vector<std::string>{"Не удалось определить место для сохранения измерений."});
}

TEST_F(StoreFixture, WritersReplaceOnlyTheirOwnFields)
{
    StoredSeriesMeasurements stored = StoredSeriesMeasurements::empty("S", 0);
    stored.crossSections.push_back({7, {MeasurementRecord{"Линейка", 0, {{1, 1}}, {}, {}}}, {}});
    stored.panoramaCurve = std::vector<std::vector<double>>{{1, 2}, {3, 4}};
    // Arbitrary JSON with mixed types, which a writer has to carry through unchanged.
    stored.legacyBoneGrafts = json::parse(R"({"a": [1, true, null, "x"]})");
    stored.volumeGeometry = VolumeGeometryFingerprint{1, 2, 3, {1, 1, 1}};
    // Saving a record does not count as restoring the series. Both writers below stay blocked
    // until store.load has run, otherwise their empty lists could wipe markup that the workspace
    // has not seen.
    ASSERT_TRUE(store.save(stored));

    // Not restored yet: neither writer may touch the file.
    EXPECT_FALSE(store.saveDentalMarkup(dental("S", 1)).written);
    store.savePanoramaMarkup("S", {}, {});
    // Does two jobs: it shows that nothing was written, and it marks the series as restored, so
    // the same dental write succeeds next.
    EXPECT_EQ(store.load("S").crossSections, stored.crossSections);

    const auto written = store.saveDentalMarkup(dental("S", 1));
    ASSERT_TRUE(written.written);
    StoredSeriesMeasurements now = store.load("S");
    EXPECT_EQ(now.implants.size(), 1u);
    EXPECT_EQ(now.crossSections, stored.crossSections);
    EXPECT_EQ(now.panoramaCurve, stored.panoramaCurve);
    EXPECT_EQ(now.legacyBoneGrafts, stored.legacyBoneGrafts);
    EXPECT_EQ(now.volumeGeometry, stored.volumeGeometry); // no volume shown: kept

    // An empty list of cross-sections is a real value and clears the stored ones, whereas a curve
    // of one point counts as no curve and leaves the stored one.
    const PanoramaMarkupWriteResult panorama = store.savePanoramaMarkup("S", {}, {{5, 5}});
    EXPECT_TRUE(panorama.written);
    EXPECT_TRUE(panorama.record.crossSections.empty());
    now = store.load("S");
    EXPECT_TRUE(now.crossSections.empty());
    EXPECT_EQ(now.panoramaCurve, stored.panoramaCurve); // a one-point curve keeps the stored one
    EXPECT_EQ(now.implants.size(), 1u);
    store.savePanoramaMarkup("S", {}, {{5, 5}, {6, 6}});
    EXPECT_EQ(store.load("S").panoramaCurve, (std::vector<std::vector<double>>{{5, 5}, {6, 6}}));
}

TEST_F(StoreFixture, DentalWriteMergesMiniscrewsOnlyOnAMatchingGeometry)
{
    const MiniscrewVolumeGeometry shown{{10, 10, 10, {1, 1, 1}}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {}, {}};
    // One more column is enough to make the geometry a different one.
    MiniscrewVolumeGeometry other = shown;
    other.grid.cols = 11;
    store.load("S");
    DentalMarkupWrite markup = dental("S", 0);
    markup.screwGeometry = shown;
    // The baseline is still empty, so the screw counts as added here and a plan is created for the
    // shown geometry.
    markup.screws = {screw('A')};
    auto result = store.saveDentalMarkup(markup);
    ASSERT_TRUE(result.screwsWritten);
    EXPECT_FALSE(result.planMismatch);
    EXPECT_EQ(store.load("S").miniscrewPlan->screws, markup.screws);

    // Unchanged list: the plan stays as read, also when another writer changed it.
    StoredSeriesMeasurements elsewhere = store.load("S");
    elsewhere.miniscrewPlan->screws.push_back(screw('B'));
    ASSERT_TRUE(store.save(elsewhere));
    // The baseline is the list this workspace last knew. Equal to the current list, it means no
    // change here, so the plan with the other writer's screw B is left alone.
    markup.screwBaseline = markup.screws;
    EXPECT_FALSE(store.saveDentalMarkup(markup).screwsWritten);
    EXPECT_EQ(store.load("S").miniscrewPlan->screws.size(), 2u);

    // Deleting here removes only this workspace's screw.
    markup.screws = {};
    // Baseline A against an empty list means that A was deleted here. B was not in the baseline,
    // so it cannot have been deleted here and stays.
    EXPECT_TRUE(store.saveDentalMarkup(markup).screwsWritten);
    EXPECT_EQ(store.load("S").miniscrewPlan->screws, std::vector<OrthodonticMiniscrew>{screw('B')});

    // A stored plan of another volume is never replaced; the workspace is told.
    elsewhere = store.load("S");
    elsewhere.miniscrewPlan->geometry = other;
    ASSERT_TRUE(store.save(elsewhere));
    // Empty baseline and a new screw C: a change that would be written if the geometry matched, so
    // the refusal below is due to the mismatch alone.
    markup.screwBaseline = {};
    markup.screws = {screw('C')};
    result = store.saveDentalMarkup(markup);
    EXPECT_FALSE(result.screwsWritten);
    EXPECT_TRUE(result.planMismatch);
    EXPECT_EQ(store.load("S").miniscrewPlan->screws, std::vector<OrthodonticMiniscrew>{screw('B')});
}

TEST(MiniscrewMergeTest, MergeTable)
{
    // B2 and A2 have the ids of B and A at another position, so they stand for the same screws
    // moved here.
    const auto A = screw('A'), B = screw('B'), B2 = screw('B', 5), C = screw('C'), D = screw('D'), A2 = screw('A', 5);
    using List = std::vector<OrthodonticMiniscrew>;
    // The first row shows the rules together: stored order is kept, B is replaced in place by the
    // moved B2, D from elsewhere stays, and C is appended. The next rows cover a deletion here, a
    // screw moved here but deleted elsewhere, which stays deleted, and a new screw that is already
    // stored or listed twice, which appears once. The call takes current before baseline, unlike
    // the columns.
    const struct {
        List baseline, current, stored, merged;
    } cases[] = {
        {{A, B}, {A, B2, C}, {B, D, A}, {B2, D, A, C}},
        {{A, B}, {A}, {A, B}, {A}},
        {{A}, {A2}, {}, {}},
        {{}, {C}, {C}, {C}},
        {{}, {C, C}, {}, {C}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mergeMiniscrews(c.current, c.baseline, c.stored), c.merged);
}

TEST_F(StoreFixture, DeletingASeriesRemovesEveryCompanionAndOnlyThose)
{
    // Saved twice so that a backup exists as well and has to be removed.
    ASSERT_TRUE(store.save(StoredSeriesMeasurements::empty("S", 0)));
    ASSERT_TRUE(store.save(StoredSeriesMeasurements::empty("S", 0)));
    for (const char* suffix : {".discarded", ".damaged-17", ".damaged-17.backup", ".damaged-18"})
        writeFile(file("S").string() + suffix, "x");
    // Another series whose name merely starts like a damaged copy.
    ASSERT_TRUE(store.save(StoredSeriesMeasurements::empty("S.json.damaged-5", 0)));
    // The file S.json.damaged-5.json begins just like a damaged copy of S, so a match on the
    // prefix alone would delete another series.
    ASSERT_TRUE(store.deleteSeries("S"));
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"S.json.damaged-5.json"});
    // S was also new in this run, but it has been deleted and leaves nothing to set aside.
    EXPECT_TRUE(snapshot.discardChanges().empty());
    // The other series was new in this run: its file goes to its discarded copy.
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"S.json.damaged-5.json.discarded"});
}

} // namespace
} // namespace quor::planning
