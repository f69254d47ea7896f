// SPDX-License-Identifier: LicenseRef-Quor
#include "core/JsonStore.h"

#include "support/TempDir.h"
#include "support/WithoutFileAccess.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <random>
#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace quor::core {
namespace {

namespace fs = std::filesystem;
using quor::test::TempDir;

TEST(JsonStoreTest, SaveWritesSortedPrettyJsonAndBacksUpThePreviousFile)
{
    TempDir dir;
    const auto file = dir / "notes.json";
    ASSERT_TRUE(JsonStore::save(file, {{"zeta", 1}, {"alpha", 2}, {"version", 1}}));
    const std::string first = TempDir::read(file);
    EXPECT_LT(first.find("\"alpha\""), first.find("\"zeta\""));
    EXPECT_NE(first.find("\n  \"alpha\": 2"), std::string::npos);
    EXPECT_FALSE(fs::exists(JsonStore::backupPath(file)));

    ASSERT_TRUE(JsonStore::save(file, {{"version", 2}}));
    EXPECT_EQ(TempDir::read(JsonStore::backupPath(file)), first);
    auto loaded = JsonStore::load(file);
    ASSERT_TRUE(loaded && *loaded);
    EXPECT_EQ((*loaded)->value["version"], 2);
    EXPECT_FALSE((*loaded)->restoredFromBackup);
    // No temporary files are left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

TEST(JsonStoreTest, TextThatIsNotUtf8IsSavedWithReplacementsAndUtf8Unchanged)
{
    TempDir dir;
    const auto file = dir / "names.json";
    // Both the indented and the compact form (a value near the size limit) are written.
    for (const std::uint64_t limit : {JsonStore::defaultSizeLimit, std::uint64_t{60}}) {
        ASSERT_TRUE(JsonStore::save(file, {{"name", "Скан \xe9"}, {"kept", "Иванов"}}, limit));
        const auto loaded = JsonStore::load(file, limit);
        ASSERT_TRUE(loaded && *loaded);
        EXPECT_EQ((*loaded)->value["name"], "Скан \uFFFD");
        EXPECT_EQ((*loaded)->value["kept"], "Иванов");
    }
}

TEST(JsonStoreTest, MissingFileLoadsAsNothing)
{
    TempDir dir;
    auto loaded = JsonStore::load(dir / "absent.json");
    ASSERT_TRUE(loaded);
    EXPECT_FALSE(loaded->has_value());
}

TEST(JsonStoreTest, DamagedFileIsSetAsideAndTheBackupOpened)
{
    TempDir dir;
    const auto file = dir / "findings.json";
    ASSERT_TRUE(JsonStore::save(file, {{"version", 1}}));
    ASSERT_TRUE(JsonStore::save(file, {{"version", 2}}));
    dir.write("findings.json", "{ broken");

    auto loaded = JsonStore::load(file);
    ASSERT_TRUE(loaded && *loaded);
    EXPECT_TRUE((*loaded)->restoredFromBackup);
    EXPECT_EQ((*loaded)->value["version"], 1);
    ASSERT_TRUE((*loaded)->damagedCopy);
    EXPECT_NE((*loaded)->damagedCopy->filename().string().find("findings.json.damaged-"), std::string::npos);
    EXPECT_EQ(TempDir::read(*(*loaded)->damagedCopy), "{ broken");

    // The backup was put back as the file: the next load finds it as it is.
    auto again = JsonStore::load(file);
    ASSERT_TRUE(again && *again);
    EXPECT_FALSE((*again)->restoredFromBackup);
    EXPECT_EQ((*again)->value["version"], 1);
}

// A pipe, a device or a link to one at a store's path: load and save must not
// wait for a writer or read without end, and nothing is replaced.
TEST(JsonStoreTest, PipesAndDevicesAreRefusedAtOnce)
{
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir / "zero.json");
    fs::create_symlink(dir / "fifo", dir / "linked-fifo.json");
    for (const char* name : {"fifo", "zero.json", "linked-fifo.json"}) {
        const auto path = dir / name;
        auto loaded = JsonStore::load(path);
        ASSERT_FALSE(loaded) << name;
        EXPECT_EQ(loaded.error().kind, JsonStoreError::Kind::readFailed) << name;
        auto saved = JsonStore::save(path, {{"version", 1}});
        ASSERT_FALSE(saved) << name;
        EXPECT_EQ(saved.error().kind, JsonStoreError::Kind::readFailed) << name;
        EXPECT_FALSE(fs::exists(JsonStore::backupPath(path))) << name;
    }
    EXPECT_TRUE(fs::is_fifo(dir / "fifo"));
    EXPECT_TRUE(fs::is_symlink(dir / "zero.json"));
}

// A file past the store's limit is damaged, not parsed: it is set aside and the
// backup is opened (and the backup is never replaced by it).
TEST(JsonStoreTest, FileLargerThanTheLimitIsTreatedAsDamaged)
{
    TempDir dir;
    const auto file = dir / "recent.json";
    constexpr std::uint64_t limit = 1024;
    ASSERT_TRUE(JsonStore::save(file, {{"version", 1}}, limit));
    ASSERT_TRUE(JsonStore::save(file, {{"version", 2}}, limit));
    const std::string huge = "[" + std::string(2000, ' ') + "]";
    dir.write("recent.json", huge);
    auto loaded = JsonStore::load(file, limit);
    ASSERT_TRUE(loaded && *loaded);
    EXPECT_TRUE((*loaded)->restoredFromBackup);
    EXPECT_EQ((*loaded)->value["version"], 1);
    ASSERT_TRUE((*loaded)->damagedCopy);
    EXPECT_EQ(TempDir::read(*(*loaded)->damagedCopy), huge);
    EXPECT_EQ(JsonStore::readFile(*(*loaded)->damagedCopy, limit).error().kind, JsonStoreError::Kind::damaged);

    dir.write("recent.json", huge);
    ASSERT_TRUE(JsonStore::save(file, {{"version", 3}}, limit));
    EXPECT_EQ(nlohmann::json::parse(TempDir::read(JsonStore::backupPath(file)))["version"], 1);
    EXPECT_EQ(nlohmann::json::parse(TempDir::read(file))["version"], 3);
    // The same file is fine for a store with a larger limit.
    dir.write("other.json", huge);
    EXPECT_TRUE(JsonStore::load(dir / "other.json"));
}

// The next load must never refuse what a save wrote: too large for the limit even
// without indentation, or refused by the store's own test, is not written.
TEST(JsonStoreTest, SaveNeverWritesWhatItsLoadRefuses)
{
    TempDir dir;
    const auto file = dir / "recent.json";
    constexpr std::uint64_t limit = 1024;
    const auto list = [](int count) {
        nlohmann::json items = nlohmann::json::array();
        for (int i = 0; i < count; ++i)
            items.push_back({{"n", i}});
        return nlohmann::json{{"items", items}};
    };
    ASSERT_GT(list(60).dump(2).size(), limit);
    ASSERT_LT(list(60).dump().size(), limit);
    ASSERT_TRUE(JsonStore::save(file, list(60), limit));
    auto loaded = JsonStore::load(file, limit);
    ASSERT_TRUE(loaded && *loaded);
    EXPECT_FALSE((*loaded)->restoredFromBackup);
    EXPECT_EQ((*loaded)->value, list(60));

    const std::string before = TempDir::read(file);
    const auto tooLarge = JsonStore::save(file, list(200), limit);
    ASSERT_FALSE(tooLarge);
    EXPECT_EQ(tooLarge.error().kind, JsonStoreError::Kind::writeFailed);
    const auto accepts = [](const nlohmann::json& value) { return value.contains("items"); };
    EXPECT_FALSE(JsonStore::save(file, {{"other", 1}}, limit, accepts));
    EXPECT_EQ(TempDir::read(file), before);
}

// Temporary files of a writer that was killed are removed by the next write; a
// live writer's (locked) temporary file is left alone.
TEST(JsonStoreTest, NextWriteRemovesOrphanedTemporaryFiles)
{
    TempDir dir;
    const auto orphan = dir.write(".a.json.tmp-orphan", "{\"half");
    const auto backupOrphan = dir.write(".a.json.backup.tmp-orphan", "{");
    const auto live = dir.write(".a.json.tmp-live", "{");
    const auto unrelated = dir.write(".b.json.tmp-other", "{");
    const int held = ::open(live.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    ASSERT_TRUE(JsonStore::save(dir / "a.json", {{"version", 1}}));
    ASSERT_TRUE(JsonStore::save(dir / "a.json", {{"version", 2}})); // writes the backup too
    EXPECT_FALSE(fs::exists(orphan));
    EXPECT_FALSE(fs::exists(backupOrphan));
    EXPECT_TRUE(fs::exists(live));
    EXPECT_TRUE(fs::exists(unrelated));
    ::close(held);
}

TEST(JsonStoreTest, SavingOverADamagedFileKeepsTheGoodBackup)
{
    TempDir dir;
    const auto file = dir / "a.json";
    ASSERT_TRUE(JsonStore::save(file, {{"version", 1}}));
    ASSERT_TRUE(JsonStore::save(file, {{"version", 2}})); // backup holds version 1
    dir.write("a.json", "garbage");
    ASSERT_TRUE(JsonStore::save(file, {{"version", 3}}));
    EXPECT_EQ(nlohmann::json::parse(TempDir::read(JsonStore::backupPath(file)))["version"], 1);
    bool damagedKept = false;
    for (const auto& entry : fs::directory_iterator(dir.path()))
        damagedKept |= TempDir::read(entry.path()) == "garbage";
    EXPECT_TRUE(damagedKept);
}

TEST(JsonStoreTest, DamagedFileWithoutBackupIsAnError)
{
    TempDir dir;
    dir.write("x.json", "[1,");
    auto loaded = JsonStore::load(dir / "x.json");
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().kind, JsonStoreError::Kind::damaged);
    EXPECT_EQ(loaded.error().message(), "Файл «x.json» повреждён, и его резервную копию открыть не удалось.");
}

// Run without root's file-access powers, so that it tests the same thing in CI.
TEST(JsonStoreTest, UnreadableFileIsNeverReplaced)
{
    TempDir dir;
    const auto file = dir.write("locked.json", "{\"version\":1}");
    fs::permissions(file, fs::perms::none);
    const auto failures = test::runWithoutFileAccess([&]() -> std::string {
        auto saved = JsonStore::save(file, {{"version", 2}});
        if (saved)
            return "an unreadable file was replaced";
        if (saved.error().kind != JsonStoreError::Kind::readFailed)
            return "the failure is not a read failure: " + saved.error().message();
        const auto loaded = JsonStore::load(file);
        if (loaded || loaded.error().kind != JsonStoreError::Kind::readFailed)
            return "loading an unreadable file is not a read failure";
        return {};
    });
    if (!failures)
        GTEST_SKIP() << "the file-access capabilities cannot be dropped here";
    EXPECT_EQ(*failures, "");
    fs::permissions(file, fs::perms::owner_read);
    EXPECT_EQ(TempDir::read(file), "{\"version\":1}");
    EXPECT_FALSE(fs::exists(JsonStore::backupPath(file)));
}

TEST(JsonStoreTest, WriteIntoUnwritableFolderFailsWithSentence)
{
    TempDir dir;
    dir.write("plain-file", "x");
    auto saved = JsonStore::save(dir / "plain-file" / "sub" / "a.json", {{"version", 1}});
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().message(),
              "Не удалось сохранить файл «a.json». Проверьте свободное место и доступ к диску.");
}

