// SPDX-License-Identifier: LicenseRef-Quor
#include "archive/ArchiveExpander.h"

#include "SevenZipBuilder.h"
#include "ZipBuilder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>

namespace quor::archive {
namespace {

using quor::test::TempDir;

// Checks how the kind of an archive is told from a file and how each kind reaches its extractor,
// using archives built in memory and written to a temporary folder. The first test asks kindOf
// about names and contents. The second unpacks with expand and reads the files back, then hands
// archives to the wrong reader and looks at the error that comes out.
TEST(ArchiveExpanderTest, RecognisesArchivesByNameAndSelfExtractingSevenZipByContent)
{
    TempDir dir;
    const std::string sevenZip = test::buildSevenZip({{.name = u"a.dcm", .data = "slice"}});
    // The content is no archive and the next two files are empty, so for these extensions the name
    // alone decides, in either letter case.
    dir.write("scan.ZIP", "anything");
    dir.write("scan.rar", "");
    dir.write("scan.7z", "");
    // The archive starts 4096 bytes in, after 2 for MZ and 4094 of filler, so looking at the start
    // of the file is not enough.
    dir.write("setup.exe", "MZ" + std::string(4094, 'x') + sevenZip);
    dir.write("renamed.exe", sevenZip); // a bare archive is no program
    dir.write("viewer.exe", "MZ no archive here");
    // A whole 7z archive under a .txt name has no kind: content counts only together with the
    // right name.
    dir.write("notes.txt", sevenZip);
    const std::pair<const char*, std::optional<ArchiveKind>> cases[] = {
        {"scan.ZIP", ArchiveKind::zip},       {"scan.rar", ArchiveKind::rar},   {"scan.7z", ArchiveKind::sevenZip},
        {"setup.exe", ArchiveKind::sevenZip}, {"renamed.exe", std::nullopt}, {"viewer.exe", std::nullopt},
        {"notes.txt", std::nullopt},          {"missing.exe", std::nullopt},
    };
    for (const auto& [name, kind] : cases)
        EXPECT_EQ(ArchiveExpander::kindOf(dir / name), kind) << name;
}

TEST(ArchiveExpanderTest, EachKindGoesToItsExtractorAndFailuresKeepItsSentence)
{
    TempDir dir;
    dir.write("a.zip", test::ZipBuilder().add("CT/IM1", "zip slice").build());
    dir.write("setup.exe", "MZ" + std::string(100, 'x') + test::buildSevenZip({{.name = u"CT/IM1", .data = "7z slice"}}));
    std::vector<std::size_t> progress;
    ASSERT_TRUE(ArchiveExpander::expand(ArchiveKind::zip, dir / "a.zip", dir / "zip",
                                        [&](std::size_t done, std::size_t) { progress.push_back(done); }));
    EXPECT_EQ(TempDir::read(dir / "zip" / "CT" / "IM1"), "zip slice");
    EXPECT_FALSE(progress.empty());
    // The .exe is passed as it is, so the reader itself has to get past the 102 bytes ahead of the
    // archive.
    ASSERT_TRUE(ArchiveExpander::expand(ArchiveKind::sevenZip, dir / "setup.exe", dir / "7z"));
    EXPECT_EQ(TempDir::read(dir / "7z" / "CT" / "IM1"), "7z slice");

    // The ZIP file read as RAR or 7z is refused by that reader, in its words.
    for (const ArchiveKind kind : {ArchiveKind::rar, ArchiveKind::sevenZip}) {
        const auto refused = ArchiveExpander::expand(kind, dir / "a.zip", dir / "wrong");
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().archive, kind);
        EXPECT_FALSE(refused.error().message().empty());
    }
    const auto notZip = ArchiveExpander::expand(ArchiveKind::zip, dir / "setup.exe", dir / "wrong");
    ASSERT_FALSE(notZip);
    EXPECT_EQ(notZip.error().archive, ArchiveKind::zip);
    // Two readers refuse the same file and their sentences must differ, or the user could not tell
    // which format was tried.
    EXPECT_NE(notZip.error().message(), ArchiveExpander::expand(ArchiveKind::rar, dir / "setup.exe", dir / "w2")
                                            .error()
                                            .message());
}

} // namespace
} // namespace quor::archive
