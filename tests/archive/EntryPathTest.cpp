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
    for (const char* unsafe : {"", "/x", "\\x", "c:x", "..", "../x", "..x", "a/../..", "~root/x"}) {
        EXPECT_FALSE(EntryPath::safeZipPath(unsafe)) << unsafe;
        EXPECT_FALSE(EntryPath::safeRelativePath(unsafe)) << unsafe;
    }
    // The second character, not the second byte, is tested for a drive colon.
    EXPECT_FALSE(EntryPath::safeZipPath("Ж:x"));
    EXPECT_EQ(EntryPath::safeZipPath("Жx:"), "Жx:");
}

} // namespace
} // namespace quor::archive
