// SPDX-License-Identifier: LicenseRef-Quor
#include "archive/EntryPath.h"

#include <gtest/gtest.h>

namespace quor::archive {
namespace {

TEST(EntryPathTest, StandardizesRelativePaths)
{
    const std::vector<std::pair<std::string, std::string>> table = {
        {"a/b", "a/b"},         {"./a//b/./c/", "a/b/c"}, {"a/../b", "b"},        {"a/b/../../c", "c"},
        {"../a", "../a"},       {"a/../../b", "../b"},     {"..", ".."},           {".", ""},
        {"a/..", ""},           {"~/x", "/home/x"},        {"x/~", "x/~"},         {"~nosuchuser-quor/x", "~nosuchuser-quor/x"},
        {"/abs/../x", "/x"},
    };
    for (const auto& [path, expected] : table)
        EXPECT_EQ(EntryPath::standardize(path), expected) << path;
}

TEST(EntryPathTest, AppliesTheZipAndTheSevenZipRules)
{
    // A backslash is an ordinary character in ZIP names but a separator in 7z and RAR.
    EXPECT_EQ(EntryPath::safeZipPath("dir\\file"), "dir\\file");
    EXPECT_EQ(EntryPath::safeRelativePath("dir\\file"), "dir/file");
    EXPECT_EQ(EntryPath::safeZipPath("a\\..\\..\\x"), "a\\..\\..\\x");
    EXPECT_FALSE(EntryPath::safeRelativePath("a\\..\\..\\x"));
    using namespace std::string_literals;
    // A NUL anywhere is refused: the system would read "..\0" as "..".
    for (const std::string& unsafe : {""s, "/x"s, "\\x"s, "c:x"s, ".."s, "../x"s, "a/../.."s, "~root/x"s,
                                      "a/..\0/..\0/x"s, "x\0"s, "\0"s}) {
        EXPECT_FALSE(EntryPath::safeZipPath(unsafe)) << unsafe;
        EXPECT_FALSE(EntryPath::safeRelativePath(unsafe)) << unsafe;
    }
    // A name that only begins with two dots is an ordinary file name.
    for (const char* safe : {"..IM2.dcm", "..x", "a/..b/c", "...", "a/../..x"}) {
        EXPECT_EQ(EntryPath::safeZipPath(safe), EntryPath::standardize(safe)) << safe;
        EXPECT_EQ(EntryPath::safeRelativePath(safe), EntryPath::standardize(safe)) << safe;
    }
    // The second character, not the second byte, is tested for a drive colon.
    EXPECT_FALSE(EntryPath::safeZipPath("Ж:x"));
    EXPECT_EQ(EntryPath::safeZipPath("Жx:"), "Жx:");
}

TEST(EntryPathTest, TellsAFolderNameThatStandsForTheDestinationItself)
{
    using namespace std::string_literals;
    for (const char* root : {"./", ".", ".//", "./.", "a/..", "a/../"}) {
        EXPECT_TRUE(EntryPath::namesDestinationFolder(root, false)) << root;
        EXPECT_TRUE(EntryPath::namesDestinationFolder(root, true)) << root;
    }
    // A backslash separates only in the 7z and RAR reading.
    EXPECT_FALSE(EntryPath::namesDestinationFolder(".\\", false));
    EXPECT_TRUE(EntryPath::namesDestinationFolder(".\\", true));
    for (const std::string& other : {""s, "/"s, "\\"s, "/."s, "c:."s, ".."s, "../"s, "~/.."s, "a"s, "./a/"s, ".\0/"s})
        EXPECT_FALSE(EntryPath::namesDestinationFolder(other, true)) << other;
}

} // namespace
} // namespace quor::archive
