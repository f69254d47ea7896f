// SPDX-License-Identifier: LicenseRef-Quor
#include "archive/SafeDestination.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace quor::archive {
namespace {

using namespace std::string_literals;
using quor::test::TempDir;

std::span<const std::uint8_t> bytesOf(const std::string& text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The destination refuses what the system would read as a parent reference even
// when a caller skipped the path test: a ".." component, or one that a NUL cuts to "..".
TEST(SafeDestinationTest, RefusesParentAndNulComponentsWhateverTheCallerTested)
{
    TempDir dir;
    dir.write("victim", "kept");
    auto destination = SafeDestination::open(dir / "out/in");
    ASSERT_TRUE(destination);
    for (const std::string& path : {"..\0/..\0/victim"s, "a/..\0/..\0/victim"s, "../victim"s, "a/../../victim"s,
                                    "a\0b/c"s, "ok/..\0"s, ".."s}) {
        EXPECT_FALSE(destination->writeFile(path, bytesOf("evil"))) << path;
        EXPECT_FALSE(destination->createDirectories(path)) << path;
    }
    // Folders before the refused component may be made, but only inside.
    EXPECT_EQ(TempDir::read(dir / "victim"), "kept");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "out"), {}), 1);
    for (const auto& item : std::filesystem::recursive_directory_iterator(dir / "out/in"))
        EXPECT_TRUE(item.is_directory()) << item.path();

    ASSERT_TRUE(destination->writeFile("..IM2.dcm", bytesOf("slice")));
    EXPECT_EQ(TempDir::read(dir / "out/in/..IM2.dcm"), "slice");
}

} // namespace
} // namespace quor::archive
