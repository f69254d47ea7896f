// SPDX-License-Identifier: LicenseRef-Quor
#include "core/JsonStore.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <random>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace quor::core {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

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

TEST(JsonStoreTest, UnreadableFileIsNeverReplaced)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads files without read permission";
    TempDir dir;
    const auto file = dir.write("locked.json", "{\"version\":1}");
    fs::permissions(file, fs::perms::none);
    auto saved = JsonStore::save(file, {{"version", 2}});
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().kind, JsonStoreError::Kind::readFailed);
    fs::permissions(file, fs::perms::owner_read);
    EXPECT_EQ(TempDir::read(file), "{\"version\":1}");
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
}

} // namespace
} // namespace quor::core
