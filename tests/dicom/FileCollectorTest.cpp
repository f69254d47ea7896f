// SPDX-License-Identifier: LicenseRef-Quor
#include "dicom/FileCollector.h"

#include "LoaderTestSupport.h"
#include "support/VendorTestSupport.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

namespace quor::dicom {
namespace {

namespace fs = std::filesystem;

// Collects what a walk posts, in order.
struct Statuses {
    std::vector<std::string> texts;
    // The lambda holds a pointer to this object, so the object must stay in place for as long as
    // the sink is used. The second member, the executor, is left empty, and texts then arrive
    // during the call itself.
    DicomLoader::StatusSink sink()
    {
        return {[this](const std::string& text) { texts.push_back(text); }, {}};
    }
};

std::vector<std::string> names(const std::vector<fs::path>& files)
{
    std::vector<std::string> result;
    for (const auto& file : files)
        result.push_back(file.filename().string());
    return result;
}

std::size_t entriesIn(const fs::path& folder)
{
    std::error_code ignored;
    // A folder that does not exist counts as empty, because iterating over it would throw. Tests
    // can thus expect 0 whether the work folder was never made or was emptied again.
    return fs::exists(folder) ? static_cast<std::size_t>(std::distance(fs::directory_iterator(folder),
                                                                      fs::directory_iterator()))
                              : 0;
}

TEST(FileCollectorTest, WalkKeepsPossibleDicomFilesInNameOrder)
{
    quor::test::TempDir dir;
    const std::string slice = test::sliceFile(test::axialSlice(0));
    dir.write("in/b/IM2", slice);
    dir.write("in/a.dcm", slice);
    dir.write("in/DICOMDIR", "index");
    dir.write("in/Report.PDF", "%PDF");
    dir.write("in/notes.TXT", "text");
    dir.write("in/photo.jpeg", "jpeg");
    dir.write("in/.hidden.dcm", slice);
    dir.write("in/.cache/inside.dcm", slice);
    dir.write("in/viewer.exe", "MZ not an archive");
    dir.write("in/X.VDH", "no signature");
    fs::create_symlink(dir / "in/a.dcm", dir / "in/link.dcm");

    Statuses statuses;
    const auto collected = DicomLoader::gatherFiles(dir / "in", statuses.sink(), dir / "work");
    // Paths sort by byte value, so capitals come before small letters, and IM2 takes its place
    // from its folder "b", between "a.dcm" and "viewer.exe". Skipped extensions match in either
    // case, and hidden files, hidden folders and links are left out. An .exe or .VDH without the
    // expected content stays an ordinary candidate.
    EXPECT_EQ(names(collected.candidates),
              (std::vector<std::string>{"DICOMDIR", "X.VDH", "a.dcm", "IM2", "viewer.exe"}));
    EXPECT_TRUE(collected.notes.empty());
    EXPECT_TRUE(statuses.texts.empty());
    EXPECT_EQ(entriesIn(dir / "work"), 0u);

    quor::test::TempDir empty;
    EXPECT_TRUE(DicomLoader::gatherFiles(empty.path(), statuses.sink(), dir / "work").candidates.empty());
    EXPECT_TRUE(DicomLoader::gatherFiles(dir / "missing", statuses.sink(), dir / "work").candidates.empty());
    EXPECT_TRUE(statuses.texts.empty());
}

TEST(FileCollectorTest, ArchivesNestedDeeperThanFourLevelsAreNotExpanded)
{
    quor::test::TempDir dir;
    // The archive is built from the inside out. After the loop SCAN.ZIP holds level2.zip and
    // s2.dcm, level2.zip holds level3.zip and s3.dcm, and so on, until level5.zip holds deep.dcm.
    std::string archive = test::zipArchive({{"deep.dcm", test::sliceFile(test::axialSlice(0))}});
    for (int level = 5; level >= 2; --level)
        archive = test::zipArchive({{"level" + std::to_string(level) + ".zip", archive},
                                    {"s" + std::to_string(level) + ".dcm", "x"}});
    dir.write("in/SCAN.ZIP", archive);

    Statuses statuses;
    auto collected = DicomLoader::gatherFiles(dir / "in", statuses.sink(), dir / "work");
    // An inner archive is walked at its own place in the name order. "level" sorts before "s", so
    // the deepest slice comes first. SCAN.ZIP counts as the first level, so level4.zip is the last
    // one opened and deep.dcm does not appear.
    EXPECT_EQ(names(collected.candidates), (std::vector<std::string>{"s5.dcm", "s4.dcm", "s3.dcm", "s2.dcm"}));
    EXPECT_EQ(statuses.texts, (std::vector<std::string>{"Распаковка SCAN.ZIP…", "Распаковка level2.zip…",
                                                        "Распаковка level3.zip…", "Распаковка level4.zip…",
                                                        "Пропущен level5.zip (вложенность > 4)"}));
    // One work folder belongs to each expanded archive, outermost first: the first holds what came
    // out of SCAN.ZIP, the last what came out of level4.zip.
    ASSERT_EQ(collected.workFolders.size(), 4u);
    EXPECT_EQ(entriesIn(dir / "work"), 4u);
    EXPECT_TRUE(fs::exists(dir / "in/SCAN.ZIP")) << "the user's archive stays";
    // Our own copies of inner archives go once expanded; the one not expanded stays.
    EXPECT_FALSE(fs::exists(collected.workFolders[0]->path() / "level2.zip"));
    EXPECT_TRUE(fs::exists(collected.workFolders[3]->path() / "level5.zip"));

    // The result owns the work folders, and their removal follows from dropping it. Candidate
    // paths inside them are valid only while a holder remains.
    collected = {};
    EXPECT_EQ(entriesIn(dir / "work"), 0u) << "work folders go with their last holder";
}

// A made-up volume format: "*.vol" files are main files, "*.raw" files beside
// one their companions; a main file holding "bad" fails to convert.
const VolumeConverter kTestVolume{
    "Перевожу снимок…",
    [](const fs::path& file) { return file.extension() == ".vol"; },
    [](const fs::path& file) { return file.extension() == ".raw"; },
    [](const fs::path& file, const fs::path& output) -> std::expected<std::int64_t, std::string> {
        // The failure returns before the output folder is created. The error text becomes a note
        // in the collected result.
        if (quor::test::readBytes(file) == "bad")
            return std::unexpected("Снимок не прочитан: " + file.filename().string());
        fs::create_directories(output);
        fs::copy_file(file, output / "converted.dcm");
        return 1;
    },
    "vol"};

TEST(FileCollectorTest, DamagedArchivesAndFailedConversionsLeaveNoWorkFolder)
{
    quor::test::TempDir dir;
    // The file starts with the zip signature, so it is taken for an archive and fails only while
    // being unpacked. This is why it has an unpacking status, while the tar.gz below is turned
    // down by name without one.
    dir.write("in/a_broken.zip", "PK\x03\x04 not really");
    dir.write("in/b/study.TAR.GZ", "\x1f\x8b gzip");
    dir.write("in/b/x.vol", "bad");
    // The extension of "x.vol.raw" is ".raw", so it counts as a companion of x.vol in the same
    // folder. y.raw stands in a folder without a main file and stays a candidate.
    dir.write("in/b/x.vol.raw", "samples");
    dir.write("in/c.dcm", "after");
    dir.write("in/d/y.raw", "no main file beside it");

    const std::array converters{kTestVolume};
    Statuses statuses;
    const auto collected = DicomLoader::gatherFiles(dir / "in", statuses.sink(), dir / "work", converters);
    EXPECT_EQ(names(collected.candidates), (std::vector<std::string>{"c.dcm", "y.raw"}))
        << "companions are no candidates, but only beside a main file";
    // Failed conversions go into notes and archives that did not open into archiveFailures, both
    // apart from the status texts, so they reach the caller even without a callback.
    EXPECT_EQ(collected.notes, (std::vector<std::string>{"Снимок не прочитан: x.vol"}));
    EXPECT_EQ(collected.archiveFailures,
              (std::vector<std::string>{"Архив «a_broken.zip» не открылся: Архив обрезан или повреждён. Распакуйте его "
                                        "вручную и откройте папку.",
                                        "Архив «study.TAR.GZ» Quor не открывает — распакуйте его вручную и откройте "
                                        "папку."}));
    EXPECT_EQ(statuses.texts, (std::vector<std::string>{"Распаковка a_broken.zip…", "Перевожу снимок…"}));
    EXPECT_EQ(entriesIn(dir / "work"), 0u);

    // Without a status callback the notes are still collected.
    EXPECT_EQ(DicomLoader::gatherFiles(dir / "in", {}, dir / "work", converters).notes, collected.notes);
    // Without converters the volume's files are plain candidates.
    EXPECT_EQ(names(DicomLoader::gatherFiles(dir / "in", {}, dir / "work").candidates),
              (std::vector<std::string>{"x.vol", "x.vol.raw", "c.dcm", "y.raw"}));
}

TEST(FileCollectorTest, ConvertedVolumesAreWalkedInTheirWorkFolder)
{
    quor::test::TempDir dir;
    dir.write("in/x.vol", "volume");
    const std::array converters{kTestVolume};
    const auto collected = DicomLoader::gatherFiles(dir / "in", {}, dir / "work", converters);
    ASSERT_EQ(collected.workFolders.size(), 1u);
    // The converted file replaces x.vol as the candidate. It lies in a work folder, so the result
    // must be kept alive while the path is in use.
    EXPECT_EQ(collected.candidates, (std::vector<fs::path>{collected.workFolders[0]->path() / "converted.dcm"}));
    EXPECT_TRUE(collected.notes.empty());
}

TEST(FileCollectorTest, OnlyLargeFilesConfirmedByteForByteAreDroppedAsDuplicates)
{
    quor::test::TempDir dir;
    std::string large(60 * 1024 * 1024, '\0');
    // A changing byte in each 4096-byte block keeps the data from being uniform. The cast lets the
    // counter wrap after 256 blocks.
    for (std::size_t i = 0; i < large.size(); i += 4096)
        large[i] = static_cast<char>(i / 4096);
    dir.write("in/a/big.dcm", large);
    dir.write("in/b/big.dcm", large);
    std::string alteredMiddle = large;
    alteredMiddle[large.size() / 2] ^= 1; // same size, first and last MiB: same fingerprint
    dir.write("in/c/big.dcm", alteredMiddle);
    // These two files are equal as well, but too small to be compared, so both are kept in the
    // result below.
    const std::string small(10 * 1024 * 1024, 'x');
    dir.write("in/d/small.dcm", small);
    dir.write("in/e/small.dcm", small);

    // Equal fingerprints do not prove equal files: the altered copy shares one with the original,
    // and only the byte comparison tells them apart. Removing a file on the fingerprint alone
    // would lose data.
    EXPECT_EQ(DicomLoader::fileFingerprint(dir / "in/a/big.dcm", large.size()),
              DicomLoader::fileFingerprint(dir / "in/c/big.dcm", large.size()));
    EXPECT_FALSE(DicomLoader::filesHaveEqualContents(dir / "in/a/big.dcm", dir / "in/c/big.dcm"));
    // An unreadable file gets a different fingerprint on each of these two calls, so it does not
    // pair up even with itself.
    EXPECT_NE(DicomLoader::fileFingerprint(dir / "missing", 1), DicomLoader::fileFingerprint(dir / "missing", 1));

    Statuses statuses;
    const auto kept = DicomLoader::removeDuplicateFiles(
        {dir / "in/a/big.dcm", dir / "in/b/big.dcm", dir / "in/c/big.dcm", dir / "in/d/small.dcm",
         dir / "in/e/small.dcm", dir / "in/missing.dcm"},
        statuses.sink());
    // The first of two equal files stays, the order is unchanged, and a path that cannot be read
    // is passed through for a later step to report.
    EXPECT_EQ(kept, (std::vector<fs::path>{dir / "in/a/big.dcm", dir / "in/c/big.dcm", dir / "in/d/small.dcm",
                                           dir / "in/e/small.dcm", dir / "in/missing.dcm"}));
    EXPECT_EQ(statuses.texts, (std::vector<std::string>{"Пропущено 1 дубль-копий (одинаковые файлы)"}));
}

TEST(FileCollectorTest, StatusTextsTravelThroughTheExecutor)
{
    std::vector<std::function<void()>> posted;
    std::vector<std::string> texts;
    // The first function receives the text, the second is the executor that decides when the job
    // runs. Here it only queues, which lets the test look at the state in between.
    const DicomLoader::StatusSink sink{[&](const std::string& text) { texts.push_back(text); },
                                       [&](std::function<void()> job) { posted.push_back(std::move(job)); }};
    DicomLoader::postStatus("Распаковка a.zip…", sink);
    EXPECT_TRUE(texts.empty()) << "nothing runs before the executor runs it";
    ASSERT_EQ(posted.size(), 1u);
    // The job runs after postStatus has returned and its temporary text is gone, so it has to
    // carry its own copy.
    posted[0]();
    EXPECT_EQ(texts, (std::vector<std::string>{"Распаковка a.zip…"}));
    // A sink with neither function is accepted, and the text is dropped.
    DicomLoader::postStatus("x", {});
}

TEST(FileCollectorTest, SkippedExtensions)
{
    for (std::string_view extension :
         {"txt", "xml", "json", "log", "ds_store", "pdf", "html", "htm", "jpg", "jpeg", "png", "gif"})
        EXPECT_TRUE(DicomLoader::isSkippedExtension(extension)) << extension;
    // The comparison is exact and expects small letters without the dot, so "PDF" is not matched
    // and the caller must convert the case first. An empty extension is not skipped, since DICOM
    // files often have none.
    for (std::string_view extension : {"", "dcm", "vdh", "exe", "PDF", "bmp"})
        EXPECT_FALSE(DicomLoader::isSkippedExtension(extension)) << extension;
}

} // namespace
} // namespace quor::dicom