// A child process rewrites the file with two alternating contents and is killed
// at random moments; every time the file must decode and be one of the two whole.
TEST(JsonStoreTest, KillDuringWriteLeavesOldOrNewFileWhole)
{
    TempDir dir;
    const auto file = dir / "killed.json";
    std::mt19937 random(42);
    std::uniform_int_distribution<int> delayMicros(0, 40000);
    for (int round = 0; round < 25; ++round) {
        int output[2];
        ASSERT_EQ(::pipe(output), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, output[0]);
        const std::string helper = QUOR_JSON_WRITER_HELPER;
        const std::string target = file.string();
        char* argv[] = {const_cast<char*>(helper.c_str()), const_cast<char*>(target.c_str()), nullptr};
        pid_t child = 0;
        ASSERT_EQ(posix_spawn(&child, helper.c_str(), &actions, nullptr, argv, environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(output[1]);
        char ready[6] = {};
        ASSERT_EQ(::read(output[0], ready, 5), 5); // the first save is complete
        ::close(output[0]);

        std::this_thread::sleep_for(std::chrono::microseconds(delayMicros(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));

        const auto text = TempDir::read(file);
        const auto value = nlohmann::json::parse(text, nullptr, false);
        ASSERT_FALSE(value.is_discarded()) << "round " << round << ": the file is torn";
        const auto payload = value["payload"].get<std::string>();
        ASSERT_EQ(payload.size(), 512u * 1024u);
        ASSERT_EQ(payload.front(), value["generation"] == 0 ? 'a' : 'b');
        ASSERT_EQ(payload.find_first_not_of(payload.front()), std::string::npos);
    }
    // Whatever temporary files the kills left, the next write clears them.
    ASSERT_TRUE(JsonStore::save(file, {{"version", 1}}));
    for (const auto& entry : fs::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
}

} // namespace
} // namespace quor::core
