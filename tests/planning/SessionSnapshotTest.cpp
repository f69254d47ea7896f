// SPDX-License-Identifier: LicenseRef-Quor
#include "planning/MeasurementsStore.h"
#include "planning/PersistenceNotices.h"
#include "planning/SessionSnapshot.h"
#include "support/WithoutFileAccess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>
#include <unistd.h>

namespace quor::planning {
namespace {

namespace fs = std::filesystem;

// Reads the whole file without newline translation, so comparisons are byte for byte. A file that
// cannot be opened gives an empty string, not an error.
std::string readSnapshotFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes past the store, so no snapshot is taken; tests use it to set up what was on disk before a
// save. The temporary stream closes at the end of the statement, so the bytes are in the file on
// return.
void writeSnapshotFile(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// Gives each test its own folder with a store and a snapshot wired to each other: the store is
// handed the snapshot, and the snapshot asks the store for a series' path through a callback.
// Process id and test name in the folder name keep parallel runs apart.
class SessionSnapshotTest : public ::testing::Test {
protected:
    SessionSnapshotTest()
        : folder(fs::temp_directory_path() / ("quor-snapshot-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name())),
          snapshot([this](const std::string& uid) { return store.fileURL(uid); }),
          store(folder, snapshot, notices)
    {
        // A killed run whose process id has come round again may have left files here, and they
        // would pass for content from before the run.
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    ~SessionSnapshotTest() override { fs::remove_all(folder); }

    fs::path file(const std::string& uid) { return folder / MeasurementsStore::fileName(uid); }
    // Records differ only in their implant count, which is enough for the tests to tell one markup
    // from another. A count of 0 still writes a file, holding an empty record.
    bool writeImplants(const std::string& uid, std::size_t count)
    {
        StoredSeriesMeasurements record = StoredSeriesMeasurements::empty(uid, 0);
        record.implants.resize(count);
        return store.save(record);
    }

    // Members are initialised in this order, whatever the constructor's list says. The store comes
    // last because it takes the other three; the snapshot's callback refers to the store before it
    // exists, so it must not be called during construction.
    fs::path folder;
    PersistenceNotices notices;
    SessionSnapshot snapshot;
    MeasurementsStore store;
};

TEST_F(SessionSnapshotTest, ANewFileIsRemovedAgainOnDiscard)
{
    ASSERT_TRUE(writeImplants("S", 1));
    ASSERT_EQ(snapshot.snapshots().at("S").state, SessionSnapshot::Entry::State::none);
    // Read before the discard, which moves this content to the ".discarded" copy.
    const std::string written = readSnapshotFile(file("S"));
    EXPECT_TRUE(snapshot.discardChanges().empty());
    EXPECT_FALSE(fs::exists(file("S")));
    EXPECT_EQ(readSnapshotFile(file("S").string() + ".discarded"), written);
    EXPECT_TRUE(snapshot.snapshots().empty());
}

TEST_F(SessionSnapshotTest, OnlyTheContentBeforeTheFirstWriteIsKept)
{
    writeSnapshotFile(file("S"), "original");
    // Ten saves must leave one entry, still with the bytes from before the first. Capturing again
    // at a later save would put back the run's own work.
    for (std::size_t i = 1; i <= 10; ++i)
        ASSERT_TRUE(writeImplants("S", i));
    EXPECT_EQ(snapshot.snapshots().size(), 1u);
    EXPECT_EQ(snapshot.snapshots().at("S").bytes, "original");
    EXPECT_TRUE(snapshot.discardChanges().empty());
    EXPECT_EQ(readSnapshotFile(file("S")), "original");
    EXPECT_NE(readSnapshotFile(file("S").string() + ".backup"), "original"); // backups are left as they are
}

TEST_F(SessionSnapshotTest, DamagedBytesComeBackAndTheDamagedCopyStays)
{
    writeSnapshotFile(file("S"), "{broken");
    // The damaged file is loaded first, as in a session, and then overwritten by a markup save.
    // The snapshot has to hold the raw bytes, since "{broken" cannot be rebuilt from a parsed
    // record.
    store.load("S");
    DentalMarkupWrite markup;
    markup.seriesUID = "S";
    markup.implants.resize(1);
    ASSERT_TRUE(store.saveDentalMarkup(markup).written);
    const std::string work = readSnapshotFile(file("S"));
    EXPECT_TRUE(snapshot.discardChanges().empty());
    EXPECT_EQ(readSnapshotFile(file("S")), "{broken");
    EXPECT_EQ(readSnapshotFile(file("S").string() + ".discarded"), work);
    std::size_t damagedCopies = 0;
    // Copies are found by prefix because the test leaves the rest of the name open. Exactly one is
    // expected, so load and save together must not make two.
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with("S.json.damaged-"))
            ++damagedCopies;
    EXPECT_EQ(damagedCopies, 1u);
}

TEST_F(SessionSnapshotTest, AFileThatCannotBeReadIsMarkedAndReportedAtDiscard)
{
    // A directory in the file's place exists but cannot be read as a file.
    SessionSnapshot unreadable([this](const std::string&) { return std::optional<fs::path>(folder); });
    // Called directly, because no store writes through this local snapshot.
    unreadable.captureIfNeeded("S");
    ASSERT_EQ(unreadable.snapshots().at("S").state, SessionSnapshot::Entry::State::unrestorable);
    EXPECT_EQ(unreadable.unrestorableCount(), 1u);
    const auto failures = unreadable.discardChanges();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures[0].find("серии S"), std::string::npos);
    EXPECT_TRUE(fs::is_directory(folder)); // left as the run left it
}

TEST_F(SessionSnapshotTest, OnlySeriesWhoseMarkupDiffersNowCountAsChanged)
{
    const int noFile = -1;
    const struct {
        const char* what;
        int before;                       // implants in the file before the run, or noFile
        std::vector<int> writes;          // implants of each save in the run
        std::optional<std::string> bytes; // then written over the file as they are
        bool changed;
    } cases[] = {
        {"no file, an empty record saved (a change undone)", noFile, {1, 0}, {}, false},
        {"no file, an implant saved", noFile, {1}, {}, true},
        {"one implant, a second taken back: new stamp, same markup", 1, {2, 1}, {}, false},
        {"one implant, then two", 1, {2}, {}, true},
        {"one implant, then none", 1, {0}, {}, true},
        {"one implant, the file damaged since", 1, {1}, std::string("{\"seriesUID\": "), true},
    };
    // The cases share one series and one snapshot, so each pass has to reset both the file and the
    // captured state.
    for (const auto& c : cases) {
        const std::string uid = "S";
        fs::remove(file(uid));
        if (c.before != noFile) {
            ASSERT_TRUE(writeImplants(uid, static_cast<std::size_t>(c.before))) << c.what;
        }
        // The setup save above goes through the store and is captured like any other. Dropping
        // that capture makes the next save record the file as it stands now; otherwise "one
        // implant, then two" would be compared with no file at all.
        snapshot.keepChanges(); // what was there is the state before this run
        for (const int implants : c.writes) {
            ASSERT_TRUE(writeImplants(uid, static_cast<std::size_t>(implants))) << c.what;
        }
        // The truncated JSON cannot be read as a record, so the series counts as changed although
        // the save before it matched the original markup.
        if (c.bytes)
            writeSnapshotFile(file(uid), *c.bytes);
        ASSERT_EQ(snapshot.snapshots().size(), 1u) << c.what;
        // The comparison is by markup, not by bytes. For {2, 1} over one implant the file ends
        // with one implant again and the count is 0; for {1, 0} over no file, an empty record
        // equals having none.
        EXPECT_EQ(snapshot.changedCount(), c.changed ? 1u : 0u) << c.what;
    }

    // A file that could not be read at the first write cannot be compared: changed.
    SessionSnapshot unreadable([this](const std::string&) { return std::optional<fs::path>(folder); });
    unreadable.captureIfNeeded("S");
    EXPECT_EQ(unreadable.changedCount(), 1u);
}

TEST_F(SessionSnapshotTest, EveryFailureOfADiscardIsCollected)
{
    ASSERT_TRUE(writeImplants("A", 1));
    ASSERT_TRUE(writeImplants("B", 1));
    ASSERT_TRUE(writeImplants("C", 1));
    // "A" and "B" cannot be put back: their discarded copies' places are taken by folders
    // that are not empty. "C" is still restored.
    for (const char* uid : {"A", "B"})
        fs::create_directories(file(uid).string() + ".discarded/x");
    // A file cannot be renamed onto a folder, so A and B fail and keep their files. Two failures
    // with C removed show that the loop goes on past an error.
    const auto failures = snapshot.discardChanges();
    EXPECT_EQ(failures.size(), 2u);
    EXPECT_TRUE(fs::exists(file("A")));
    EXPECT_TRUE(fs::exists(file("B")));
    EXPECT_FALSE(fs::exists(file("C")));
}

TEST(SessionSnapshotPromptTest, WordFormsAndUnrestorableSeries)
{
    const std::string head = "«Не сохранять» отменит всё, что добавлено или изменено с момента запуска Quor — "
                             "измерения, импланты, минивинты и разметку канала — в ";
    const std::string tail = ". Изменения уже записаны на диск; «Сохранить» просто оставит их.";
    // The singular form is for numbers ending in 1, except those ending in 11: 21 and 101 take it,
    // while 11 and 111 are in the plural list below.
    for (long long n : {1, 21, 101})
        EXPECT_EQ(SessionSnapshot::quitPrompt(n), head + std::to_string(n) + " исследовании" + tail) << n;
    for (long long n : {0, 2, 5, 11, 12, 111, 14})
        EXPECT_EQ(SessionSnapshot::quitPrompt(n), head + std::to_string(n) + " исследованиях" + tail) << n;
    // The second argument adds a sentence with its own word form, 1 and 2 differing again. The
    // exact comparisons above show that the sentence is absent by default.
    EXPECT_EQ(SessionSnapshot::quitPrompt(3, 1),
              head + "3 исследованиях" + tail +
                  " Для 1 исследования прежнюю разметку прочитать не удалось: их изменения отменить нельзя.");
    EXPECT_NE(SessionSnapshot::quitPrompt(3, 2).find("Для 2 исследований"), std::string::npos);
}

TEST(BackupCopyTest, MissingFileLeavesTheOlderBackup)
{
    const fs::path dir = fs::temp_directory_path() / ("quor-backup-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    writeSnapshotFile(dir / "f.json.backup", "old");
    // A true result means failure. Having nothing to copy is not one, and the older backup must
    // survive it.
    EXPECT_FALSE(backupBeforeOverwrite(dir / "f.json"));
    EXPECT_EQ(readSnapshotFile(dir / "f.json.backup"), "old");
    writeSnapshotFile(dir / "f.json", "new");
    EXPECT_FALSE(backupBeforeOverwrite(dir / "f.json"));
    EXPECT_EQ(readSnapshotFile(dir / "f.json.backup"), "new");
    // No temporary stays behind, and those of killed writers (the fixed name of earlier
    // versions, an unlocked one of our own) are swept.
    writeSnapshotFile(dir / "f.json.backup.tmp", "half");
    writeSnapshotFile(dir / ".f.json.backup.tmp-1", "half");
    EXPECT_FALSE(backupBeforeOverwrite(dir / "f.json"));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no fixed order.
    std::ranges::sort(names);
    EXPECT_EQ(names, (std::vector<std::string>{"f.json", "f.json.backup"}));
    // The temporary copy cannot be made (the folder is read-only): the old backup stays whole.
    writeSnapshotFile(dir / "f.json", "newer");
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
    // Folder permissions do not stop a privileged user, so the call goes through a helper that
    // drops file access. Its string is empty when the backup failed as expected.
    const auto failed = quor::test::runWithoutFileAccess(
        [&] { return backupBeforeOverwrite(dir / "f.json") ? std::string() : std::string("the copy was made"); });
    // Write access has to return before the cleanup below, which could not delete from a read-only
    // folder.
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace);
    // The helper may give no result; then only the backup's content is checked.
    if (failed) {
        EXPECT_EQ(*failed, "");
    }
    EXPECT_EQ(readSnapshotFile(dir / "f.json.backup"), "new");
    fs::remove_all(dir);
}

TEST(PersistenceNoticesTest, SentencesWaitForTheSinkInOrder)
{
    PersistenceNotices notices;
    notices.post("один");
    notices.post("два");
    EXPECT_EQ(notices.waiting(), (std::vector<std::string>{"один", "два"}));
    std::vector<std::string> shown;
    notices.setSink([&](const std::string& message) { shown.push_back(message); });
    // Setting the sink delivers the waiting sentences at once and empties the queue, so none is
    // shown twice. Later posts go straight to the sink.
    EXPECT_TRUE(notices.waiting().empty());
    notices.post("три");
    EXPECT_EQ(shown, (std::vector<std::string>{"один", "два", "три"}));
}

} // namespace
} // namespace quor::planning
