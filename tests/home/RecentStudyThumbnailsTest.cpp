// SPDX-License-Identifier: LicenseRef-Quor
#include "home/RecentStudyThumbnails.h"

#include "HomeTestData.h"
#include "support/TempDir.h"

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <fstream>

namespace quor::home {
namespace {

using namespace test;
namespace fs = std::filesystem;

// Checks how a thumbnail is found, decoded and cached for a recent study. The static steps are
// tested first: the middle file of a series, a sample file from a folder, decoding with a size
// limit, and loading from a file or else a folder. The last test then runs the whole path through
// image(), which answers by callback, later for a new key and at once for a cached one. Files are
// written to temporary folders, with ctFile supplying the decodable ones.
void writeBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST(RecentStudyThumbnailsTest, TheMiddleFileOfALoadedSeriesIsUsed)
{
    // The index is the count divided by two, rounded down: 5 gives 2, 2 gives 1 and 1 gives 0. No
    // files give no path.
    const struct {
        std::size_t count;
        std::optional<std::string> file;
    } cases[] = {{5, "s/2.dcm"}, {2, "s/1.dcm"}, {1, "s/0.dcm"}, {0, std::nullopt}};
    for (const auto& c : cases) {
        const auto url = RecentStudyThumbnails::middleFileURL(*makeSeries("s", c.count));
        EXPECT_EQ(url ? std::optional<std::string>(url->string()) : std::nullopt, c.file) << c.count;
    }
}

TEST(RecentStudyThumbnailsTest, AFolderSampleIsTheMiddleRegularTopLevelFileOtherThanTheManifest)
{
    quor::test::TempDir dir;
    // Written out of name order, so the expected result does not follow the order of creation:
    // among a, b and c the middle is index 3 / 2 = 1, b.dcm.
    dir.write("study/c.dcm", "c");
    dir.write("study/a.dcm", "a");
    dir.write("study/b.dcm", "b");
    dir.write("study/study.json", "{}");
    dir.write("study/.hidden", "h");
    dir.write("study/sub/z.dcm", "z");
    EXPECT_EQ(RecentStudyThumbnails::folderSampleFile(dir / "study"), dir / "study" / "b.dcm");

    // The manifest is not a sample and subfolders are not searched, so this folder yields nothing
    // although a .dcm file lies below it.
    dir.write("manifestOnly/study.json", "{}");
    dir.write("manifestOnly/sub/x.dcm", "x");
    EXPECT_EQ(RecentStudyThumbnails::folderSampleFile(dir / "manifestOnly"), std::nullopt);
    EXPECT_EQ(RecentStudyThumbnails::folderSampleFile(dir / "missing"), std::nullopt);
}

TEST(RecentStudyThumbnailsTest, FilesUpTo24MiBAreDecodedAndLargerOnesAreNotRead)
{
    quor::test::TempDir dir;
    // The bytes around the pixel data do not depend on its length, so measuring them once with the
    // smallest image lets the next lines hit an exact file size.
    const std::size_t overhead = ctFile(8).size() - 8;
    const std::size_t limit = RecentStudyThumbnails::maxFileBytes;
    writeBytes(dir / "exact.dcm", ctFile(limit - overhead));
    // Two bytes over, not one, because DICOM element values have an even length.
    writeBytes(dir / "over.dcm", ctFile(limit - overhead + 2));
    // Confirms the size arithmetic first, so a failure below points to the limit and not to the
    // test files.
    ASSERT_EQ(fs::file_size(dir / "exact.dcm"), limit);
    ASSERT_EQ(fs::file_size(dir / "over.dcm"), limit + 2);

    const auto image = RecentStudyThumbnails::decodeThumbnail(dir / "exact.dcm");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 2);
    EXPECT_EQ(image->height(), 2);
    // The stored values are 0 at the first pixel and 600 at the last. Both pixels are grey with
    // the same alpha, so comparing the packed colours compares brightness.
    EXPECT_LT(image->pixel(0, 0), image->pixel(1, 1)); // rendered through the window, not blank
    EXPECT_FALSE(RecentStudyThumbnails::decodeThumbnail(dir / "over.dcm"));

    dir.write("garbage.dcm", "not a dicom file");
    EXPECT_FALSE(RecentStudyThumbnails::decodeThumbnail(dir / "garbage.dcm"));
    EXPECT_FALSE(RecentStudyThumbnails::decodeThumbnail(dir / "absent.dcm"));
}

TEST(RecentStudyThumbnailsTest, LoadingUsesTheFileElseTheFolderAndCachesFailuresToo)
{
    quor::test::TempDir dir;
    writeBytes(dir / "lib" / "a.dcm", ctFile(8));
    dir.write("lib/study.json", "{}");
    // The file, when given, is decoded and the folder not consulted, even on failure.
    dir.write("broken.dcm", "broken");
    // The folder does hold a decodable file, so an empty result shows that it was not used as a
    // fallback.
    EXPECT_FALSE(RecentStudyThumbnails::loadThumbnail(dir / "broken.dcm", dir / "lib"));
    EXPECT_TRUE(RecentStudyThumbnails::loadThumbnail(std::nullopt, dir / "lib"));
    EXPECT_FALSE(RecentStudyThumbnails::loadThumbnail(std::nullopt, std::nullopt));

    // A stub series (no files) of a library study takes the folder's sample.
    RecentStudyThumbnails thumbnails;
    auto study = makeStudy("st", {makeSeries("s", 0)}, 1);
    study->setLibraryFolder(dir / "lib");
    QImage got;
    bool answered = false;
    // The id matches no series of the study, so there is no middle file and the 2 x 2 image comes
    // from a.dcm in the folder.
    thumbnails.image(study, "unknown-series", nullptr, [&](QImage image) {
        got = std::move(image);
        answered = true;
    });
    // The wait processes events until the callback has run. The callback writes to local variables
    // by reference, so they have to outlive it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, 5000));
    EXPECT_EQ(got.size(), QSize(2, 2));

    // A failure is remembered: the same key answers from the cache at once.
    auto outside = makeStudy("out", {makeSeries("s", 0)}, 1);
    answered = false;
    thumbnails.image(outside, "s", nullptr, [&](QImage image) {
        got = std::move(image);
        answered = true;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, 5000));
    EXPECT_TRUE(got.isNull());
    // The optional tells a remembered failure, a value holding a null image, from a key that was
    // never tried.
    ASSERT_TRUE(thumbnails.cached("out", "s").has_value());
    // The flag is still true from the previous answer; without the reset the last check would pass
    // even if no callback came.
    answered = false;
    thumbnails.image(outside, "s", nullptr, [&](QImage) { answered = true; });
    EXPECT_TRUE(answered); // synchronous, from the cache
}

} // namespace
} // namespace quor::home
