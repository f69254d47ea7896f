// SPDX-License-Identifier: LicenseRef-Quor
#include "archive/SevenZipArchive.h"

#include "SevenZipBuilder.h"
#include "archive/ArchiveLimits.h"
#include "SevenZipTestSupport.h"
#include "archive/SafeDestination.h"
#include "archive/SevenZipDecoder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace quor::archive {
namespace {

using quor::test::TempDir;
using FailureKind = SevenZipArchive::Failure::Kind;

// Tests 7z reading at three levels: the archive with its entry list, the decoder below it and the
// buffer that holds decoded data. The fixture packs a small folder with 7zz and skips its tests
// when the tool is absent; the last two tests use hand-built bytes or bare codes and run without
// it. An archive is first located in the file, then opened to get its entries, and each entry is
// extracted through a SafeDestination. Several tests alter or cut the packed plain.7z at fixed
// offsets, which works because the repeatable pseudo-random filler made here hardly compresses.
std::string patterned(std::size_t size, unsigned seed)
{
    std::string out(size, '\0');
    std::uint32_t state = seed;
    for (auto& c : out) {
        // The multiplication wraps modulo 2^32, which is well defined for unsigned values and
        // gives the same bytes on each run.
        state = state * 1664525u + 1013904223u;
        // The top byte is used because the low bits of such a generator repeat after short
        // periods. With seed 1 the first state is 1015568748, whose top byte is 60, the character
        // "<".
        c = static_cast<char>(state >> 24);
    }
    return out;
}

class SevenZipArchiveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp, and GoogleTest then leaves out the test body, so no test
        // runs without plain.7z.
        if (!test::haveSevenZip())
            GTEST_SKIP() << "7zz is not installed";
        // A large file in a folder, an empty file and a small file at the top cover the cases the
        // listing and extraction tests tell apart.
        dir.write("src/Снимки/IM0001", slice);
        dir.write("src/Снимки/empty", "");
        dir.write("src/note.txt", "note");
        ASSERT_TRUE(test::sevenZip(dir / "src", dir / "plain.7z"));
    }

    // Extracts each file entry under its own path and reads it back from disk, so callers compare
    // what was really written. It returns a value, so it has to use EXPECT: the ASSERT macros need
    // a void function.
    std::map<std::string, std::string> readAll(SevenZipArchive& archive)
    {
        auto destination = SafeDestination::open(dir / "out");
        std::map<std::string, std::string> contents;
        for (const auto& entry : archive.entries()) {
            // A folder entry has no content to compare; parents such as "Снимки" must come into
            // being through the files below them.
            if (entry.isDirectory)
                continue;
            auto written = archive.extract(entry, *destination, entry.path);
            EXPECT_TRUE(written) << entry.path;
            contents[entry.path] = TempDir::read(dir / "out" / entry.path);
        }
        return contents;
    }

    TempDir dir;
    // At 300,000 bytes this is the only file above the 100,000-byte threshold of the mapping test,
    // which also finds the item by this size.
    std::string slice = patterned(300'000, 1);
};

TEST_F(SevenZipArchiveTest, ListsAndExtractsAPlainArchive)
{
    EXPECT_EQ(SevenZipArchive::archiveOffset(dir / "plain.7z"), 0u);
    auto archive = SevenZipArchive::open(dir / "plain.7z", dir.path(), kSevenZipMapThreshold);
    ASSERT_TRUE(archive);
    // A map makes the comparison independent of the order of entries in the archive.
    std::map<std::string, std::pair<bool, std::uint64_t>> listed;
    for (const auto& entry : archive->entries())
        listed[entry.path] = {entry.isDirectory, entry.size};
    // The folder and the empty file both have size 0, so the directory flag alone separates them.
    // Paths are relative to src, without its name.
    EXPECT_EQ(listed, (std::map<std::string, std::pair<bool, std::uint64_t>>{
                          {"Снимки", {true, 0}},
                          {"Снимки/IM0001", {false, slice.size()}},
                          {"Снимки/empty", {false, 0}},
                          {"note.txt", {false, 4}}}));
    const auto contents = readAll(*archive);
    EXPECT_EQ(contents.at("Снимки/IM0001"), slice);
    EXPECT_EQ(contents.at("Снимки/empty"), "");
    EXPECT_EQ(contents.at("note.txt"), "note");
}

TEST_F(SevenZipArchiveTest, OpensTheArchiveInsideASelfExtractingExecutable)
{
    // "MZ" takes two bytes of the prefix, so the archive starts at exactly 0x30000.
    std::string executable = "MZ" + patterned(0x30000 - 2, 7);
    executable += TempDir::read(dir / "plain.7z");
    dir.write("setup.exe", executable);
    EXPECT_EQ(SevenZipArchive::archiveOffset(dir / "setup.exe"), 0x30000u);
    auto archive = SevenZipArchive::open(dir / "setup.exe", dir.path(), kSevenZipMapThreshold);
    ASSERT_TRUE(archive);
    EXPECT_EQ(readAll(*archive).at("Снимки/IM0001"), slice);
}

