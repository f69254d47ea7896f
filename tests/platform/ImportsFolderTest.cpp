// SPDX-License-Identifier: LicenseRef-Quor
#include "platform/ImportsFolder.h"

#include "platform/FileLock.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace quor::platform {
namespace {

namespace fs = std::filesystem;

TEST(FileLockTest, OneHolderAtATimeAndRemovedFilesAreNotHeld)
{
    quor::test::TempDir dir;
    const fs::path path = dir / "a.lock";
    EXPECT_FALSE(FileLock::acquireExisting(path)); // nothing there yet
    std::optional<FileLock> first = FileLock::acquire(path);
    ASSERT_TRUE(first);
    EXPECT_FALSE(FileLock::acquire(path)); // held: also within one process
    EXPECT_FALSE(FileLock::acquireExisting(path));
    first.reset();
    auto second = FileLock::acquireExisting(path);
    ASSERT_TRUE(second);
    second->removeFileAndRelease();
    EXPECT_FALSE(fs::exists(path));
    fs::create_directory_symlink(dir.path(), dir / "link.lock");
    EXPECT_FALSE(FileLock::acquire(dir / "link.lock")); // never through a link
}

// A cleaner takes every lock file it can lock for abandoned and removes it. A
// lock file being made must never fall to it between its creation and its lock.
TEST(FileLockTest, ACleanerNeverTakesALockFileBeingMade)
{
    quor::test::TempDir dir;
    const fs::path path = dir / "new.lock";
    std::atomic<bool> stop{false};
    std::thread cleaner([&] {
        while (!stop) {
            if (auto taken = FileLock::acquireExisting(path))
                taken->removeFileAndRelease();
        }
    });
    int lost = 0;
    for (int i = 0; i < 5000; ++i) {
        auto made = FileLock::acquire(path);
        if (!made)
            ++lost;
        else
            made->removeFileAndRelease();
    }
    stop = true;
    cleaner.join();
    EXPECT_EQ(lost, 0);
}

TEST(ImportsFolderTest, RunningCopiesKeepTheirFoldersAndTheRestIsEmptied)
{
    quor::test::TempDir dir;
    const fs::path root = dir / "imports";
    auto first = ImportsFolder::claim(root);
    ASSERT_TRUE(first);
    dir.write("imports/" + first->path().filename().string() + "/study/IM1", "a");
    std::optional<ImportsFolder> second = ImportsFolder::claim(root);
    ASSERT_TRUE(second);
    EXPECT_NE(first->path(), second->path());
    const fs::path secondPath = second->path();
    dir.write("imports/" + secondPath.filename().string() + "/IM2", "b");
    // Leftovers of copies that ended: a folder without a lock, a stray file, an old marker.
    dir.write("imports/8D4A9C1E-5B7F-4E2A-9C3D-1F2E3D4C5B6A/IM3", "c");
    dir.write("imports/.metadata_never_index", "");

    ImportsFolder::removeUnclaimed(root);
    EXPECT_TRUE(fs::exists(first->path() / "study" / "IM1"));
    EXPECT_TRUE(fs::exists(secondPath / "IM2"));
    EXPECT_FALSE(fs::exists(root / "8D4A9C1E-5B7F-4E2A-9C3D-1F2E3D4C5B6A"));
    EXPECT_FALSE(fs::exists(root / ".metadata_never_index"));

    second.reset(); // that copy has quit
    ImportsFolder::removeUnclaimed(root);
    EXPECT_FALSE(fs::exists(secondPath));
    EXPECT_FALSE(fs::exists(root / (secondPath.filename().string() + ".lock")));
    EXPECT_TRUE(fs::exists(first->path() / "study" / "IM1"));
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(root))
        ++entries;
    EXPECT_EQ(entries, 2u); // the first copy's folder and its lock
}

} // namespace
} // namespace quor::platform
