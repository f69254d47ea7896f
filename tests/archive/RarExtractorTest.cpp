// SPDX-License-Identifier: LicenseRef-Quor
#include "archive/RarExtractor.h"

#include "RarBuilder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace quor::archive {
namespace {

using test::RarBuilderEntry;
using quor::test::TempDir;
using RarKind = RarExtractorError::Kind;
using Builder = std::function<std::string(const std::vector<RarBuilderEntry>&, bool)>;

// Builds RAR archives in memory, extracts them into a temporary folder and judges the run by the
// files on disk, the error and the recorded progress calls. The parameterised tests go through one
// fixture: build picks the format from the test parameter, and extract reads in.rar and writes to
// out. That destination is kept between extractions of one test, so leftovers count unless the
// test removes them. Refusals are checked with a sorted listing that gives the same empty result
// for an absent folder and an empty one. The tests after the parameterised suite cover single
// formats or plain functions and need no parameter.
std::vector<std::string> listTree(const std::filesystem::path& root)
{
    std::vector<std::string> names;
    // A refusal may come before the destination exists. Without this return the directory iterator
    // would throw for the missing path.
    if (!std::filesystem::exists(root))
        return names;
    // The trailing slash tells a folder from a file of the same name, so an expected list also
    // fixes the kind of each item.
    for (const auto& item : std::filesystem::recursive_directory_iterator(root))
        names.push_back(std::filesystem::relative(item.path(), root).string() + (item.is_directory() ? "/" : ""));
    // Directory iteration has no defined order. Sorting compares bytes, which puts "empty" before
    // "Пациент/" and a folder right before its contents.
    std::sort(names.begin(), names.end());
    return names;
}

struct Outcome {
    std::expected<void, RarExtractorError> result;
    // The (done, total) pairs in the order of the calls; it stays empty when nothing was reported.
    std::vector<std::pair<std::size_t, std::size_t>> progress;
};

// Every behaviour holds for both formats; the tests run once per format.
class RarExtractorTest : public ::testing::TestWithParam<int> {
protected:
    std::string build(const std::vector<RarBuilderEntry>& entries, bool encryptedHeaders = false) const
    {
        // Any parameter other than 4 selects RAR 5, so a further value in the suite needs its own
        // branch here.
        return GetParam() == 4 ? test::buildRar4(entries, encryptedHeaders) : test::buildRar5(entries, encryptedHeaders);
    }

    // Each call replaces in.rar but leaves out as it is, so files from an earlier call in the same
    // test are still there.
    Outcome extract(const std::string& bytes)
    {
        dir.write("in.rar", bytes);
        Outcome run;
        // The callback refers to the local run, so it may be called only until extract returns.
        run.result = RarExtractor::extract(dir / "in.rar", dir / "out",
                                           [&](std::size_t done, std::size_t total) { run.progress.emplace_back(done, total); });
        return run;
    }

    TempDir dir;
};

TEST_P(RarExtractorTest, ExtractsStoredEntriesAndReportsOnce)
{
    // "Study" has no entry of its own: the backslash in the first name must become a folder level,
    // and the missing parent must be made. "Пациент" is stored as a folder before its file.
    const auto run = extract(build({{.name = "Study\\IM1", .data = "slice one"},
                                    {.name = "Пациент", .directory = true},
                                    {.name = "Пациент/IM2", .data = "slice two"},
                                    {.name = "empty", .data = ""}}));
    ASSERT_TRUE(run.result) << run.result.error().message();
    EXPECT_EQ(listTree(dir / "out"),
              (std::vector<std::string>{"Study/", "Study/IM1", "empty", "Пациент/", "Пациент/IM2"}));
    EXPECT_EQ(TempDir::read(dir / "out/Study/IM1"), "slice one");
    EXPECT_EQ(TempDir::read(dir / "out/Пациент/IM2"), "slice two");
    // Four entries give a single (1, 1) report, so progress covers the archive as a whole and not
    // its files.
    EXPECT_EQ(run.progress, (std::vector<std::pair<std::size_t, std::size_t>>{{1, 1}}));
}

TEST_P(RarExtractorTest, RefusesPasswordProtectedArchivesBeforeWriting)
{
    // In the first case the readable entry "a" comes before the encrypted one. An extractor that
    // checked entries while writing them would leave out/a behind.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"encrypted entry", build({{.name = "a", .data = "plain"}, {.name = "b", .data = "x", .encrypted = true}})},
        {"encrypted headers", build({{.name = "a", .data = "x"}}, true)},
    };
    for (const auto& [what, bytes] : cases) {
        const auto run = extract(bytes);
        // This must be an ASSERT: reading error() from a result that holds success is undefined
        // behaviour.
        ASSERT_FALSE(run.result) << what;
        EXPECT_EQ(run.result.error().message(),
                  "RAR-архив защищён паролем. Откройте архив без пароля или обратитесь в клинику.")
            << what;
        EXPECT_TRUE(listTree(dir / "out").empty()) << what;
        EXPECT_TRUE(run.progress.empty());
    }
}

