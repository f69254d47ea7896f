// SPDX-License-Identifier: LicenseRef-Quor
#include "archive/ZipExtractor.h"

#include "ZipBuilder.h"
#include "archive/SafeDestination.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <stop_token>

namespace quor::archive {
namespace {

using quor::test::TempDir;
using test::ZipBuilder;
using test::ZipBuilderEntry;
using ZipKind = ZipExtractorError::Kind;

// Tests ZipExtractor on archives that ZipBuilder makes in memory, with a few from Info-ZIP and
// bsdtar to check against real packers. Parsing tests hand the bytes to readCentralDirectory,
// inflate, entryData or readEntries through bytesOf. Extraction tests mostly go through
// extractBytes, which writes in.zip into a TempDir, unpacks it into the folder "out" beside it and
// records the progress. The outcome is judged by the error kind or sentence, by file contents and
// by the sorted tree from listZipTree, so what stays on disk after a refusal is pinned as well.
std::span<const std::uint8_t> bytesOf(const std::string& text)
{
    // The span borrows the string's bytes. A temporary passed in lives until the end of the full
    // expression, so the span must be used up within the same statement.
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Lists everything below the root as relative paths, with a slash after folders. The iterator
// throws when the root does not exist, so a test that expects an empty list also requires the
// folder to be there.
std::vector<std::string> listZipTree(const std::filesystem::path& root)
{
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::recursive_directory_iterator(root))
        names.push_back(std::filesystem::relative(item.path(), root).string() + (item.is_directory() ? "/" : ""));
    // Directory iteration has no fixed order; the sort by bytes lets tests compare against a
    // literal list.
    std::sort(names.begin(), names.end());
    return names;
}

// What one extraction returned, together with the (done, total) pairs of the progress callback in
// the order they came.
struct Extraction {
    std::expected<void, ZipExtractorError> result;
    std::vector<std::pair<std::size_t, std::size_t>> progress;
};

// The folder "out" is not cleared first, so a test can put links or files there beforehand, or
// extract twice into the same place.
Extraction extractBytes(const TempDir& dir, const std::string& archive, std::stop_token cancel = {})
{
    const auto file = dir.write("in.zip", archive);
    Extraction out;
    out.result = ZipExtractor::extract(
        file, dir / "out", [&](std::size_t done, std::size_t total) { out.progress.emplace_back(done, total); }, cancel);
    return out;
}

TEST(ZipExtractorTest, ExtractsStoredDeflatedAndDirectoryEntriesWithProgress)
{
    TempDir dir;
    const std::string slice(200'000, 'x');
    const auto archive = ZipBuilder()
                             .add("DICOM/", "", 0)
                             .add("DICOM/IM0001", slice)
                             .add("readme.txt", "stored text", 0)
                             .add("DICOM/sub/IM0002", "")
                             .build();
    const auto run = extractBytes(dir, archive);
    ASSERT_TRUE(run.result) << run.result.error().message();
    // DICOM/sub/ has no entry of its own; it is made as the parent of IM0002. The tree therefore
    // shows five names while the progress below counts four entries.
    EXPECT_EQ(listZipTree(dir / "out"),
              (std::vector<std::string>{"DICOM/", "DICOM/IM0001", "DICOM/sub/", "DICOM/sub/IM0002", "readme.txt"}));
    EXPECT_EQ(TempDir::read(dir / "out/DICOM/IM0001"), slice);
    EXPECT_EQ(TempDir::read(dir / "out/readme.txt"), "stored text");
    EXPECT_EQ(run.progress, (std::vector<std::pair<std::size_t, std::size_t>>{{1, 4}, {2, 4}, {3, 4}, {4, 4}}));
}

TEST(ZipExtractorTest, ReadsArchivesMadeByInfoZip)
{
    if (std::system("command -v zip >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "zip is not installed";
    TempDir dir;
    std::string big;
    // 251 is prime and does not divide 7919, so the bytes run through all 251 values before
    // repeating: 0, 138, 25 and so on. Misplaced or lost output would show in the comparison.
    for (std::size_t i = 0; i < 300'000; ++i)
        big += static_cast<char>((i * 7919) % 251);
    dir.write("src/study/IM1", big);
    dir.write("src/study/IM2", "short");
    std::filesystem::create_symlink("/etc/passwd", dir / "src/study/link");
    // -y stores the link itself. Without it zip would follow the link and pack the contents of the
    // target file.
    const std::string command = "cd '" + (dir / "src").string() + "' && zip -qry '" + (dir / "a.zip").string() + "' study";
    ASSERT_EQ(std::system(command.c_str()), 0);
    ASSERT_TRUE(ZipExtractor::extract(dir / "a.zip", dir / "out"));
    EXPECT_EQ(TempDir::read(dir / "out/study/IM1"), big);
    EXPECT_EQ(TempDir::read(dir / "out/study/IM2"), "short");
    // A stored symbolic link becomes an ordinary file holding the link text.
    EXPECT_FALSE(std::filesystem::is_symlink(dir / "out/study/link"));
    EXPECT_EQ(TempDir::read(dir / "out/study/link"), "/etc/passwd");
}

TEST(ZipExtractorTest, FindsTheEndRecordOnlyWithinItsWindow)
{
    // 65,535 is the longest comment the 16-bit length field can state. With the 22 bytes of the
    // end record, the record then starts 65,557 bytes before the end of the file, the farthest
    // place a reader has to search.
    const std::string maxComment(65'535, 'c');
    auto entries = ZipExtractor::readCentralDirectory(bytesOf(ZipBuilder().add("a", "1").comment(maxComment).build()));
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 1u);
    EXPECT_EQ(entries->front().fileName, "a");

    // Trailing bytes past the comment push the end record out of the search window:
    // an archive that opens with an entry and has no end record was cut short.
    const auto pushedOut = ZipBuilder().add("a", "1").comment(maxComment).build() + "z";
    EXPECT_EQ(ZipExtractor::readCentralDirectory(bytesOf(pushedOut)).error().kind, ZipKind::truncated);
    // 21 bytes are one short of the smallest end record, so the input counts as cut off whatever
    // it holds. The 100 bytes on the next line are long enough but carry no ZIP signature.
    EXPECT_EQ(ZipExtractor::readCentralDirectory(bytesOf(std::string(21, '\0'))).error().kind, ZipKind::truncated);
    EXPECT_EQ(ZipExtractor::readCentralDirectory(bytesOf(std::string(100, 'q'))).error().kind, ZipKind::notZip);
}

TEST(ZipExtractorTest, TellsACutShortArchiveFromAFileOfAnotherKind)
{
    const std::string whole = ZipBuilder().add("DICOM/IM0001", std::string(4000, 's')).add("DICOM/IM0002", "x").build();
    // 30 bytes are the fixed part of the first local header without its name. Dropping just the
    // last byte leaves 21 of the end record's 22, so that record no longer fits.
    for (const std::size_t kept : {std::size_t{30}, whole.size() / 2, whole.size() - 1}) {
        const auto cut = ZipExtractor::readCentralDirectory(bytesOf(whole.substr(0, kept)));
        ASSERT_FALSE(cut) << kept;
        EXPECT_EQ(cut.error().kind, ZipKind::truncated) << kept;
    }
    // A picture or a PDF renamed to .zip is still no ZIP at all.
    EXPECT_EQ(ZipExtractor::readCentralDirectory(bytesOf("%PDF-1.7" + std::string(200, ' '))).error().kind,
              ZipKind::notZip);
}

TEST(ZipExtractorTest, EmptyArchiveExtractsNothing)
{
    TempDir dir;
    const auto archive = ZipBuilder().build();
    // An archive without entries is the bare end record: 4 + 4 × 2 + 2 × 4 + 2 = 22 bytes.
    ASSERT_EQ(archive.size(), 22u);
    const auto run = extractBytes(dir, archive);
    ASSERT_TRUE(run.result);
    // The list can be empty only if "out" exists, so the destination is created even when there is
    // nothing to put in it.
    EXPECT_TRUE(listZipTree(dir / "out").empty());
    EXPECT_TRUE(run.progress.empty());
}

TEST(ZipExtractorTest, RefusesZip64EndRecords)
{
    // 0xFFFF in the count and 0xFFFFFFFF in the offset are the ZIP format's marks for a value kept
    // in a Zip64 record. They must not be read as real numbers.
    auto count = ZipBuilder().add("a", "1").entryCount(0xFFFF).build();
    EXPECT_EQ(ZipExtractor::readCentralDirectory(bytesOf(count)).error().kind, ZipKind::zip64NotSupported);
    auto offset = ZipBuilder().build();
    // The archive is nothing but the end record, so position 16 is the directory offset: 4 bytes
    // of signature, 8 of disk numbers and counts, and 4 of directory size come before it.
    offset.replace(16, 4, ZipBuilder::le32(0xFFFFFFFF));
    EXPECT_EQ(ZipExtractor::readCentralDirectory(bytesOf(offset)).error().kind, ZipKind::zip64NotSupported);
}

TEST(ZipExtractorTest, ReadsZip64ExtraFields)
{
    const std::string data = "zip64 payload";
    // The reader has to step over the first record by its stated length of 1 to reach record
    // 0x0001. That one holds 24 bytes, three 64-bit values in fixed order: unpacked size, packed
    // size, local header offset.
    const std::string extra = ZipBuilder::le16(0x5455) + ZipBuilder::le16(1) + "t" // an unrelated record first
        + ZipBuilder::le16(0x0001) + ZipBuilder::le16(24) + ZipBuilder::le64(data.size())
        + ZipBuilder::le64(data.size()) + ZipBuilder::le64(0);
    const auto archive = ZipBuilder()
                             .add(ZipBuilderEntry{.name = "big",
                                                  .data = data,
                                                  .method = 0,
                                                  .declaredCompressed = 0xFFFFFFFF,
                                                  .declaredUncompressed = 0xFFFFFFFF,
                                                  .declaredOffset = 0xFFFFFFFF,
                                                  .extra = extra})
                             .build();
    auto entries = ZipExtractor::readCentralDirectory(bytesOf(archive));
    ASSERT_TRUE(entries) << entries.error().message();
    EXPECT_EQ(entries->front().uncompressedSize, data.size());
    EXPECT_EQ(entries->front().compressedSize, data.size());
    // The payload is 13 bytes long and the first entry starts at 0, so a value left at 0xFFFFFFFF
    // or taken from the wrong field would show in these three checks.
    EXPECT_EQ(entries->front().localHeaderOffset, 0u);
    auto read = ZipExtractor::entryData(entries->front(), bytesOf(archive), 100);
    ASSERT_TRUE(read);
    EXPECT_EQ(std::string(read->begin(), read->end()), data);
}

TEST(ZipExtractorTest, ResolvesZip64ValuesOrReportsTruncation)
{
    using ZipExtractor::resolveZip64;
    const auto bytes = [](const std::string& s) { return std::vector<std::uint8_t>(s.begin(), s.end()); };
    // A Zip64 record with room for one value, 2^32, which does not fit in 32 bits.
    const auto only = bytes(ZipBuilder::le16(1) + ZipBuilder::le16(8) + ZipBuilder::le64(0x1'0000'0000ULL));
    EXPECT_EQ(*resolveZip64({5, 6, 7}, {}), (std::array<std::uint64_t, 3>{5, 6, 7}));
    // Only the marked value consumes an 8-byte field.
    EXPECT_EQ(*resolveZip64({5, 0xFFFFFFFF, 7}, only), (std::array<std::uint64_t, 3>{5, 0x1'0000'0000ULL, 7}));
    // Two marked values need 16 bytes and the record has 8, so the second one cannot be filled in.
    EXPECT_EQ(resolveZip64({0xFFFFFFFF, 0xFFFFFFFF, 7}, only).error().kind, ZipKind::truncated);
    // A marked value without a record is damage; the mark is not passed on as a size of
    // 4,294,967,295.
    EXPECT_EQ(resolveZip64({5, 0xFFFFFFFF, 7}, {}).error().kind, ZipKind::truncated);
    // The record claims 40 bytes and none follow. Its length must be checked against the field
    // before stepping over it.
    EXPECT_EQ(resolveZip64({5, 0xFFFFFFFF, 7}, bytes(ZipBuilder::le16(9) + ZipBuilder::le16(40))).error().kind,
              ZipKind::truncated);

    // The same rule seen through the directory reader: a marked packed size with no extra field
    // fails the listing itself, before an entry is opened.
    const auto noRecord = ZipBuilder().add(ZipBuilderEntry{.name = "a", .data = "1", .declaredCompressed = 0xFFFFFFFF}).build();
    EXPECT_EQ(ZipExtractor::readCentralDirectory(bytesOf(noRecord)).error().kind, ZipKind::truncated);
}

TEST(ZipExtractorTest, ChecksSizeCrcAndMethodOfEachEntry)
{
    // One damaged or unsupported entry and the error kind it must end in; "what" names the case in
    // failure messages.
    struct Case {
        const char* what;
        ZipBuilderEntry entry;
        ZipKind kind;
    };
    const std::string text = "0123456789";
    // For a stored "a" with 10 bytes the local part takes 30 + 1 + 10 = 41 bytes and the whole
    // archive 110. Offset 40 therefore leaves room for a header but finds no local signature
    // there, which gives notZip, while 100000 lies past the end and gives truncated. Encryption
    // outranks the other findings: the encrypted stored entry holds 22 bytes against a declared
    // 10, and method 99 is not one the extractor unpacks, yet both are reported as encrypted.
    const std::vector<Case> cases = {
        {"stored sizes differ", {.name = "a", .data = text, .method = 0, .declaredUncompressed = 11}, ZipKind::sizeMismatch},
        {"stored crc flipped", {.name = "a", .data = text, .method = 0, .crc = ZipBuilder::crc32(text) ^ 1}, ZipKind::crcMismatch},
        {"deflate falls short", {.name = "a", .data = text, .declaredUncompressed = 11}, ZipKind::sizeMismatch},
        {"deflate grows past", {.name = "a", .data = text, .declaredUncompressed = 9}, ZipKind::sizeMismatch},
        {"deflate crc", {.name = "a", .data = text, .crc = 7}, ZipKind::crcMismatch},
        {"bzip2", {.name = "a", .data = text, .method = 12}, ZipKind::unsupportedMethod},
        {"offset past end", {.name = "a", .data = text, .declaredOffset = 100000}, ZipKind::truncated},
        {"offset at central record", {.name = "a", .data = text, .method = 0, .declaredOffset = 40}, ZipKind::notZip},
        {"packed past end", {.name = "a", .data = text, .method = 0, .declaredCompressed = 5000}, ZipKind::truncated},
        // A password-protected entry carries a 12-byte encryption header before its
        // scrambled bytes; it is named for what it is, not as damage.
        {"encrypted stored", {.name = "a", .data = std::string(12, 'h') + "scrambled!", .method = 0, .flags = 1,
                              .crc = ZipBuilder::crc32(text), .declaredUncompressed = 10}, ZipKind::encrypted},
        {"encrypted deflate", {.name = "a", .data = text, .flags = 1}, ZipKind::encrypted},
        {"strong encryption", {.name = "a", .data = text, .flags = 0x41}, ZipKind::encrypted},
        {"aes method", {.name = "a", .data = text, .method = 99, .flags = 1}, ZipKind::encrypted},
    };
    for (const auto& c : cases) {
        // A fresh folder for each case keeps the tree check below free of what an earlier case
        // left.
        TempDir dir;
        const auto run = extractBytes(dir, ZipBuilder().add(c.entry).build());
        ASSERT_FALSE(run.result) << c.what;
        EXPECT_EQ(run.result.error().kind, c.kind) << c.what;
        // A failed entry never leaves a file, whole or partial, behind.
        EXPECT_TRUE(listZipTree(dir / "out").empty()) << c.what;
    }
}

TEST(ZipExtractorTest, ReportsBrokenDeflateStreams)
{
    auto packed = ZipBuilder::deflateRaw(std::string(5000, 'a'));
    auto truncated = ZipExtractor::inflate(bytesOf(packed.substr(0, packed.size() / 2)), 5000, 1 << 20);
    // Half a stream may come back as an error or as a short result; both are accepted here, but
    // never the full 5000 bytes.
    if (truncated) {
        EXPECT_LT(truncated->size(), 5000u); // a short result is for the caller to reject
    }
    // The low three bits of 0xFF announce a final block of type 3, which DEFLATE reserves, so
    // decoding fails at the first byte.
    std::string garbage(64, '\xFF');
    auto broken = ZipExtractor::inflate(bytesOf(garbage), 5000, 1 << 20);
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error().kind, ZipKind::decompressFailed);
    EXPECT_TRUE(broken.error().message().starts_with("Не удалось распаковать: status ")) << broken.error().message();
}

TEST(ZipExtractorTest, StopsBombsWithinOneOutputStep)
{
    // 64 MiB of zeros packs into a few kilobytes.
    const std::string zeros(64u << 20, '\0');
    // The true size is passed as the expected one, so it is the limit of 100,000 that has to stop
    // the decoder.
    auto tooLarge = ZipExtractor::inflate(bytesOf(ZipBuilder::deflateRaw(zeros)), zeros.size(), 100'000);
    ASSERT_FALSE(tooLarge);
    EXPECT_EQ(tooLarge.error().kind, ZipKind::entryTooLarge);
    // Output is checked after steps of 65,536 bytes: the first step is still under 100,000, the
    // second reaches 131,072 and ends it, long before the 64 MiB are produced.
    EXPECT_EQ(tooLarge.error().expected, 131'072u);

    // A header that lies about the size is caught as soon as the output passes it,
    // and nothing reaches the destination.
    TempDir dir;
    const auto run = extractBytes(dir, ZipBuilder().add({.name = "bomb", .data = zeros, .declaredUncompressed = 1000}).build());
    ASSERT_FALSE(run.result);
    EXPECT_EQ(run.result.error().kind, ZipKind::sizeMismatch);
    // The declared size is 1000, so the first step of 65,536 bytes is already past it and decoding
    // goes no further.
    EXPECT_EQ(run.result.error().actual, 65'536u);
    EXPECT_TRUE(listZipTree(dir / "out").empty());
}

TEST(ZipExtractorTest, RefusesDeclaredSizesAboveTheLimitsBeforeDecoding)
{
    TempDir dir;
    const auto huge = ZipBuilder()
                          .add(ZipBuilderEntry{.name = "a", .data = "x", .declaredUncompressed = 0xC0000000})
                          .build();
    auto entries = ZipExtractor::readCentralDirectory(bytesOf(huge));
    ASSERT_TRUE(entries);
    // The entry really holds one byte. The refusal rests on the declared 0xC0000000, which is 3
    // GiB, and that number is reported back.
    auto single = ZipExtractor::entryData(entries->front(), bytesOf(huge), kArchiveSizeLimit);
    ASSERT_FALSE(single);
    EXPECT_EQ(single.error().kind, ZipKind::entryTooLarge);
    EXPECT_EQ(single.error().expected, 0xC0000000u);

    // Twenty entries declaring 2 GiB each: 40 GiB in all, refused before any write.
    ZipBuilder many;
    // 0x80000000 is 2^31, so the sum is 42,949,672,960 and needs 64 bits. The sentence below shows
    // it as 40 because it counts in units of 2^30.
    for (int i = 0; i < 20; ++i)
        many.add(ZipBuilderEntry{.name = "f" + std::to_string(i), .data = "x", .declaredUncompressed = 0x80000000});
    const auto run = extractBytes(dir, many.build());
    ASSERT_FALSE(run.result);
    EXPECT_EQ(run.result.error().kind, ZipKind::archiveTooLarge);
    EXPECT_EQ(run.result.error().message(),
              "Архив распаковывается в слишком большой объём (40 ГБ). Возможно, zip-bomb. Распакуйте вручную.");
    // Asked with exists, since listZipTree would throw here: the total is checked before the
    // destination folder is made.
    EXPECT_FALSE(std::filesystem::exists(dir / "out"));
}

TEST(ZipExtractorTest, RefusesNamesThatLeaveTheDestination)
{
    using namespace std::string_literals;
    // The names with a NUL need the s suffix, because a plain literal would end at the first NUL.
    // With its NULs dropped, "a/..\0/..\0/victim" would read as a/../../victim and lead to the
    // file beside "out"; "ok\0" cut at the NUL would replace the entry "ok".
    const std::vector<std::string> unsafe = {"/etc/cron.d/x", "\\windows\\x", "C:\\x", "ж:x", "../x", "a/../../x",
                                             "~/x", "~root/x", ".", "", "a/..", "a/..\0/..\0/victim"s, "ok\0"s};
    for (const auto& name : unsafe) {
        TempDir dir;
        // Stands next to "out", where a name that climbs one level would land.
        dir.write("victim", "kept");
        const auto run = extractBytes(dir, ZipBuilder().add("ok", "1").add(name, "evil").build());
        ASSERT_FALSE(run.result) << name;
        EXPECT_EQ(run.result.error().kind, ZipKind::unsafePath) << name;
        // A NUL byte of the name shows as U+FFFD, never raw in the sentence.
        std::string shown;
        for (char c : name)
            shown += c == '\0' ? "\uFFFD"s : std::string(1, c);
        EXPECT_EQ(run.result.error().message(), "Архив содержит небезопасный путь: " + shown);
        // The whole TempDir is listed, not just "out", so a file written outside the destination
        // would show. The entry "ok" stays: a refusal ends the extraction but does not undo the
        // entries before it.
        EXPECT_EQ(listZipTree(dir.path()), (std::vector<std::string>{"in.zip", "out/", "out/ok", "victim"})) << name;
        EXPECT_EQ(TempDir::read(dir / "victim"), "kept") << name;
    }
}

TEST(ZipExtractorTest, StandardizesSafeNames)
{
    TempDir dir;
    const auto run = extractBytes(dir, ZipBuilder()
                                           .add("a/../b.txt", "1")
                                           .add("./c//d/./e.txt", "2")
                                           .add("back\\slash", "3")
                                           .add("~nosuchuser-quor/f", "4")
                                           .add("..IM2.dcm", "5")
                                           .add("..hidden/x", "6")
                                           .build());
    ASSERT_TRUE(run.result) << run.result.error().message();
    // "a/.." cancels out and no folder "a" is made. A backslash inside a name is an ordinary
    // character, and two leading dots matter only when they are the whole component, so
    // "..IM2.dcm" and "..hidden" keep their names.
    EXPECT_EQ(listZipTree(dir / "out"), (std::vector<std::string>{"..IM2.dcm", "..hidden/", "..hidden/x", "b.txt",
                                                                "back\\slash", "c/", "c/d/", "c/d/e.txt",
                                                                "~nosuchuser-quor/", "~nosuchuser-quor/f"}));
    EXPECT_EQ(TempDir::read(dir / "out/..IM2.dcm"), "5");
}

TEST(ZipExtractorTest, AFolderEntryNamingTheArchiveRootMakesNothing)
{
    // bsdtar (also the tar of Windows) packs "-C folder ." with a first entry "./";
    // a file entry of such a name stays refused (RefusesNamesThatLeaveTheDestination).
    for (const std::string root : {"./", ".//", "././", "CT/../"}) {
        TempDir dir;
        // The names all reduce to the destination itself. Such an entry has nothing to create, and
        // the entries after it must still be unpacked.
        const auto run = extractBytes(dir, ZipBuilder().add(root, "", 0).add("CT/", "", 0).add("CT/IM1", "1").build());
        ASSERT_TRUE(run.result) << root << ": " << run.result.error().message();
        EXPECT_EQ(listZipTree(dir / "out"), (std::vector<std::string>{"CT/", "CT/IM1"})) << root;
        // The root entry still counts as done, so progress reaches the full number of entries.
        EXPECT_EQ(run.progress.size(), 3u) << root;
    }
    // The same from bsdtar itself: a 14-slice series below "./КТ/".
    TempDir dir;
    const std::filesystem::path archive = std::filesystem::path(QUOR_TEST_DATA_DIR) / "archive/bsdtar-head.zip";
    const auto run = ZipExtractor::extract(archive, dir / "out");
    ASSERT_TRUE(run) << run.error().message();
    const auto tree = listZipTree(dir / "out");
    // One folder and 14 slices, numbered from 0000 to 0013.
    ASSERT_EQ(tree.size(), 15u);
    EXPECT_EQ(tree.front(), "КТ/");
    EXPECT_EQ(tree.back(), "КТ/slice0013.dcm");
}

TEST(ZipExtractorTest, NeverWritesThroughALinkInTheDestination)
{
    TempDir dir;
    std::filesystem::create_directories(dir / "outside");
    std::filesystem::create_directories(dir / "out");
    std::filesystem::create_directory_symlink(dir / "outside", dir / "out/link");
    // If the link were followed, the file would land in outside/planted. The parent folders of an
    // entry are thus checked as well as its last component.
    const auto run = extractBytes(dir, ZipBuilder().add("link/planted", "evil").build());
    ASSERT_FALSE(run.result);
    EXPECT_EQ(run.result.error().kind, ZipKind::writeFailed);
    EXPECT_EQ(run.result.error().message(), "Не удалось записать «planted».");
    EXPECT_TRUE(std::filesystem::is_empty(dir / "outside"));

    // A link in place of the file itself is replaced, not followed.
    std::filesystem::create_symlink(dir / "outside/target", dir / "out/file");
    ASSERT_TRUE(extractBytes(dir, ZipBuilder().add("file", "content").build()).result);
    EXPECT_FALSE(std::filesystem::is_symlink(dir / "out/file"));
    // The link pointed at a file that did not exist, so writing through it would have created the
    // target.
    EXPECT_FALSE(std::filesystem::exists(dir / "outside/target"));
}

// Another program cuts the archive short while it is extracted: the extraction
// reports the archive as unreadable instead of ending the process.
TEST(ZipExtractorTest, ArchiveShrinkingDuringExtractionIsAReadFailure)
{
    TempDir dir;
    // Stored entries of zeros: their checksums still match when a shrunk archive
    // reads as zeros, so only the mapping's own report can tell.
    const std::string zeros(256 * 1024, '\0');
    const auto file = dir.write("in.zip", ZipBuilder().add("a", zeros, 0).add("b", zeros, 0).add("c", zeros, 0).build());
    // The local part of "a" takes 30 + 1 + 262,144 bytes, so after the cut to 4096 both "b" and
    // "c" lie wholly past the end of the file. Touching a mapped page there raises SIGBUS, which
    // has to turn into an error.
    const auto result = ZipExtractor::extract(file, dir / "out", [&](std::size_t done, std::size_t) {
        if (done == 1)
            std::filesystem::resize_file(file, 4096);
    });
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, ZipKind::readFailed);
    EXPECT_EQ(result.error().message(), "Не удалось прочитать архив «in.zip».");
}

TEST(ZipExtractorTest, LaterDuplicateReplacesEarlierOnExtraction)
{
    TempDir dir;
    // Extraction lets the later entry win, while readEntries refuses a wanted name that occurs
    // twice.
    ASSERT_TRUE(extractBytes(dir, ZipBuilder().add("a", "first").add("a", "second").build()).result);
    EXPECT_EQ(TempDir::read(dir / "out/a"), "second");
}

TEST(ZipExtractorTest, DecodesLegacyCyrillicNames)
{
    // The two code pages overlap, so the choice rests on which reading looks like a name. Bytes
    // 0xC0 to 0xDF are capitals in 1251 but box-drawing signs in 866, whereas 0xE0 to 0xEF are
    // small letters in both and do not speak for 1251.
    const auto decode = [](std::initializer_list<std::uint8_t> raw) {
        const std::vector<std::uint8_t> bytes(raw);
        // With false the name is not marked as UTF-8, so the bytes alone decide.
        return ZipExtractor::decodeName(bytes, false);
    };
    // "Снимок" in code page 866.
    EXPECT_EQ(decode({0x91, 0xAD, 0xA8, 0xAC, 0xAE, 0xAA}), "Снимок");
    // "ПАЦИЕНТ" in code page 1251: all capitals, so 1251 wins.
    EXPECT_EQ(decode({0xCF, 0xC0, 0xD6, 0xC8, 0xC5, 0xCD, 0xD2}), "ПАЦИЕНТ");
    // "Снимок" in code page 1251 is mostly lower case (0xED..0xEE score for 866).
    EXPECT_EQ(decode({0xD1, 0xED, 0xE8, 0xEC, 0xEE, 0xEA}), "╤эшьюъ");
    // Valid UTF-8 is never reinterpreted, whatever the flag says.
    const std::string utf8 = "Пациент";
    EXPECT_EQ(ZipExtractor::decodeName(bytesOf(utf8), false), utf8);
    // A 1251 name holding its one undefined byte falls back to 866.
    EXPECT_EQ(decode({0xC0, 0x98}), "└Ш");

    // The builder leaves the flags at 0, so the name is not marked as UTF-8 and extraction itself
    // must go through the same guess.
    const auto archive = ZipBuilder().add(std::string("\x91\xAD\xA8\xAC\xAE\xAA.dcm"), "1").build();
    TempDir dir;
    ASSERT_TRUE(extractBytes(dir, archive).result);
    EXPECT_TRUE(std::filesystem::exists(dir / "out/Снимок.dcm"));
}

TEST(ZipExtractorTest, ReadsWantedEntriesIntoMemoryWithinBudget)
{
    const std::string calibration(3u << 20, 'c');
    const auto archive = ZipBuilder()
                             .add("calib/gain.bin", calibration)
                             .add("calib/offset.bin", calibration)
                             .add("other", "ignored", 12) // unsupported but unwanted: never tested
                             .build();
    // The budget of 4 MiB holds one file of 3 MiB. A wanted name that is not in the archive is
    // left out of the result and is no error.
    auto one = ZipExtractor::readEntries({"calib/gain.bin", "missing"}, bytesOf(archive), 4u << 20);
    ASSERT_TRUE(one) << one.error().message();
    ASSERT_EQ(one->size(), 1u);
    EXPECT_EQ(one->at("calib/gain.bin").size(), calibration.size());

    // Each file fits by itself, but together they take 6 MiB: the budget covers the sum of the
    // wanted entries.
    auto both = ZipExtractor::readEntries({"calib/gain.bin", "calib/offset.bin"}, bytesOf(archive), 4u << 20);
    ASSERT_FALSE(both);
    EXPECT_EQ(both.error().kind, ZipKind::archiveTooLarge);

    EXPECT_TRUE(ZipExtractor::readEntries({}, bytesOf(archive), 4u << 20)->empty());

    const auto twice = ZipBuilder().add("a", "1").add("a", "2").build();
    // The result is keyed by name, so two entries called "a" could not both be returned. The call
    // fails instead of choosing one.
    auto duplicate = ZipExtractor::readEntries({"a"}, bytesOf(twice), 100);
    ASSERT_FALSE(duplicate);
    EXPECT_EQ(duplicate.error().message(), "В архиве несколько файлов с именем «a».");
}

TEST(ZipExtractorTest, ListsNamesInDirectoryOrder)
{
    TempDir dir;
    // The names are not in alphabetical order, so a sorted result would fail the comparison; the
    // folder entry is listed too, with its slash.
    const auto file = dir.write("a.zip", ZipBuilder().add("b/", "", 0).add("b/c.stl", "solid").add("a.txt", "").build());
    auto names = ZipExtractor::entryNames(file);
    ASSERT_TRUE(names);
    EXPECT_EQ(*names, (std::vector<std::string>{"b/", "b/c.stl", "a.txt"}));
    auto missing = ZipExtractor::entryNames(dir / "missing.zip");
    ASSERT_FALSE(missing);
    // The sentence gives the file name without its folder.
    EXPECT_EQ(missing.error().message(), "Не удалось прочитать архив «missing.zip».");
}

TEST(ZipExtractorTest, StopsWhenCancelled)
{
    TempDir dir;
    std::stop_source stop;
    // The stop comes before the extraction starts, so the request has to be seen before the first
    // entry is written.
    stop.request_stop();
    const auto run = extractBytes(dir, ZipBuilder().add("a", "1").build(), stop.get_token());
    ASSERT_FALSE(run.result);
    EXPECT_EQ(run.result.error().message(), "Распаковка отменена.");
    EXPECT_TRUE(listZipTree(dir / "out").empty());
}

TEST(ZipExtractorTest, RendersEverySentence)
{
    using E = ZipExtractorError;
    // Some sentences need a value besides the kind, here the method number, which is set on the
    // error after it is made.
    E method = E::of(ZipKind::unsupportedMethod);
    method.method = 12;
    EXPECT_EQ(method.message(), "Неподдерживаемый метод сжатия в архиве (12).");
    EXPECT_EQ(E::withSizes(ZipKind::entryTooLarge, 3221225472).message(),
              "Слишком большой файл внутри архива (3221225472 байт). Возможно, архив битый или вредоносный.");
    EXPECT_EQ(E::withSizes(ZipKind::sizeMismatch, 10, 9).message(),
              "Повреждённый ZIP: размер распакованного файла не совпадает с заголовком (ожидалось 10, получено 9 байт).");
    // Both values are given, but this sentence has no place for them and must not show them.
    EXPECT_EQ(E::withSizes(ZipKind::crcMismatch, 1, 2).message(), "Повреждённый ZIP: контрольная сумма файла не совпадает.");
    EXPECT_EQ(E::of(ZipKind::encrypted).message(), "Архив защищён паролем.");
    EXPECT_EQ(E::of(ZipKind::notZip).message(), "Файл не похож на ZIP-архив.");
    EXPECT_EQ(E::of(ZipKind::truncated).message(), "Архив обрезан или повреждён.");
    EXPECT_EQ(E::of(ZipKind::zip64NotSupported).message(),
              "Архив использует неподдерживаемую структуру ZIP64. Распакуйте его вручную или создайте ZIP меньшего размера.");
    EXPECT_EQ(E::withText(ZipKind::decompressFailed, "init").message(), "Не удалось распаковать: init");
}

} // namespace
} // namespace quor::archive
