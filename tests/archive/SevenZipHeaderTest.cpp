// SPDX-License-Identifier: LicenseRef-Quor
#include "archive/SevenZipHeader.h"

#include "SevenZipBuilder.h"
#include "SevenZipTestSupport.h"
#include "archive/SevenZipDecoder.h"

#include <gtest/gtest.h>

namespace quor::archive {
namespace {

using quor::test::TempDir;

// Checks that the file names SevenZipHeader reads from a 7z header match what was packed, and that
// damaged input gives no names at all. The archives are hand-made with test::buildSevenZip, copies
// of such a one with a bit flipped or the end cut, or packed by 7zz at test time. For the 7zz
// archives libarchiveNames reads the same file through SevenZipDecoder, and the two lists must
// agree in order too.
std::vector<std::u16string> libarchiveNames(const std::filesystem::path& archive, const std::filesystem::path& scratch)
{
    auto decoder = SevenZipDecoder::open(archive, scratch, 1 << 20);
    EXPECT_TRUE(decoder);
    std::vector<std::u16string> names;
    // EXPECT_TRUE does not return, and a fatal ASSERT cannot stand in a function that returns a
    // value, so a decoder that failed to open is skipped here.
    if (decoder) {
        for (const auto& item : decoder->items())
            names.push_back(item.name);
    }
    return names;
}

TEST(SevenZipHeaderTest, ReadsTheNamesOfAHandMadeHeaderAsStored)
{
    TempDir dir;
    std::u16string lone = u"a";
    // 0xDFFF is a low surrogate with no high one before it, so this name is not valid UTF-16 and
    // must still come back unit for unit.
    lone += static_cast<char16_t>(0xDFFF);
    const std::string archive = test::buildSevenZip({{.name = u"Снимки\\IM1", .data = "1"}, {.name = lone, .data = "2"}});
    dir.write("built.7z", archive);
    EXPECT_EQ(SevenZipHeader::fileNames(dir / "built.7z", 0), (std::vector<std::u16string>{u"Снимки\\IM1", lone}));
    // Inside a self-extracting executable the archive is read from its start.
    dir.write("setup.exe", "MZ" + std::string(62, 'x') + archive);
    // 2 + 62 bytes stand before the archive, hence the offset 64.
    EXPECT_EQ(SevenZipHeader::fileNames(dir / "setup.exe", 64)->size(), 2u);
}

TEST(SevenZipHeaderTest, DamagedOrCutHeadersGiveNoNames)
{
    TempDir dir;
    const std::string archive = test::buildSevenZip({{.name = u"IM1", .data = "1"}});
    std::string badStart = archive;
    badStart[20] ^= 1; // the next header's size, under the start header's CRC
    std::string badHeader = archive;
    badHeader[badHeader.size() - 5] ^= 1; // inside the names, under the header's CRC
    // The 20 bytes of short.7z end inside the 32-byte signature header that opens a 7z file.
    const std::pair<const char*, std::string> cases[] = {
        {"start.7z", badStart},
        {"header.7z", badHeader},
        {"cut.7z", archive.substr(0, archive.size() - 3)},
        {"short.7z", archive.substr(0, 20)},
        {"none.7z", std::string(64, 'x')},
    };
    for (const auto& [name, bytes] : cases) {
        dir.write(name, bytes);
        EXPECT_FALSE(SevenZipHeader::fileNames(dir / name, 0)) << name;
    }
    EXPECT_FALSE(SevenZipHeader::fileNames(dir / "missing.7z", 0));
}

TEST(SevenZipHeaderTest, AgreesWithLibarchiveOnArchivesOf7Zip)
{
    if (!test::haveSevenZip())
        GTEST_SKIP() << "7zz is not installed";
    TempDir dir;
    for (std::size_t i = 0; i < 40; ++i)
        dir.write("src/Пациент " + std::to_string(i) + "/IM" + std::to_string(i), std::string(100 + i, 'a'));
    dir.write("src/empty", "");
    std::filesystem::create_directories(dir / "src/folder only");
    // The header packed with LZMA (the default), packed with the data's LZMA2 and
    // solid blocks, and not packed at all.
    const std::pair<const char*, const char*> variants[] = {
        {"lzma.7z", ""}, {"solid.7z", "-m0=lzma2 -ms=on"}, {"plain.7z", "-mhc=off"}};
    for (const auto& [name, switches] : variants) {
        ASSERT_TRUE(test::sevenZip(dir / "src", dir / name, switches)) << name;
        const auto names = SevenZipHeader::fileNames(dir / name, 0);
        ASSERT_TRUE(names) << name;
        EXPECT_EQ(names->size(), 82u) << name; // 40 folders, 40 files, "empty", "folder only"
        EXPECT_EQ(*names, libarchiveNames(dir / name, dir.path())) << name;
    }
}

} // namespace
} // namespace quor::archive
