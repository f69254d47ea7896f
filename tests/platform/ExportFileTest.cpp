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

// An export of several files killed while it assembles them: the hidden folder stays until
// the next start's sweep, which leaves a folder a live export holds and removes the rest.
TEST_F(ExportFileTest, TheFolderOfAKilledExportIsGoneAfterTheNextStartsSweep)
{
    const fs::path assembling = folder / ".quor-0B1D5E2A-7C44-4E0B-9C1A-3F2B8D6E5A10";
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto made = ExportFolder::make(assembling, journal);
        if (made)
            writeText(made->path() / "001.png", "first film");
        (void)::write(ready[1], made ? "y" : "n", 1);
        ::pause();
        ::_exit(0);
    }
    char made = 0;
    ASSERT_EQ(::read(ready[0], &made, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
    ASSERT_EQ(made, 'y');

    // While the export runs, the sweep of another copy's start leaves it be.
    removeAbandonedExportParts(journal);
    EXPECT_EQ(contentOf(assembling / "001.png"), "first film");
    EXPECT_EQ(namesIn(journal).size(), 1u);

    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_TRUE(fs::exists(assembling)) << "what the killed export left";
    removeAbandonedExportParts(journal);
    EXPECT_TRUE(namesIn(folder).empty());
    EXPECT_TRUE(namesIn(journal).empty());
}

// A finished export is under its final name with nothing beside it and no record; one that
// gave up on the way leaves nothing; a taken final name is refused and the taken folder kept.
TEST_F(ExportFileTest, AnExportFolderIsPublishedWholeOrLeavesNothing)
{
    {
        auto made = ExportFolder::make(folder / ".quor-6C0D2E1B-1F0A-4B7E-8D3C-5A9E7B2C4D11", journal);
        ASSERT_TRUE(made);
        writeText(made->path() / "001.dcm", "film");
        ASSERT_FALSE(made->publish(folder / "Quor-XRay-1"));
        EXPECT_TRUE(made->path().empty());
    }
    EXPECT_EQ(namesIn(folder), std::set<std::string>{"Quor-XRay-1"});
    EXPECT_EQ(contentOf(folder / "Quor-XRay-1" / "001.dcm"), "film");
    EXPECT_TRUE(namesIn(journal).empty());
    {
        auto made = ExportFolder::make(folder / ".pending-7D1E3F2C-2A1B-4C8F-9E4D-6B0F8C3D5E22", journal,
                                       fs::perms::owner_all);
        ASSERT_TRUE(made);
        writeText(made->path() / "001.dcm", "other film");
        EXPECT_EQ(made->publish(folder / "Quor-XRay-1"), std::errc::file_exists);
    }
    EXPECT_EQ(namesIn(folder), std::set<std::string>{"Quor-XRay-1"});
    EXPECT_EQ(contentOf(folder / "Quor-XRay-1" / "001.dcm"), "film");
    EXPECT_TRUE(namesIn(journal).empty());
    // Only hidden names that end in a UUID are ever made, so the sweep can tell them from the
    // user's folders.
    for (const char* name : {"Снимки", ".quor-3", "Снимки-8E2F4A3D-3B2C-4D9A-8F5E-7C1A9D4E6F33"})
        EXPECT_FALSE(ExportFolder::make(folder / name, journal)) << name;
    EXPECT_FALSE(ExportFolder::make(folder / "нет" / ".quor-8E2F4A3D-3B2C-4D9A-8F5E-7C1A9D4E6F33", journal));
    EXPECT_EQ(namesIn(folder), std::set<std::string>{"Quor-XRay-1"});
    EXPECT_TRUE(namesIn(journal).empty());
}

} // namespace
} // namespace quor::platform