TEST_F(SevenZipArchiveTest, IgnoresExecutablesWithoutAValidStartHeader)
{
    const std::string plain = TempDir::read(dir / "plain.7z");
    // The prefix is 2 + 4094 = 4096 bytes long, so the position counts from the start of the
    // archive: position 8 is byte 4104 of the file.
    const auto embed = [&](std::size_t at, char value) {
        std::string bytes = "MZ" + std::string(4094, '\0') + plain;
        bytes[4096 + at] = value;
        return bytes;
    };
    // Byte 8 begins the start header's CRC, and flipping one bit surely makes it wrong. Byte 6 is
    // the major version, which is 0 in a normal archive. Dropping the last byte makes the next
    // header end one byte past the file. The short file has 31 bytes, one less than the 32-byte
    // start header.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"start header CRC", embed(8, static_cast<char>(plain[8] ^ 1))},
        {"major version", embed(6, 1)},
        {"next header past the end", ("MZ" + std::string(4094, '\0') + plain).substr(0, 4096 + plain.size() - 1)},
        {"short file", "MZ" + std::string(29, '\0')},
    };
    for (const auto& [what, bytes] : cases) {
        dir.write("bad.exe", bytes);
        EXPECT_FALSE(SevenZipArchive::archiveOffset(dir / "bad.exe")) << what;
        auto archive = SevenZipArchive::open(dir / "bad.exe", dir.path(), kSevenZipMapThreshold);
        ASSERT_FALSE(archive) << what;
        EXPECT_EQ(archive.error().kind, FailureKind::notArchive) << what;
    }
}

