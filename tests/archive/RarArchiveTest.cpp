// SPDX-License-Identifier: LicenseRef-Quor
#include "archive/RarArchive.h"

#include "RarBuilder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace quor::archive {
namespace {

using test::RarBuilderEntry;
using quor::test::TempDir;
using RarArchiveKind = RarArchive::Error::Kind;

// Runs the RAR reader over small archives from the builder: first the limits on unpacked size,
// then the listing of entries. The limits are checked against RAR 4 and RAR 5 with the same
// entries, each archive written to a temporary folder, opened and extracted. The listing uses RAR
// 5, which is the format where the builder writes hard links.
TEST(RarArchiveTest, CountsTheBytesActuallyProduced)
{
    for (const int format : {4, 5}) {
        const auto build = [&](const std::vector<RarBuilderEntry>& entries) {
            return format == 4 ? test::buildRar4(entries) : test::buildRar5(entries);
        };
        TempDir dir;
        const auto extractWith = [&](const std::string& bytes, RarArchive::Limits limits) {
            dir.write("in.rar", bytes);
            auto archive = RarArchive::open(dir / "in.rar");
            EXPECT_TRUE(archive);
            std::filesystem::create_directories(dir / "out");
            return archive->extractAll(dir / "out", {}, limits);
        };
        const std::string hundred(100, 'x');

        // 100 bytes against an entry limit of 50; the archive limit of 1000 is out of reach, so it
        // cannot be what refuses.
        auto entry = extractWith(build({{.name = "a", .data = hundred}}), {.entry = 50, .archive = 1000});
        ASSERT_FALSE(entry) << format;
        EXPECT_EQ(entry.error().kind, RarArchiveKind::entryTooLarge);
        EXPECT_EQ(entry.error().size, 100u);

        // Each entry fits its limit of 1000, but 100 + 100 passes 150, so the sum has to be
        // carried from one entry to the next.
        auto total = extractWith(build({{.name = "a", .data = hundred}, {.name = "b", .data = hundred}}),
                                 {.entry = 1000, .archive = 150});
        ASSERT_FALSE(total) << format;
        EXPECT_EQ(total.error().kind, RarArchiveKind::archiveTooLarge);

        // A header declaring 1 byte for 100 stored bytes is caught by what it produces.
        auto lying = extractWith(build({{.name = "c", .data = hundred, .declaredSize = 1}}), {});
        // The builder still records 100 packed bytes and their checksum; only the unpacked size
        // says 1.
        ASSERT_FALSE(lying) << format;
        EXPECT_EQ(lying.error().description, "архив повреждён");
    }
}

TEST(RarArchiveTest, ListsEntriesWithNamesSizesAndLinks)
{
    TempDir dir;
    dir.write("in.rar", test::buildRar5({{.name = "dir", .directory = true},
                                         {.name = "dir/a", .data = "abc"},
                                         {.name = "h", .hardlinkTarget = "dir/a"}}));
    auto archive = RarArchive::open(dir / "in.rar");
    ASSERT_TRUE(archive);
    EXPECT_FALSE(archive->needsPassword());
    auto entries = archive->entries();
    ASSERT_TRUE(entries);
    // Stops here on a wrong count, since the lines below index into the list.
    ASSERT_EQ(entries->size(), 3u);
    EXPECT_EQ((*entries)[1].fileName, "dir/a");
    EXPECT_EQ((*entries)[1].uncompressedSize, 3);
    EXPECT_EQ((*entries)[2].hardlinkTarget, "dir/a");
}

} // namespace
} // namespace quor::archive