TEST_P(RarExtractorTest, RefusesUnsafeNamesBeforeWriting)
{
    // Covers absolute, drive, home and empty names and parent steps with both separators.
    // "a/../../evil" goes one level down, back to the root and then above it, so a test of the
    // first component alone would miss it.
    for (const std::string name : {"/etc/evil", "C:\\evil", "..\\evil", "a/../../evil", "", "~/evil"}) {
        // The harmless first entry makes the empty listing below meaningful: the names must all be
        // checked before the first file is written.
        const auto run = extract(build({{.name = "first", .data = "1"}, {.name = name, .data = "2"}}));
        ASSERT_FALSE(run.result) << name;
        // libarchive's RAR 5 reader itself rejects a header without a name as damage.
        const bool rejectedByReader = name.empty() && GetParam() == 5 && run.result.error().kind == RarKind::openFailed;
        // Other combinations of name, format and error kind must report unsafePath. The empty
        // destination is required in either case.
        if (!rejectedByReader) {
            EXPECT_EQ(run.result.error().kind, RarKind::unsafePath) << name;
        }
        EXPECT_TRUE(listTree(dir / "out").empty()) << name;
    }
}

TEST_P(RarExtractorTest, RefusesDeclaredSizesAboveTheLimits)
{
    // Exactly 2 GiB (2^31 bytes) is still within the limit. Only one byte is really stored, so the
    // extraction may fail for another reason; the test rules out just the size refusal.
    auto atLimit = extract(build({{.name = "a", .data = "x", .declaredSize = 2'147'483'648ULL}}));
    if (!atLimit.result) {
        EXPECT_NE(atLimit.result.error().kind, RarKind::entryTooLarge);
    }

    // One byte more is refused. The message still says 2048 MB because the extra byte is lost in
    // the conversion to megabytes.
    const auto above = extract(build({{.name = "a", .data = "x", .declaredSize = 2'147'483'649ULL}}));
    ASSERT_FALSE(above.result);
    EXPECT_EQ(above.result.error().message(), "Файл внутри RAR слишком большой (2048 МБ). Распакуйте архив вручную.");

    std::vector<RarBuilderEntry> many;
    // Each of these entries is exactly at the limit for one file, so only the sum can cause the
    // refusal: 16 × 2 GiB + 1 GiB = 33 GiB.
    for (int i = 0; i < 16; ++i)
        many.push_back({.name = "f" + std::to_string(i), .data = "x", .declaredSize = 2'147'483'648ULL});
    many.push_back({.name = "last", .data = "x", .declaredSize = 1ULL << 30});
    // The extraction at the limit may have left a file, which would spoil the check for an empty
    // destination at the end.
    std::filesystem::remove_all(dir / "out");
    const auto total = extract(build(many));
    ASSERT_FALSE(total.result);
    EXPECT_EQ(total.result.error().message(),
              "RAR распаковывается в слишком большой объём (33 ГБ). Возможно, архив-бомба. Распакуйте вручную.");
    EXPECT_TRUE(listTree(dir / "out").empty());
}

TEST_P(RarExtractorTest, WritesSymbolicLinksAsOrdinaryFiles)
{
    // If the first entry became a real link, the second would be resolved through it.
    const auto run = extract(build({{.name = "link", .symlinkTarget = "/etc/passwd"}, {.name = "link/x", .data = "evil"}}));
    // Whatever the second entry does, nothing may have been written through a link.
    EXPECT_FALSE(std::filesystem::is_symlink(dir / "out/link"));
    // Success is the wrong outcome here: "link" is written as an ordinary file, so "link/x" has no
    // folder to go into.
    if (run.result)
        FAIL() << "a file below a file cannot be written";
    const auto single = extract(build({{.name = "note", .symlinkTarget = "../../outside"}}));
    ASSERT_TRUE(single.result) << single.result.error().message();
    EXPECT_FALSE(std::filesystem::is_symlink(dir / "out/note"));
    // The link's target text becomes the content of the file.
    EXPECT_EQ(TempDir::read(dir / "out/note"), "../../outside");
}

TEST_P(RarExtractorTest, NeverWritesThroughALinkInTheDestination)
{
    std::filesystem::create_directories(dir / "outside");
    std::filesystem::create_directories(dir / "out");
    // Opening out/link/planted by plain path lookup would follow this link and create the file in
    // outside.
    std::filesystem::create_directory_symlink(dir / "outside", dir / "out/link");
    const auto run = extract(build({{.name = "link/planted", .data = "evil"}}));
    // The disk writer removes the link and makes a real folder in its place.
    ASSERT_TRUE(run.result) << run.result.error().message();
    EXPECT_FALSE(std::filesystem::is_symlink(dir / "out/link"));
    EXPECT_EQ(TempDir::read(dir / "out/link/planted"), "evil");
    EXPECT_TRUE(std::filesystem::is_empty(dir / "outside"));
}

TEST_P(RarExtractorTest, ReportsDamageAndForeignFiles)
{
    std::string bytes = build({{.name = "a", .data = "0123456789"}});
    const auto at = bytes.find("0123456789");
    // The data is stored uncompressed, so it can be found as it is. Changing "3" to "X" keeps all
    // lengths and headers valid and leaves the checksum to reveal the damage.
    bytes[at + 3] = 'X';
    const auto damaged = extract(bytes);
    ASSERT_FALSE(damaged.result);
    EXPECT_EQ(damaged.result.error().message(), "Ошибка распаковки RAR: архив повреждён");

    const auto foreign = extract(std::string(200, 'z'));
    ASSERT_FALSE(foreign.result);
    EXPECT_EQ(foreign.result.error().message(), "Не удалось открыть RAR-архив: это не RAR-архив");

    // A missing file must give another reason than a file that exists but is not a RAR archive.
    auto missing = RarExtractor::extract(dir / "missing.rar", dir / "out2");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "Не удалось открыть RAR-архив: файл не читается");
}

// The suffix makes the format visible in the test name, as in
// Formats/RarExtractorTest.ReportsDamageAndForeignFiles/Rar4. GoogleTest requires such suffixes to
// be unique and to hold no punctuation but underscores.
INSTANTIATE_TEST_SUITE_P(Formats, RarExtractorTest, ::testing::Values(4, 5),
                         [](const ::testing::TestParamInfo<int>& format) { return "Rar" + std::to_string(format.param); });

TEST(Rar4NameTest, DecodesNamesStoredInTheDosCodePage)
{
    TempDir dir;
    // The six bytes are single-byte letters and not valid UTF-8, so taking the name over unchanged
    // would not give the expected "Снимок". The dot also ends the last hex escape.
    dir.write("in.rar", test::buildRar4({{.name = "\x91\xAD\xA8\xAC\xAE\xAA.dcm", .data = "x"}}));
    ASSERT_TRUE(RarExtractor::extract(dir / "in.rar", dir / "out"));
    EXPECT_EQ(listTree(dir / "out"), (std::vector<std::string>{"Снимок.dcm"}));
}

TEST(Rar5LinkTest, PlacesHardLinksOnlyInsideTheDestination)
{
    TempDir dir;
    dir.write("in.rar", test::buildRar5({{.name = "a", .data = "content"}, {.name = "b", .hardlinkTarget = "a"}}));
    ASSERT_TRUE(RarExtractor::extract(dir / "in.rar", dir / "out"));
    EXPECT_EQ(TempDir::read(dir / "out/b"), "content");

    // The entry's own name is harmless and only its link target leaves the destination, so
    // checking names alone is not enough. The message quotes the target.
    dir.write("evil.rar", test::buildRar5({{.name = "b", .hardlinkTarget = "../../etc/passwd"}}));
    auto evil = RarExtractor::extract(dir / "evil.rar", dir / "out2");
    ASSERT_FALSE(evil);
    EXPECT_EQ(evil.error().message(), "RAR содержит небезопасный путь: ../../etc/passwd");
    EXPECT_TRUE(listTree(dir / "out2").empty());
}

TEST(RarExtractorNameTest, ValidatesNamesLikeWindowsAndUnixPaths)
{
    EXPECT_TRUE(RarExtractor::validateEntryName("Folder\\IM1"));
    // Parent steps are allowed while the path stays inside: "a/../b" goes to depth 1, 0 and 1
    // again. "..x" below merely starts with two dots and is an ordinary name.
    EXPECT_TRUE(RarExtractor::validateEntryName("a/../b"));
    EXPECT_TRUE(RarExtractor::validateEntryName("..x/y"));
    for (const char* name : {"/abs", "\\abs", "D:\\x", "..", "../x", "a/../../x", ""}) {
        auto refused = RarExtractor::validateEntryName(name);
        ASSERT_FALSE(refused) << name;
        // The refused name is quoted as given, backslashes included; for the empty name the
        // sentence ends after the colon and space.
        EXPECT_EQ(refused.error().message(), std::string("RAR содержит небезопасный путь: ") + name);
    }
    EXPECT_EQ(RarExtractorError::withText(RarKind::openFailed, "x").message(), "Не удалось открыть RAR-архив: x");
    // A name from the archive never brings a line break or a terminal escape into the sentence.
    EXPECT_EQ(RarExtractorError::withText(RarKind::unsafePath, "../\x1b[2Jx\ny").message(),
              "RAR содержит небезопасный путь: ../\uFFFD[2Jx\uFFFDy");
    EXPECT_EQ(RarExtractorError::of(RarKind::cancelled).message(), "Распаковка отменена.");
}

} // namespace
} // namespace quor::archive