TEST_F(SevenZipArchiveTest, MapsOpeningFailures)
{
    dir.write("src2/a", patterned(50'000, 3));
    // With -mhe=on the list of names is encrypted too, so the failure already appears on opening.
    ASSERT_TRUE(test::sevenZip(dir / "src2", dir / "locked.7z", "-pSecret -mhe=on"));
    const std::string plain = TempDir::read(dir / "plain.7z");
    // The signature at the front survives and the header at the end is cut, so this counts as a
    // damaged archive. A similar cut behind an "MZ" prefix gives notArchive in the test above.
    dir.write("cut.7z", plain.substr(0, plain.size() - 10));
    const std::vector<std::pair<std::filesystem::path, FailureKind>> cases = {
        {dir / "missing.7z", FailureKind::cannotOpen},
        {dir / "cut.7z", FailureKind::damaged},
        {dir / "locked.7z", FailureKind::unsupported},
    };
    for (const auto& [file, kind] : cases) {
        auto archive = SevenZipArchive::open(file, dir.path(), kSevenZipMapThreshold);
        ASSERT_FALSE(archive) << file;
        EXPECT_EQ(archive.error().kind, kind) << file;
    }
}

TEST_F(SevenZipArchiveTest, RefusesEncryptedContentAndDamagedBlocks)
{
    dir.write("src2/a", patterned(50'000, 3));
    ASSERT_TRUE(test::sevenZip(dir / "src2", dir / "secret.7z", "-pSecret"));
    // Without -mhe the names stay readable, so opening succeeds and the refusal comes from
    // extract.
    auto secret = SevenZipArchive::open(dir / "secret.7z", dir.path(), kSevenZipMapThreshold);
    ASSERT_TRUE(secret);
    auto destination = SafeDestination::open(dir / "out");
    auto refused = secret->extract(secret->entries().front(), *destination, "a");
    ASSERT_FALSE(refused);
    // The error is a variant. std::get throws if it holds another alternative, which also fails
    // the test.
    EXPECT_EQ(std::get<SevenZipArchive::Failure>(refused.error()).kind, FailureKind::unsupported);

    std::string damaged = TempDir::read(dir / "plain.7z");
    // The range lies behind the 32-byte start header and within the packed data, so the entry list
    // at the end stays intact and the archive still opens. Inverting all bits changes every byte
    // in it.
    for (std::size_t i = 200; i < 240; ++i)
        damaged[i] = static_cast<char>(~damaged[i]);
    dir.write("damaged.7z", damaged);
    auto archive = SevenZipArchive::open(dir / "damaged.7z", dir.path(), kSevenZipMapThreshold);
    ASSERT_TRUE(archive);
    bool sawDamage = false;
    for (const auto& entry : archive->entries()) {
        // Entries without content have no packed bytes that could be damaged.
        if (entry.isDirectory || entry.size == 0)
            continue;
        // A flat name made from the index needs no parent folder, so the check for a leftover file
        // concerns just this one path.
        const std::string target = "entry" + std::to_string(entry.index);
        auto written = archive->extract(entry, *destination, target);
        if (!written) {
            sawDamage = std::get<SevenZipArchive::Failure>(written.error()).kind == FailureKind::damaged;
            EXPECT_FALSE(std::filesystem::exists(dir / "out" / target)) << "a damaged entry leaves no file";
        }
    }
    EXPECT_TRUE(sawDamage);
}

// Searches the process's own list of mappings. Linux keeps a mapped file in it even after its
// folder entry is gone, so the scratch file can be seen here while the folder shows nothing.
bool hasScratchMapping()
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find(".quor-7z-") != std::string::npos)
            return true;
    return false;
}

TEST_F(SevenZipArchiveTest, PlacesLargeItemsInOneUnnamedScratchMapping)
{
    std::optional<std::uint32_t> big;
    {
        // The threshold of 100,000 lies below the 300,000-byte item, which forces that item into a
        // mapping. The inner scope ends the decoder's life before the final check.
        auto decoder = SevenZipDecoder::open(dir / "plain.7z", dir.path(), 100'000);
        ASSERT_TRUE(decoder);
        for (std::uint32_t i = 0; i < decoder->items().size(); ++i)
            if (decoder->items()[i].size == slice.size())
                big = i;
        ASSERT_TRUE(big);
        const auto data = decoder->extract(*big);
        ASSERT_TRUE(data);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(data->data()), data->size()), slice);
        EXPECT_TRUE(decoder->holdsMapping());
        EXPECT_TRUE(hasScratchMapping());
        // The scratch file never has a name in the folder.
        for (const auto& item : std::filesystem::directory_iterator(dir.path()))
            EXPECT_EQ(item.path().filename().string().find(".quor-7z-"), std::string::npos);
        // Going back to an earlier item reopens the archive, still decodes it and
        // lets the mapping of the big one go.
        const auto first = decoder->extract(0);
        ASSERT_TRUE(first);
        EXPECT_FALSE(hasScratchMapping());
        // An index past the end is reported as an error, and the decoder stays usable, as the next
        // extraction shows.
        EXPECT_EQ(decoder->extract(1000).error(), SevenZipCode::badParameter);
        // Extracting the big item last leaves its buffer to the decoder's destructor, which the
        // check after the scope then tests.
        ASSERT_TRUE(decoder->extract(*big));
    }
    EXPECT_FALSE(hasScratchMapping()); // gone with the decoder

    // Small buffers come from memory, and an empty one needs nothing.
    const auto small = SevenZipBuffer::make(1000, 100'000, dir.path());
    ASSERT_TRUE(small);
    EXPECT_FALSE(small->isMapped());
    EXPECT_EQ(small->bytes().size(), 1000u);
    EXPECT_TRUE(SevenZipBuffer::make(0, 0, dir.path())->bytes().empty());
    // 200,000 bytes exceed the threshold and need a scratch file, which cannot be made in a folder
    // that does not exist.
    EXPECT_FALSE(SevenZipBuffer::make(200'000, 100'000, dir / "missing-folder"));
}

TEST(SevenZipArchiveNamesTest, DecodesNamesAndReportsLyingSizesAsDamage)
{
    TempDir dir;
    dir.write("built.7z", test::buildSevenZip({{.name = u"dir\\file", .data = "12345"},
                                               {.name = u"big", .data = "6", .declaredSize = 5'000'000}}));
    auto archive = SevenZipArchive::open(dir / "built.7z", dir.path(), kSevenZipMapThreshold);
    ASSERT_TRUE(archive);
    ASSERT_EQ(archive->entries().size(), 2u);
    // The archive level keeps the backslash as stored; turning it into a folder level is left to
    // the extractor.
    EXPECT_EQ(archive->entries()[0].path, "dir\\file");
    // The listed size is the header's claim, although just one byte is stored. The lie shows up
    // when the entry is extracted.
    EXPECT_EQ(archive->entries()[1].size, 5'000'000u);
    auto destination = SafeDestination::open(dir / "out");
    auto lying = archive->extract(archive->entries()[1], *destination, "big");
    ASSERT_FALSE(lying);
    EXPECT_EQ(std::get<SevenZipArchive::Failure>(lying.error()).kind, FailureKind::damaged);
}

TEST(SevenZipArchiveFailureTest, MapsDecoderCodes)
{
    using F = SevenZipArchive::Failure;
    using C = SevenZipCode;
    const std::vector<std::pair<C, FailureKind>> table = {
        {C::dataError, FailureKind::damaged},      {C::crcError, FailureKind::damaged},
        {C::inputEnd, FailureKind::damaged},       {C::archiveError, FailureKind::damaged},
        {C::memoryError, FailureKind::outOfMemory}, {C::unsupported, FailureKind::unsupported},
        {C::readError, FailureKind::cannotOpen},   {C::cannotOpenFile, FailureKind::cannotOpen},
        {C::noSignature, FailureKind::notArchive}, {C::badParameter, FailureKind::other},
    };
    // The number in the message identifies the failing row, since the table is checked in one
    // loop.
    for (const auto& [code, kind] : table)
        EXPECT_EQ(F::fromCode(code).kind, kind) << static_cast<int>(code);
    // The original code is kept beside the kind, so a failure without its own text can still be
    // reported by number.
    EXPECT_EQ(F::fromCode(C::badParameter).code, 5);
}

} // namespace
} // namespace quor::archive
