// SPDX-License-Identifier: LicenseRef-Quor
#include "archive/SevenZipExtractor.h"

#include "SevenZipBuilder.h"
#include "SevenZipTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stop_token>

namespace quor::archive {
namespace {

using quor::test::TempDir;
using SevenZipKind = SevenZipExtractorError::Kind;
using Progress = std::vector<std::pair<std::size_t, std::size_t>>;

// Tests the complete 7z extraction, one call from an archive file to a folder tree, through the
// resulting listing, the error and the progress reports. One helper runs the extraction on a given
// file and records the progress; another first writes a hand-built archive and then uses the same
// path. Tests that need real compression, passwords or stored links create their archives with 7zz
// and are skipped without it. The others use built bytes or a sample from the test data folder and
// run without the tool. Refusals are mostly checked by an empty listing, which an absent
// destination gives as well.
std::vector<std::string> listTree(const std::filesystem::path& root)
{
    std::vector<std::string> names;
    // Some failures may come before the destination is made, and iterating over a missing folder
    // would throw.
    if (!std::filesystem::exists(root))
        return names;
    // Folders end in a slash, so a file written where a folder belongs changes the listing.
    for (const auto& item : std::filesystem::recursive_directory_iterator(root))
        names.push_back(std::filesystem::relative(item.path(), root).string() + (item.is_directory() ? "/" : ""));
    // Makes the result independent of the file system's order. Bytes are compared, so "readme.txt"
    // comes before "Пациент/".
    std::sort(names.begin(), names.end());
    return names;
}

struct Run {
    std::expected<void, SevenZipExtractorError> result;
    // Holds one (done, total) pair per callback, in call order.
    Progress progress;
};

// The default stop token belongs to no stop source and so can never request a stop; only the
// cancellation test passes a real one.
Run extractFile(const std::filesystem::path& archive, const std::filesystem::path& destination, std::stop_token cancel = {})
{
    Run run;
    // The callback writes into the local run, so the extractor must not call it after returning.
    run.result = SevenZipExtractor::extract(
        archive, destination, kSevenZipMapThreshold,
        [&](std::size_t done, std::size_t total) { run.progress.emplace_back(done, total); }, cancel);
    return run;
}

// The names built.7z and out are fixed, so a second archive in the same folder would extract over
// the first result. Tests that need a clean destination for each archive take a new TempDir.
Run extractBuilt(const TempDir& dir, const std::vector<test::SevenZipBuilderFile>& files)
{
    dir.write("built.7z", test::buildSevenZip(files));
    return extractFile(dir / "built.7z", dir / "out");
}

class SevenZipToolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping in SetUp keeps the test bodies from running, so they can rely on the tool.
        if (!test::haveSevenZip())
            GTEST_SKIP() << "7zz is not installed";
    }
    TempDir dir;
};

