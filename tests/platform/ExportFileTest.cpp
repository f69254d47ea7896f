// SPDX-License-Identifier: LicenseRef-Quor
// Writing a chosen export file: whole or not at all, nothing of ours left beside it, even
// after a kill during the write once the next start has swept.
#include "platform/ExportFile.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <set>
#include <string>
#include <thread>

namespace quor::platform {
namespace {

namespace fs = std::filesystem;

std::set<std::string> namesIn(const fs::path& folder)
{
    std::set<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        names.insert(it->path().filename().string());
    return names;
}

std::string contentOf(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeText(const fs::path& file, const std::string& text)
{
    std::ofstream(file, std::ios::binary) << text;
}

struct ExportFileTest : ::testing::Test {
    quor::test::TempDir dir;
    fs::path folder = dir.path() / "Экспорт на флешку";
    fs::path journal = dir.path() / "journal";
    void SetUp() override { fs::create_directories(folder); }
};

// Both ways of staging (the second is what FAT sticks and network shares get): a new file
// and a replaced one hold exactly the bytes, the replaced one keeps its permissions, and
// neither a part nor a journal record is left.
TEST_F(ExportFileTest, WritesWholeFilesAndLeavesNothingBeside)
{
    for (const ExportStaging staging : {ExportStaging::unnamedWherePossible, ExportStaging::namedPart}) {
        SCOPED_TRACE(static_cast<int>(staging));
        const fs::path target = folder / "Отчёт пациента.pdf";
        fs::remove(target);
        ASSERT_TRUE(writeExportFile(target, "first", journal, staging));
        EXPECT_EQ(contentOf(target), "first");
        ::chmod(target.c_str(), 0600);
        const std::string larger(300000, 'x');
        ASSERT_TRUE(writeExportFile(target, larger, journal, staging));
        EXPECT_EQ(contentOf(target), larger);
        struct stat info {};
        ASSERT_EQ(::stat(target.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        EXPECT_EQ(namesIn(folder), std::set<std::string>{"Отчёт пациента.pdf"});
        EXPECT_TRUE(namesIn(journal).empty());
    }
}

TEST_F(ExportFileTest, AFolderThatIsGoneIsAFailureAndNothingIsMade)
{
    for (const ExportStaging staging : {ExportStaging::unnamedWherePossible, ExportStaging::namedPart}) {
        const auto written = writeExportFile(folder / "нет" / "снимок.png", "x", journal, staging);
        ASSERT_FALSE(written);
        EXPECT_FALSE(written.error().empty());
        EXPECT_TRUE(namesIn(folder).empty());
        EXPECT_TRUE(namesIn(journal).empty());
    }
}

// A writer killed while its part is being written: the chosen file still holds what it had,
// and the sweep of the next start removes the part and its record.
TEST_F(ExportFileTest, APartOfAKilledWriteIsGoneAfterTheNextStartsSweep)
{
    const fs::path target = folder / "снимок.png";
    writeText(target, "old picture");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const std::string huge(std::size_t{256} << 20, 'p');
        (void)writeExportFile(target, huge, journal, ExportStaging::namedPart);
        ::_exit(0);
    }
    bool partSeen = false;
    for (int i = 0; i < 20000 && !partSeen; ++i) {
        for (const std::string& name : namesIn(folder))
            partSeen = partSeen || name.starts_with(".снимок.png.quor-part-");
        if (!partSeen)
            std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(partSeen);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the write ended before the kill";
    EXPECT_EQ(contentOf(target), "old picture");
    EXPECT_EQ(namesIn(folder).size(), 2u) << "the killed write's part";
    EXPECT_EQ(namesIn(journal).size(), 1u);

    removeAbandonedExportParts(journal);
    EXPECT_EQ(namesIn(folder), std::set<std::string>{"снимок.png"});
    EXPECT_TRUE(namesIn(journal).empty());
    EXPECT_EQ(contentOf(target), "old picture");
}

// The sweep leaves a part another running copy is writing (it holds the part's lock), and a
// recorded path that is not a part of ours.
TEST_F(ExportFileTest, TheSweepLeavesLiveWritesAndFilesNotOurs)
{
    const fs::path live = folder / ".снимок.png.quor-part-1";
    const fs::path users = folder / "снимок.png";
    writeText(live, "being written");
    writeText(users, "the user's");
    fs::create_directories(journal);
    writeText(journal / "a.part", live.string());
    writeText(journal / "b.part", users.string());
    const int held = ::open(live.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    removeAbandonedExportParts(journal);
    EXPECT_TRUE(fs::exists(live));
    EXPECT_TRUE(fs::exists(users));
    EXPECT_EQ(namesIn(journal), std::set<std::string>{"a.part"});

    ::close(held); // the other copy was killed
    removeAbandonedExportParts(journal);
    EXPECT_FALSE(fs::exists(live));
    EXPECT_EQ(contentOf(users), "the user's");
    EXPECT_TRUE(namesIn(journal).empty());
}

} // namespace
} // namespace quor::platform
