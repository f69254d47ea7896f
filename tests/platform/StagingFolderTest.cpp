// SPDX-License-Identifier: LicenseRef-Quor
#include "platform/StagingFolder.h"

#include "core/Uuid.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace quor::platform {
namespace {

namespace fs = std::filesystem;

struct RuleCase {
    const char* name;
    StagingRule rule;
};

// The two ways a store's writers hold their folders: the folder's own lock, and a lock
// file inside with a grace time for folders without one.
const std::vector<RuleCase> rules{
    {"folder lock", {.prefix = ".pending-", .asidePrefix = ".removed-", .permissions = fs::perms::owner_all}},
    {"lock file", {.prefix = ".partial-", .lockFileName = ".copy.lock", .missingLockGrace = std::chrono::minutes(10)}},
};

std::vector<std::string> entries(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::ranges::sort(names);
    return names;
}

// What a clean-up of an older build asks before it removes a folder: can it take the
// writer's lock? True when it cannot, so the folder counts as in use.
bool heldForOthers(const fs::path& folder, const StagingRule& rule)
{
    if (!rule.lockFileName.empty())
        return !FileLock::acquireExisting(folder / rule.lockFileName);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return held;
}

/// Another running copy of the program that makes a staging folder, writes into it and
/// then stays until it is killed, as a writer is in the middle of its work.
class HoldingChild {
public:
    HoldingChild(const fs::path& parent, const StagingRule& rule)
    {
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(ready[0]);
            auto folder = StagingFolder::make(parent, rule);
            if (folder)
                std::ofstream(folder->path() / "half.dcm") << "half";
            const std::string said = folder ? folder->path().string() : std::string();
            (void)!::write(ready[1], said.data(), said.size());
            ::close(ready[1]);
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        char buffer[4096];
        ssize_t count = 0;
        while ((count = ::read(ready[0], buffer, sizeof buffer)) > 0)
            m_folder.append(buffer, static_cast<std::size_t>(count));
        ::close(ready[0]);
    }
    ~HoldingChild() { kill(); }
    HoldingChild(const HoldingChild&) = delete;
    HoldingChild& operator=(const HoldingChild&) = delete;

    /// The child's folder; empty when it could not make one.
    fs::path folder() const { return m_folder; }

    /// Ends the child as a crash would: no destructor, no clean-up of its own.
    void kill()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
    std::string m_folder;
};

TEST(StagingFolderTest, LiveHoldersOfEveryProcessAreKeptAndAKilledOnesFolderIsRemoved)
{
    for (const RuleCase& c : rules) {
        SCOPED_TRACE(c.name);
        quor::test::TempDir dir;
        HoldingChild other(dir.path(), c.rule);
        ASSERT_FALSE(other.folder().empty());
        auto mine = StagingFolder::make(dir.path(), c.rule);
        ASSERT_TRUE(mine) << mine.error().message();
        std::ofstream(mine->path() / "half.dcm") << "half";

        // "<prefix><UUID>", each holder its own.
        for (const fs::path& folder : {other.folder(), mine->path()}) {
            const std::string name = folder.filename().string();
            ASSERT_TRUE(name.starts_with(c.rule.prefix)) << name;
            EXPECT_TRUE(core::Uuid::parse(name.substr(c.rule.prefix.size()))) << name;
            EXPECT_EQ(fs::status(folder).permissions() & ~c.rule.permissions, fs::perms::none) << name;
            EXPECT_TRUE(heldForOthers(folder, c.rule)) << name;
        }
        EXPECT_NE(other.folder(), mine->path());

        StagingFolder::removeAbandoned(dir.path(), c.rule);
        EXPECT_TRUE(fs::exists(other.folder() / "half.dcm"));
        EXPECT_TRUE(fs::exists(mine->path() / "half.dcm"));

        other.kill();
        EXPECT_TRUE(fs::exists(other.folder() / "half.dcm")); // nobody cleans up after a crash but the next listing
        StagingFolder::removeAbandoned(dir.path(), c.rule);
        EXPECT_FALSE(fs::exists(other.folder()));
        EXPECT_EQ(entries(dir.path()), std::vector<std::string>{mine->path().filename().string()});

        mine = std::unexpected(std::error_code());
        EXPECT_TRUE(entries(dir.path()).empty());
    }
}

// A clean-up may list a folder in the instant between its creation and its lock: the
// writer must never be left holding a folder that is gone.
TEST(StagingFolderTest, ACleanerRunningAlongsideNeverTakesAFolderBeingMade)
{
    for (const RuleCase& c : rules) {
        SCOPED_TRACE(c.name);
        quor::test::TempDir dir;
        std::atomic<bool> stop{false};
        std::thread cleaner([&] {
            while (!stop)
                StagingFolder::removeAbandoned(dir.path(), c.rule);
        });
        int lost = 0;
        for (int i = 0; i < 2000; ++i) {
            auto made = StagingFolder::make(dir.path(), c.rule);
            if (!made || !std::ofstream(made->path() / "file") || !fs::exists(made->path() / "file"))
                ++lost;
        }
        stop = true;
        cleaner.join();
        EXPECT_EQ(lost, 0);
        EXPECT_TRUE(entries(dir.path()).empty());
    }
}

TEST(StagingFolderTest, ItemsAndFoldersMoveOnlyToFreePlacesAndWhatIsLeftGoesWithTheHolder)
{
    for (const RuleCase& c : rules) {
        SCOPED_TRACE(c.name);
        quor::test::TempDir dir;
        const fs::path taken = dir.write("taken/keep.txt", "keep").parent_path();

        // An item moved out of a staging folder, as an image or a series is.
        auto staging = StagingFolder::make(dir.path(), c.rule);
        ASSERT_TRUE(staging);
        fs::create_directory(staging->path() / "item");
        std::ofstream(staging->path() / "item" / "image.json") << "{}";
        EXPECT_EQ(staging->moveOut("item", taken), std::errc::file_exists);
        EXPECT_FALSE(staging->moveOut("item", dir / "image"));
        EXPECT_TRUE(fs::exists(dir / "image" / "image.json"));
        staging = std::unexpected(std::error_code());

        // A whole folder published, as a study or a scan is; a failed publish leaves nothing.
        auto failed = StagingFolder::make(dir.path(), c.rule);
        ASSERT_TRUE(failed);
        std::ofstream(failed->path() / "scan.json") << "{}";
        EXPECT_TRUE(failed->publish(taken));
        failed = std::unexpected(std::error_code());
        auto published = StagingFolder::make(dir.path(), c.rule);
        ASSERT_TRUE(published);
        std::ofstream(published->path() / "scan.json") << "{}";
        EXPECT_FALSE(published->publish(dir / "scan"));
        EXPECT_TRUE(published->path().empty());
        published = std::unexpected(std::error_code());

        EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"image", "scan", "taken"}));
        EXPECT_EQ(entries(dir / "scan"), std::vector<std::string>{"scan.json"}); // no lock file carried along
        EXPECT_EQ(entries(taken), std::vector<std::string>{"keep.txt"});
    }
}

} // namespace
} // namespace quor::platform