TEST_F(SevenZipToolTest, ExtractsFilesAndFoldersWithProgressPerFile)
{
    // Length and letter both depend on i: IM1 is 10,000 times "b" and IM3 is 30,000 times "d".
    // Swapped contents would therefore be noticed.
    for (int i = 1; i <= 4; ++i)
        dir.write("src/Пациент/series/IM" + std::to_string(i), std::string(10'000u * static_cast<unsigned>(i), static_cast<char>('a' + i)));
    dir.write("src/readme.txt", "text");
    ASSERT_TRUE(test::sevenZip(dir / "src", dir / "a.7z"));
    const auto run = extractFile(dir / "a.7z", dir / "out");
    ASSERT_TRUE(run.result) << run.result.error().message();
    EXPECT_EQ(listTree(dir / "out"),
              (std::vector<std::string>{"readme.txt", "Пациент/", "Пациент/series/", "Пациент/series/IM1",
                                        "Пациент/series/IM2", "Пациент/series/IM3", "Пациент/series/IM4"}));
    EXPECT_EQ(TempDir::read(dir / "out/Пациент/series/IM3"), std::string(30'000, 'd'));
    // The total of 5 is the four images and readme.txt. The two folders are not counted.
    EXPECT_EQ(run.progress, (Progress{{1, 5}, {2, 5}, {3, 5}, {4, 5}, {5, 5}}));
}

TEST_F(SevenZipToolTest, ExtractsASelfExtractingExecutableLikeItsArchive)
{
    dir.write("src/IM1", std::string(5000, 'x'));
    ASSERT_TRUE(test::sevenZip(dir / "src", dir / "a.7z"));
    // The archive starts at 2 + 70,000 = 70,002, which is not a round offset, so the search must
    // not rely on alignment.
    dir.write("setup.exe", "MZ" + std::string(70'000, '\x90') + TempDir::read(dir / "a.7z"));
    ASSERT_TRUE(extractFile(dir / "setup.exe", dir / "out").result);
    EXPECT_EQ(TempDir::read(dir / "out/IM1"), std::string(5000, 'x'));
}

TEST_F(SevenZipToolTest, CreatesFoldersOfAFolderOnlyArchiveWithoutProgress)
{
    std::filesystem::create_directories(dir / "src/a/b");
    std::filesystem::create_directories(dir / "src/c");
    ASSERT_TRUE(test::sevenZip(dir / "src", dir / "dirs.7z"));
    const auto run = extractFile(dir / "dirs.7z", dir / "out");
    ASSERT_TRUE(run.result);
    EXPECT_EQ(listTree(dir / "out"), (std::vector<std::string>{"a/", "a/b/", "c/"}));
    // With no file to count there is no call at all, not even one with a total of 0.
    EXPECT_TRUE(run.progress.empty());
}

TEST_F(SevenZipToolTest, WritesStoredLinksAsOrdinaryFiles)
{
    dir.write("src/real", "data");
    // Creating the link does not touch its target, so the test never reads or changes the system
    // file.
    std::filesystem::create_symlink("/etc/passwd", dir / "src/link");
    // With -snl the tool stores the link itself and not the content it points to. The extracted
    // file must then hold the target path as text.
    ASSERT_TRUE(test::sevenZip(dir / "src", dir / "links.7z", "-snl"));
    ASSERT_TRUE(extractFile(dir / "links.7z", dir / "out").result);
    EXPECT_FALSE(std::filesystem::is_symlink(dir / "out/link"));
    EXPECT_EQ(TempDir::read(dir / "out/link"), "/etc/passwd");
}

TEST_F(SevenZipToolTest, RefusesPasswordsAndReportsDamage)
{
    dir.write("src/IM1", std::string(100'000, 'q') + "tail");
    ASSERT_TRUE(test::sevenZip(dir / "src", dir / "secret.7z", "-pSecret"));
    ASSERT_TRUE(test::sevenZip(dir / "src", dir / "hidden.7z", "-pSecret -mhe=on"));
    const std::string unsupported = "Архив 7z защищён паролем или сжат способом, который Quor не распаковывает "
                                    "(BZip2, Deflate). Распакуйте его вручную и откройте папку.";
    // The first archive can be listed but not decoded, while the second hides its list as well.
    // Both must lead to the same sentence and leave nothing behind.
    for (const char* name : {"secret.7z", "hidden.7z"}) {
        const auto run = extractFile(dir / name, dir / "out");
        ASSERT_FALSE(run.result) << name;
        EXPECT_EQ(run.result.error().message(), unsupported) << name;
        EXPECT_TRUE(listTree(dir / "out").empty()) << name;
    }

    dir.write("src2/IM1", std::string(200'000, 'z'));
    // Copy stores the data uncompressed, so byte 1000 is certain to lie within the 200,000 bytes
    // of file content.
    ASSERT_TRUE(test::sevenZip(dir / "src2", dir / "good.7z", "-m0=Copy"));
    std::string damaged = TempDir::read(dir / "good.7z");
    // XOR with a nonzero value always changes the byte, here from "z" (0x7A) to "/" (0x2F). The
    // list stays readable, and the damage appears only when the content is checked.
    damaged[1000] = static_cast<char>(damaged[1000] ^ 0x55);
    dir.write("damaged.7z", damaged);
    const auto run = extractFile(dir / "damaged.7z", dir / "out2");
    ASSERT_FALSE(run.result);
    EXPECT_EQ(run.result.error().message(), "Ошибка распаковки 7z: архив повреждён");
    // The broken content must not stay behind as a partly written file.
    EXPECT_TRUE(listTree(dir / "out2").empty());

    dir.write("not.7z", std::string(100, 'n'));
    const auto notArchive = extractFile(dir / "not.7z", dir / "out3");
    ASSERT_FALSE(notArchive.result);
    EXPECT_EQ(notArchive.result.error().message(), "Не удалось открыть архив 7z: это не архив 7z");
}

TEST_F(SevenZipToolTest, StopsWhenCancelled)
{
    dir.write("src/a", "1");
    ASSERT_TRUE(test::sevenZip(dir / "src", dir / "a.7z"));
    std::stop_source stop;
    // The stop is requested before the extraction starts, so the result does not depend on timing.
    stop.request_stop();
    const auto run = extractFile(dir / "a.7z", dir / "out", stop.get_token());
    ASSERT_FALSE(run.result);
    EXPECT_EQ(run.result.error().kind, SevenZipKind::cancelled);
    EXPECT_TRUE(listTree(dir / "out").empty());
}

TEST(SevenZipExtractorTest, AFolderEntryNamingTheArchiveRootMakesNothing)
{
    // bsdtar packs "-C folder ." into 7z with the folder entries "./КТ" and ".".
    TempDir dir;
    const auto run = extractFile(std::filesystem::path(QUOR_TEST_DATA_DIR) / "archive/bsdtar-head.7z", dir / "out");
    ASSERT_TRUE(run.result) << run.result.error().message();
    const auto tree = listTree(dir / "out");
    // The folder "КТ" and its fourteen files make fifteen items. The entry "." must add neither an
    // item nor an error.
    ASSERT_EQ(tree.size(), 15u);
    EXPECT_EQ(tree.front(), "КТ/");
    EXPECT_EQ(tree.back(), "КТ/slice0013.dcm");
    // One report per file: the listing has one item more because of the folder.
    EXPECT_EQ(run.progress.size(), 14u);
}

TEST(SevenZipExtractorTest, WritesBackslashPathsAsFolders)
{
    TempDir dir;
    // The archive level lists such a name with its backslash, so the split into folder and file
    // seen here is made by the extractor.
    const auto run = extractBuilt(dir, {{.name = u"Study\\IM1", .data = "dicom"}});
    ASSERT_TRUE(run.result) << run.result.error().message();
    EXPECT_EQ(TempDir::read(dir / "out/Study/IM1"), "dicom");
}

TEST(SevenZipExtractorTest, RefusesUnsafePathsBeforeWritingAnyFile)
{
    // Both separators are covered for parent steps. "ok/../../evil" reaches depth 1, then 0, then
    // leaves the root, so an innocent first component must not be enough. The empty name is
    // refused too.
    const std::vector<std::u16string> unsafe = {u"../evil", u"/etc/evil", u"C:\\evil", u"a\\..\\..\\evil",
                                                u"ok/../../evil", u"", u"..\\evil", u"~/evil"};
    for (const auto& name : unsafe) {
        // A new folder for each name keeps one case from hiding what another left behind.
        TempDir dir;
        // The valid first entry would appear in out if names were checked one at a time while
        // writing.
        const auto run = extractBuilt(dir, {{.name = u"first", .data = "1"}, {.name = name, .data = "2"}});
        ASSERT_FALSE(run.result);
        EXPECT_EQ(run.result.error().kind, SevenZipKind::unsafePath);
        EXPECT_TRUE(run.result.error().message().starts_with("7z содержит небезопасный путь: "));
        EXPECT_TRUE(listTree(dir / "out").empty());
        // Listing the whole temporary folder also catches a file that escaped from out. The
        // destination itself is already made when the refusal comes, but it is empty.
        EXPECT_EQ(listTree(dir.path()), (std::vector<std::string>{"built.7z", "out/"}));
    }
}

TEST(SevenZipExtractorTest, WritesAnUnpairedSurrogateAsTheReplacementCharacter)
{
    // libarchive gives no name for such an entry; the header's own name is used.
    TempDir dir;
    std::u16string lone = u"IM";
    lone += static_cast<char16_t>(0xD800);
    std::u16string reversed = u"Снимки/";
    reversed += static_cast<char16_t>(0xDC01);
    reversed += u"x";
    const auto run = extractBuilt(dir, {{.name = u"ok", .data = "0"},
                                        {.name = lone, .data = "1"},
                                        {.name = reversed, .data = "2"}});
    ASSERT_TRUE(run.result) << run.result.error().message();
    EXPECT_EQ(TempDir::read(dir / "out/ok"), "0");
    // EF BF BD is U+FFFD in UTF-8. One replacement stands for one lone surrogate, and the
    // characters around it are kept.
    EXPECT_EQ(TempDir::read(dir / "out/IM\xEF\xBF\xBD"), "1");
    EXPECT_EQ(TempDir::read(dir / "out/Снимки/\xEF\xBF\xBDx"), "2");
}

TEST(SevenZipExtractorTest, RefusesDeclaredSizesAboveTheLimitsBeforeWriting)
{
    TempDir dir;
    // The claim is one byte above 2 GiB while a single byte is stored, so the check must use the
    // declared size. The small first entry shows that nothing is written before it.
    const auto single = extractBuilt(dir, {{.name = u"a", .data = "1"}, {.name = u"big", .data = "2", .declaredSize = 2'147'483'649ULL}});
    ASSERT_FALSE(single.result);
    EXPECT_EQ(single.result.error().message(), "Файл внутри 7z слишком большой (2048 МБ). Распакуйте архив вручную.");
    EXPECT_TRUE(listTree(dir / "out").empty());

    // Sixteen files of exactly 2 GiB pass one by one; with one more GiB the total is 33 GiB.
    std::vector<test::SevenZipBuilderFile> files;
    // Letters give the names "fa" to "fp"; std::to_string would return a narrow string, which
    // cannot be joined to a UTF-16 name.
    for (int i = 0; i < 16; ++i)
        files.push_back({.name = u"f" + std::u16string(1, static_cast<char16_t>(u'a' + i)), .data = "x", .declaredSize = 2'147'483'648ULL});
    files.push_back({.name = u"last", .data = "x", .declaredSize = 1ULL << 30});
    // A separate folder keeps this check independent of the first archive.
    TempDir other;
    const auto total = extractBuilt(other, files);
    ASSERT_FALSE(total.result);
    EXPECT_EQ(total.result.error().message(),
              "7z распаковывается в слишком большой объём (33 ГБ). Возможно, архив-бомба. Распакуйте вручную.");
    EXPECT_TRUE(listTree(other / "out").empty());
}

TEST(SevenZipExtractorTest, NeverWritesThroughALinkInTheDestination)
{
    TempDir dir;
    std::filesystem::create_directories(dir / "outside");
    std::filesystem::create_directories(dir / "out");
    std::filesystem::create_directory_symlink(dir / "outside", dir / "out/link");
    const auto run = extractBuilt(dir, {{.name = u"link/planted", .data = "evil"}});
    // Unlike the RAR extractor, which replaces such a link with a real folder, this one fails and
    // leaves the outside folder empty.
    ASSERT_FALSE(run.result);
    EXPECT_EQ(run.result.error().kind, SevenZipKind::extractFailed);
    EXPECT_TRUE(std::filesystem::is_empty(dir / "outside"));
}

TEST(SevenZipExtractorTest, DescribesEveryFailure)
{
    using F = SevenZipArchive::Failure;
    // The number appears in the text only for the kind "other"; the named kinds have fixed
    // sentences, whatever their code.
    const std::vector<std::pair<F, std::string>> table = {
        {{F::Kind::cannotOpen, 100}, "файл не читается"},
        {{F::Kind::notArchive, 17}, "это не архив 7z"},
        {{F::Kind::damaged, 1}, "архив повреждён"},
        {{F::Kind::unsupported, 4}, "способ сжатия не поддерживается"},
        {{F::Kind::outOfMemory, 2}, "не хватило памяти или места на диске"},
        {{F::Kind::other, 42}, "код 42"},
    };
    for (const auto& [failure, text] : table)
        EXPECT_EQ(SevenZipExtractor::describe(failure), text);
    // A second overload takes system errors, so a full disk gets its own reason apart from the
    // decoder's failures.
    EXPECT_EQ(SevenZipExtractor::describe(std::make_error_code(std::errc::no_space_on_device)), "на диске не хватает места");
    // Backslashes become slashes and the "." component is dropped, so "a\b\.\c" ends up as three
    // components.
    EXPECT_EQ(SevenZipExtractor::safeRelativePath("a\\b\\.\\c").value(), "a/b/c");
    EXPECT_EQ(SevenZipExtractorError::withText(SevenZipKind::unsafePath, "../x").message(), "7z содержит небезопасный путь: ../x");
}

} // namespace
} // namespace quor::archive
