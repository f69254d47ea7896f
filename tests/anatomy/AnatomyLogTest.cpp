// SPDX-License-Identifier: LicenseRef-Quor
#include "anatomy/AnatomyLog.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <thread>

namespace quor::anatomy {
namespace {

// Checks that a log line gets a UTC stamp, that growth past a size limit cuts off the file's start
// at a line boundary, and that two threads writing at once leave whole lines. The append cases
// write to a file in a temporary folder of their own, while the last case reaches the default
// location through the environment.
constexpr std::size_t kStampedPrefix = 21; // "2024-03-05T14:07:09Z "

TEST(AnatomyLogTest, FirstLineCreatesTheFileWithAUtcStamp)
{
    const quor::test::TempDir dir;
    appendAnatomyLogLine(dir / "anatomy.log", "[MC] build start nx=2", false);
    const std::string text = quor::test::TempDir::read(dir / "anatomy.log");
    EXPECT_TRUE(std::regex_match(text, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ \[MC\] build start nx=2\n)")))
        << text;
}

TEST(AnatomyLogTest, TrimsOnlyAboveFourMebibytesToALineBoundary)
{
    const quor::test::TempDir dir;
    const auto file = dir / "anatomy.log";
    // 4,194,000 bytes of 100-byte lines, then a line of exactly 304 bytes: no trim.
    const std::string hundred = std::string(99, 'a') + "\n";
    std::string base;
    for (int i = 0; i < 41'940; ++i)
        base += hundred;
    dir.write("anatomy.log", base);
    // The stamp's 21 bytes, 282 of body and the line feed make 304, so the file ends exactly at
    // the limit.
    appendAnatomyLogLine(file, std::string(304 - kStampedPrefix - 1, 'b'), false);
    EXPECT_EQ(std::filesystem::file_size(file), 4'194'304U);

    // One byte more triggers the trim: the last MiB, cut after its first line feed.
    dir.write("anatomy.log", base);
    appendAnatomyLogLine(file, std::string(305 - kStampedPrefix - 1, 'c'), false);
    const std::string trimmed = quor::test::TempDir::read(file);
    EXPECT_LE(trimmed.size(), kAnatomyLogKeep);
    // The last 1,048,576 bytes hold the 305-byte line and 1,048,271 older bytes: 10,482 whole
    // lines and a 71-byte tail. Dropping the tail leaves 1,048,505.
    EXPECT_GT(trimmed.size(), kAnatomyLogKeep - 100);
    EXPECT_EQ(trimmed.substr(0, 99), std::string(99, 'a'));
    EXPECT_EQ(trimmed.back(), '\n');
    EXPECT_NE(trimmed.find(std::string(283, 'c')), std::string::npos);
}

TEST(AnatomyLogTest, AnOverlongLastLineLeavesAnEmptyFile)
{
    // The last MiB lies wholly inside the y line, so its only line feed is the final byte and
    // cutting after it leaves nothing.
    const std::string contents = std::string(3'500'000, 'x') + "\n" + std::string(1'200'000, 'y') + "\n";
    EXPECT_EQ(trimAnatomyLog(contents), "");
    EXPECT_EQ(trimAnatomyLog("short\n"), "short\n");
}

TEST(AnatomyLogTest, ConcurrentWritersNeverInterleave)
{
    const quor::test::TempDir dir;
    const auto file = dir / "anatomy.log";
    const auto writer = [&](char letter) {
        for (int i = 0; i < 200; ++i)
            appendAnatomyLogLine(file, std::string(500, letter), false);
    };
    std::thread first(writer, 'p');
    std::thread second(writer, 'q');
    first.join();
    second.join();
    const std::string text = quor::test::TempDir::read(file);
    std::size_t lines = 0;
    for (std::size_t start = 0; start < text.size(); ++lines) {
        const std::size_t end = text.find('\n', start);
        ASSERT_NE(end, std::string::npos);
        const std::string body = text.substr(start + kStampedPrefix, end - start - kStampedPrefix);
        EXPECT_TRUE(body == std::string(500, 'p') || body == std::string(500, 'q'));
        start = end + 1;
    }
    // 400 lines of 522 bytes make 208,800, far below the trim limit, so a smaller count cannot
    // come from trimming.
    EXPECT_EQ(lines, 400U);
}

TEST(AnatomyLogTest, WritesIntoTheApplicationDataFolder)
{
    const quor::test::TempDir dir;
    ::setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
    // No path is passed, so the variable must already be set for the line to land in the temporary
    // folder.
    anatomyLog("[Teeth3D] зубов 2");
    ::unsetenv("XDG_DATA_HOME");
    const std::string text = quor::test::TempDir::read(dir / "Marbelquist2" / "anatomy.log");
    EXPECT_NE(text.find(" [Teeth3D] зубов 2\n"), std::string::npos);
}

} // namespace
} // namespace quor::anatomy
