// SPDX-License-Identifier: LicenseRef-Quor
// Opening synthetic DICOM studies through the store with the real loader, library and volume builder.
#include "library/LibraryStore.h"

#include "LibraryStoreTestSupport.h"
#include "desktop/GpuContext.h"
#include "desktop/UserDefaults.h"
#include "dicom/DicomWriter.h"
#include "library/FolderScan.h"
#include "library/ImportPipeline.h"
#include "library/RecentItems.h"
#include "library/StudyLibrary.h"
#include "support/TempDir.h"

#include <QtCore/QProcess>
#include <QtCore/QStringList>

#include <gtest/gtest.h>

#include <set>

namespace quor::library {
namespace {

using namespace test;
namespace fs = std::filesystem;

// Writes a small synthetic CT study to disk and takes it through the real opening path: scan or
// unpack, tree, tab, volume, texture and the copy into the library. ctSlice composes a complete
// file from the append helpers, the fixture stores two series of such files, and services() points
// the store at a library and import pipeline in the same temporary directory. Results arrive
// through callbacks, so the tests set a flag there and wait for it before looking at anything
// else. A restart is played by building another LibraryStore over the same library folder.
void appendText(dicom::Part10Buffers& buffers, std::uint16_t group, std::uint16_t element, std::string_view vr,
                std::string_view text)
{
    dicom::appendDicomElement(buffers.dataSet, group, element, vr, dicom::dicomValueData(text, vr));
}

// Writes the value low byte first, as little-endian data needs: 16 becomes the bytes 10 00 in hex.
void appendUS(dicom::Part10Buffers& buffers, std::uint16_t group, std::uint16_t element, std::uint16_t value)
{
    const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(value & 0xFF), static_cast<std::uint8_t>(value >> 8)};
    dicom::appendDicomElement(buffers.dataSet, group, element, "US", bytes);
}

/// One CT slice of `size` x `size` 16-bit pixels at z = `index` mm.
std::vector<std::uint8_t> ctSlice(const std::string& seriesUID, int seriesNumber, int index, std::uint16_t size)
{
    // Goes into both the file meta group and element 0008,0018, which have to agree. The index is
    // part of the input, so each slice of a series asks for a UID of its own.
    const std::string sopUID = dicom::derivedDicomUID(seriesUID + "/" + std::to_string(index));
    dicom::Part10Buffers buffers =
        dicom::makeFileMetaGroup(dicom::ctImageStorageUID, sopUID, dicom::quorImplementationClassUID);
    // From here on the elements are appended in ascending tag order, as a DICOM data set requires;
    // a new one has to go in at its sorted place.
    appendText(buffers, 0x0008, 0x0016, "UI", dicom::ctImageStorageUID);
    appendText(buffers, 0x0008, 0x0018, "UI", sopUID);
    appendText(buffers, 0x0008, 0x0020, "DA", "20240315");
    appendText(buffers, 0x0008, 0x0060, "CS", "CT");
    appendText(buffers, 0x0008, 0x1030, "LO", "CBCT");
    appendText(buffers, 0x0010, 0x0010, "PN", "PETROV^PETR");
    appendText(buffers, 0x0010, 0x0020, "LO", "P-1");
    // The same study UID for every slice, so the two series of the fixture end up in one study.
    appendText(buffers, 0x0020, 0x000D, "UI", "1.2.826.0.1.3680043.2.1125.1");
    appendText(buffers, 0x0020, 0x000E, "UI", seriesUID);
    appendText(buffers, 0x0020, 0x0011, "IS", std::to_string(seriesNumber));
    // Instance numbers start at 1 while the index starts at 0.
    appendText(buffers, 0x0020, 0x0013, "IS", std::to_string(index + 1));
    const double position[3] = {0.0, 0.0, static_cast<double>(index)};
    dicom::appendDecimalStringElement(buffers, 0x0020, 0x0032, position);
    // Rows run along x and columns along y, so the slice normal is z, the axis on which the
    // positions above advance by 1 mm.
    const double orientation[6] = {1, 0, 0, 0, 1, 0};
    dicom::appendDecimalStringElement(buffers, 0x0020, 0x0037, orientation);
    appendUS(buffers, 0x0028, 0x0002, 1);
    appendText(buffers, 0x0028, 0x0004, "CS", "MONOCHROME2");
    appendUS(buffers, 0x0028, 0x0010, size);
    appendUS(buffers, 0x0028, 0x0011, size);
    const double spacing[2] = {0.5, 0.5};
    dicom::appendDecimalStringElement(buffers, 0x0028, 0x0030, spacing);
    // 16 bits allocated, 16 stored, high bit 15 and representation 0: unsigned pixels that fill
    // their two bytes, matching how they are written below.
    appendUS(buffers, 0x0028, 0x0100, 16);
    appendUS(buffers, 0x0028, 0x0101, 16);
    appendUS(buffers, 0x0028, 0x0102, 15);
    appendUS(buffers, 0x0028, 0x0103, 0);
    // With slope 1, a stored 1000 stands for 1000 - 1024 = -24.
    const double intercept[1] = {-1024};
    dicom::appendDecimalStringElement(buffers, 0x0028, 0x1052, intercept);
    const double slope[1] = {1};
    dicom::appendDecimalStringElement(buffers, 0x0028, 0x1053, slope);
    // Two bytes per pixel: a 16 x 16 slice takes 512 bytes. Widening size first keeps the product
    // out of int arithmetic.
    std::vector<std::uint8_t> pixels(std::size_t{size} * size * 2);
    for (std::size_t i = 0; i < pixels.size(); i += 2) {
        // A ramp that repeats every 200 pixels and is shifted by the slice index. Pixel 205 of
        // slice 3 holds 1000 + 5 + 3 = 1008, so neighbouring slices differ in their pixels as well
        // as in their headers.
        const auto value = static_cast<std::uint16_t>(1000 + (i / 2) % 200 + static_cast<std::size_t>(index));
        pixels[i] = static_cast<std::uint8_t>(value & 0xFF);
        pixels[i + 1] = static_cast<std::uint8_t>(value >> 8);
    }
    dicom::appendPixelDataElement(buffers, pixels);
    return dicom::part10FileData(buffers.fileMeta, buffers.dataSet);
}

class LibraryStoreEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A 3-slice scout beside the 12-slice volume the store should prefer.
        writeSeries(dir / "scan", "1.2.826.0.1.3680043.2.1125.1.1", 1, 3);
        writeSeries(dir / "scan", "1.2.826.0.1.3680043.2.1125.1.2", 2, 12);
    }

    // Files are named by series number and slice index, for example S2_5.dcm; later tests damage
    // and compare files by these names.
    void writeSeries(const fs::path& folder, const std::string& uid, int number, int slices)
    {
        for (int i = 0; i < slices; ++i) {
            const auto bytes = ctSlice(uid, number, i, 16);
            dir.write((folder / ("S" + std::to_string(number) + "_" + std::to_string(i) + ".dcm"))
                          .lexically_relative(dir.path())
                          .string(),
                      std::string(bytes.begin(), bytes.end()));
        }
    }

    // Starts from the standard services and replaces those that would reach outside the fixture's
    // library, pipeline and recent items. Whatever is not assigned here keeps its standard value,
    // so a test that deletes studies has to set deleteStudyFolder itself.
    LibraryStore::Services services()
    {
        LibraryStore::Services s = LibraryStore::standardServices();
        s.loadLibrary = [this] { return library.loadStudies(); };
        s.isInsideLibrary = [this](const fs::path& folder) { return library.isInsideLibrary(folder); };
        // done is passed on to the library, so the end of the copy is signalled from there and not
        // from this callback.
        s.archive = [this](const std::vector<dicom::DicomPatientPtr>& patients, const fs::path& folder,
                           std::function<void()> done) { library.archive(patients, folder, std::move(done)); };
        s.markOpened = [](const fs::path&) {};
        s.copiedStudyFolder = [this](const dicom::DicomPatient& patient, const dicom::DicomStudy& study) {
            return library.copiedStudyFolder(patient, study);
        };
        s.restoreCard = [this](const fs::path& folder, const std::vector<dicom::DicomPatientPtr>& patients) {
            return library.restoreCard(folder, patients);
        };
        // Turns the pipeline's error into the plain text the store expects; a resolved folder
        // passes through unchanged.
        s.resolveSourceNow = [this](const fs::path& url,
                                    const LibraryStore::StatusText& status) -> std::expected<fs::path, std::string> {
            auto folder = pipeline.resolveSourceNow(url, status);
            if (!folder)
                return std::unexpected(folder.error().message());
            return *folder;
        };
        s.recentItems = &recent;
        return s;
    }

    /// Opens `url` through the store, then asks for the preferred series' volume (twice at once).
    void openAndBuild(const fs::path& url)
    {
        LibraryStore store(services());
        dicom::DicomSeriesPtr preferred;
        bool finished = false;
        store.openURL(url, true, true, [&](dicom::DicomSeriesPtr series) {
            // The series is stored before the flag is raised, so once the wait ends preferred
            // holds the final answer. A null one means the opening failed, and the store's last
            // error is printed.
            preferred = std::move(series);
            finished = true;
        });
        ASSERT_TRUE(waitUntilFor(30000, [&] { return finished; }));
        ASSERT_NE(preferred, nullptr) << store.lastError().value_or("");
        // Twelve files mean that the volume was preferred over the 3-slice scout.
        EXPECT_EQ(preferred->files().size(), 12u);
        EXPECT_EQ(store.openTabs(), std::vector<std::string>{preferred->id()});
        // PETROV^PETR is shortened to the surname and an initial, followed by the study
        // description.
        EXPECT_EQ(store.tabTitle(preferred->id()), "PETROV P. · CBCT");
        EXPECT_EQ(store.sliceWarning(), std::nullopt);
        // The recent item is what the user opened: for an archive that is the zip, not the folder
        // it was unpacked to.
        EXPECT_EQ(recent.items().at(0).url, url);

        std::vector<LibraryStore::VolumeResult> results;
        // Both requests are made before either is waited for, so the second one can meet a build
        // already under way.
        for (int i = 0; i < 2; ++i)
            store.volume(preferred, {}, [&results](LibraryStore::VolumeResult r) { results.push_back(std::move(r)); });
        ASSERT_TRUE(waitUntilFor(30000, [&] { return results.size() == 2; }));
        ASSERT_TRUE(results[0].has_value()) << results[0].error().message();
        // The results are pointers, so this asks for one shared volume and not for two equal ones.
        EXPECT_EQ(*results[0], *results[1]);
        EXPECT_EQ((*results[0])->slices, 12);
        EXPECT_EQ((*results[0])->cols, 16);
        EXPECT_EQ(store.cachedVolume(preferred->id()), *results[0]);

        // The optional tells whether the callback has run; the pointer inside may still be null.
        std::optional<LibraryStore::TexturePtr> texture;
        store.volumeTexture(preferred, {}, [&texture](LibraryStore::TexturePtr t) { texture = std::move(t); });
        ASSERT_TRUE(waitUntilFor(30000, [&] { return texture.has_value(); }));
        // Without a GPU context a null texture is the right answer, so the test also holds on
        // machines that have none.
        EXPECT_EQ(*texture != nullptr, desktop::GpuContext::shared() != nullptr);
        EXPECT_EQ(store.cachedTexture(preferred->id()), *texture);

        // The copy into the library ran beside the open; once it ends the study
        // is listed as stubs by the next run.
        std::vector<dicom::DicomPatientPtr> listed;
        ASSERT_TRUE(waitUntilFor(30000, [&] {
            listed = library.loadStudies();
            return !listed.empty();
        }));
        ASSERT_EQ(listed.size(), 1u);
        ASSERT_EQ(listed[0]->studies().size(), 1u);
        // Both series are copied, including the scout that got no tab.
        EXPECT_EQ(listed[0]->studies()[0]->series().size(), 2u);

        // Closing the tab has to release the volume and the texture, or closed studies would go on
        // holding memory.
        store.closeTab(preferred->id());
        EXPECT_EQ(store.cachedVolume(preferred->id()), nullptr);
        EXPECT_EQ(store.cachedTexture(preferred->id()), nullptr);
    }

    // Declared first because the library, the pipeline and the defaults all take their paths from
    // it.
    quor::test::TempDir dir;
    StudyLibrary library{dir / "quorviewer"};
    ImportPipeline pipeline{dir / "imports", ImportPipeline::standardTools()};
    desktop::UserDefaults defaults{QString::fromStdString((dir / "defaults.ini").string())};
    RecentItems recent{defaults};
};

TEST_F(LibraryStoreEndToEndTest, OpensAFolderOfDicomFilesAndBuildsThePreferredSeries)
{
    openAndBuild(dir / "scan");
}

TEST_F(LibraryStoreEndToEndTest, OpensAZipOfTheSameStudy)
{
    // Needs a zip program on the machine; if it cannot be started, the wait below fails the test.
    QProcess zip;
    // Zipping from the parent directory makes the entries start with scan/.
    zip.setWorkingDirectory(QString::fromStdString(dir.path().string()));
    zip.start(QStringLiteral("zip"), {QStringLiteral("-r"), QStringLiteral("-q"), QStringLiteral("scan.zip"),
                                      QStringLiteral("scan")});
    ASSERT_TRUE(zip.waitForFinished(30000));
    ASSERT_EQ(zip.exitCode(), 0);
    // With the source folder gone, the slices can come from nowhere but the archive.
    fs::remove_all(dir / "scan");
    openAndBuild(dir / "scan.zip");
}

// The user's road through restarts: a study opened from a folder is copied into the
// library; the next start lists it from disk and opens it from the library's copy; a
// deletion there leaves nothing for the start after it, not even a partial folder.
TEST_F(LibraryStoreEndToEndTest, AStudyCopiedOnOpenComesBackFromDiskAndStaysGoneOnceDeleted)
{
    const fs::path libraryRoot = dir / "quorviewer";
    // Called once per store, so each start gets fresh services that also delete real folders below
    // libraryRoot.
    auto deletingServices = [this, libraryRoot] {
        LibraryStore::Services s = services();
        s.deleteStudyFolder = [libraryRoot](const fs::path& folder) -> std::expected<void, std::string> {
            auto removed = StudyLibrary::deleteStudyFolder(folder, libraryRoot);
            if (!removed)
                return std::unexpected(removed.error().message());
            return {};
        };
        return s;
    };
    std::string preferredID;
    {
        LibraryStore store(deletingServices());
        bool opened = false;
        store.openURL(dir / "scan", true, true, [&](dicom::DicomSeriesPtr series) {
            // The id is kept rather than the series, because it has to find the same series in
            // another store's tree. A failed opening leaves it empty, which is checked below.
            preferredID = series ? series->id() : "";
            opened = true;
        });
        ASSERT_TRUE(waitUntilFor(30000, [&] { return opened; }));
        ASSERT_FALSE(preferredID.empty()) << store.lastError().value_or("");
        // The copy runs beside the opening; the next start needs it listed, so the store is kept
        // until then.
        ASSERT_TRUE(waitUntilFor(30000, [&] { return !library.loadStudies().empty(); }));
    }

    {
        LibraryStore restarted(deletingServices());
        // Nothing has been opened in this store yet: the patient comes from the library on disk.
        ASSERT_EQ(restarted.patients().size(), 1u);
        ASSERT_EQ(restarted.patients()[0]->studies().size(), 1u);
        const dicom::DicomStudyPtr study = restarted.patients()[0]->studies()[0];
        ASSERT_TRUE(study->libraryFolder().has_value());
        dicom::DicomSeriesPtr reopened;
        bool finished = false;
        restarted.openSeries(preferredID, [&](dicom::DicomSeriesPtr series) {
            reopened = std::move(series);
            finished = true;
        });
        ASSERT_TRUE(waitUntilFor(30000, [&] { return finished; }));
        ASSERT_NE(reopened, nullptr) << restarted.lastError().value_or("");
        ASSERT_EQ(reopened->files().size(), 12u);
        // The library names its copies itself: the slices are compared as a set of contents.
        std::multiset<std::string> copies, sources;
        for (const auto& file : reopened->files()) {
            // The source folder still exists, so twelve files alone would not prove that the
            // library's copy was read.
            EXPECT_TRUE(library.isInsideLibrary(file->url().parent_path())) << file->url();
            copies.insert(quor::test::TempDir::read(file->url()));
        }
        // Series 2 is the preferred one, so the S2 files are the ones to compare with.
        for (int i = 0; i < 12; ++i)
            sources.insert(quor::test::TempDir::read(dir / "scan" / ("S2_" + std::to_string(i) + ".dcm")));
        EXPECT_EQ(copies, sources);

        restarted.closeTab(preferredID);
        restarted.deleteStudy(study);
        EXPECT_EQ(restarted.libraryDeletionError(), std::nullopt);
        EXPECT_TRUE(restarted.patients().empty());
    }

    LibraryStore afterDeletion(deletingServices());
    EXPECT_TRUE(afterDeletion.patients().empty());
    std::vector<std::string> left;
    // Walks everything below the root at every depth. The root has to survive the deletion, since
    // the iterator throws on a missing directory.
    for (const auto& entry : fs::recursive_directory_iterator(libraryRoot))
        left.push_back(entry.path().lexically_relative(libraryRoot).string());
    for (const auto& entry : left)
        EXPECT_EQ(entry.find(StudyLibrary::partialFolderPrefix), std::string::npos) << entry;
}

TEST_F(LibraryStoreEndToEndTest, ABuildsProgressFollowsTheSlicesAsTheyDecode)
{
    // A screen's bar is fed by these reports: with only the build's last one it stood
    // empty while a large compressed study decoded.
    LibraryStore store(services());
    dicom::DicomSeriesPtr preferred;
    bool scanned = false;
    store.openURL(dir / "scan", false, false, [&](dicom::DicomSeriesPtr series) {
        preferred = std::move(series);
        scanned = true;
    });
    ASSERT_TRUE(waitUntilFor(30000, [&] { return scanned; }));
    ASSERT_NE(preferred, nullptr) << store.lastError().value_or("");
    std::vector<std::pair<std::int64_t, std::int64_t>> reports;
    bool built = false;
    // The flag is raised just for a successful build, so a failed one runs into the timeout and
    // fails the test.
    store.volume(
        preferred, {}, [&built](const LibraryStore::VolumeResult& r) { built = r.has_value(); },
        [&reports](std::int64_t done, std::int64_t total) { reports.emplace_back(done, total); });
    ASSERT_TRUE(waitUntilFor(30000, [&] { return built; }));

    std::vector<std::pair<std::int64_t, std::int64_t>> expected;
    // Expects (1, 12), (2, 12) and so on up to (12, 12): one report per slice, in order, with no
    // gap or repeat.
    for (std::int64_t done = 1; done <= 12; ++done)
        expected.emplace_back(done, 12);
    EXPECT_EQ(reports, expected);
}

// Slices that failed to read are not copied into the library, so its copy is short
// by them: every later opening, after a restart as in the same run, says so.
TEST_F(LibraryStoreEndToEndTest, UnreadSlicesAreToldAgainAtEveryOpeningFromTheLibrary)
{
    // One slice cut short inside its pixel data, one inside its header; ten stay.
    const fs::path cut = dir / "scan" / "S2_5.dcm";
    // Both files are read whole before being cut, so they can be put back later in the test.
    const std::string whole5 = quor::test::TempDir::read(cut);
    const std::string whole6 = quor::test::TempDir::read(dir / "scan" / "S2_6.dcm");
    // The pixel data comes last and holds 512 bytes, so losing 100 cuts into it and leaves the
    // header complete.
    fs::resize_file(cut, fs::file_size(cut) - 100);
    // The preamble and DICM mark take the first 132 bytes, so the file still begins like DICOM but
    // ends before its pixels.
    fs::resize_file(dir / "scan" / "S2_6.dcm", 300);
    std::string preferredID;
    std::string importWarning;
    {
        LibraryStore store(services());
        bool opened = false;
        store.openURL(dir / "scan", true, true, [&](dicom::DicomSeriesPtr series) {
            preferredID = series ? series->id() : "";
            opened = true;
        });
        ASSERT_TRUE(waitUntilFor(30000, [&] { return opened; }));
        ASSERT_FALSE(preferredID.empty()) << store.lastError().value_or("");
        // Kept word for word, because the later openings have to repeat exactly this text.
        importWarning = store.sliceWarning().value_or("");
        ASSERT_NE(importWarning.find("Часть файлов снимка не прочитана"), std::string::npos) << importWarning;
        ASSERT_TRUE(waitUntilFor(30000, [&] { return !library.loadStudies().empty(); }));
    }

    LibraryStore restarted(services());
    // Opens the series from the restarted store. The warning is cleared first, so whatever is
    // found afterwards was set by this opening and not left from an earlier one.
    auto open = [&restarted, &preferredID] {
        restarted.setSliceWarning(std::nullopt); // the user closed the banner
        dicom::DicomSeriesPtr reopened;
        bool finished = false;
        restarted.openSeries(preferredID, [&](dicom::DicomSeriesPtr series) {
            reopened = std::move(series);
            finished = true;
        });
        EXPECT_TRUE(waitUntilFor(30000, [&] { return finished; }));
        return reopened;
    };
    const dicom::DicomSeriesPtr fromLibrary = open();
    ASSERT_NE(fromLibrary, nullptr) << restarted.lastError().value_or("");
    // Twelve slices less the two damaged ones.
    EXPECT_EQ(fromLibrary->files().size(), 10u);
    // The ten copies are all readable, so the files alone could not give this warning; it has to
    // be remembered with the study.
    EXPECT_EQ(restarted.sliceWarning(), importWarning);
    // Closed so that the next call opens the series anew within the same run.
    restarted.closeTab(preferredID);
    ASSERT_NE(open(), nullptr);
    EXPECT_EQ(restarted.sliceWarning(), importWarning);

    // The whole disk opened later is what the tree holds from then on: no more warning.
    dir.write("scan/S2_5.dcm", whole5);
    dir.write("scan/S2_6.dcm", whole6);
    bool reimported = false;
    // The same folder is opened again, now with all its slices, over a study the library already
    // lists as incomplete.
    restarted.openURL(dir / "scan", true, true, [&](dicom::DicomSeriesPtr) { reimported = true; });
    ASSERT_TRUE(waitUntilFor(30000, [&] { return reimported; }));
    EXPECT_EQ(restarted.sliceWarning(), std::nullopt);
    const dicom::DicomSeriesPtr whole = open();
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->files().size(), 12u);
    EXPECT_EQ(restarted.sliceWarning(), std::nullopt);

    // Its copy filled the library's up: the next start opens all twelve, with nothing to tell.
    ASSERT_TRUE(waitUntilFor(30000, [&] {
        // The library already lists the incomplete study, so waiting for a non-empty list would
        // end at once. An empty warning is the sign that the new copy has replaced what was
        // missing.
        const auto listed = library.loadStudies();
        return !listed.empty() && listed[0]->studies()[0]->readWarning().empty();
    }));
    LibraryStore third(services());
    bool finished = false;
    dicom::DicomSeriesPtr fromLibrary2;
    third.openSeries(preferredID, [&](dicom::DicomSeriesPtr series) {
        fromLibrary2 = std::move(series);
        finished = true;
    });
    ASSERT_TRUE(waitUntilFor(30000, [&] { return finished; }));
    ASSERT_NE(fromLibrary2, nullptr);
    EXPECT_EQ(fromLibrary2->files().size(), 12u);
    // The repaired source folder also holds twelve slices, so each file is checked to come from
    // the library.
    for (const auto& file : fromLibrary2->files())
        EXPECT_TRUE(library.isInsideLibrary(file->url())) << file->url();
    EXPECT_EQ(third.sliceWarning(), std::nullopt);
}

// A card cut short with no backup to fall back on: the next start still lists the
// study and lets it be opened, and that opening writes its card again, so the start
// after it shows the study under its own names.
TEST_F(LibraryStoreEndToEndTest, AStudyWhoseCardWasCutShortOpensAndGetsItsCardBack)
{
    std::string preferredID;
    {
        LibraryStore store(services());
        bool opened = false;
        store.openURL(dir / "scan", true, true, [&](dicom::DicomSeriesPtr series) {
            preferredID = series ? series->id() : "";
            opened = true;
        });
        ASSERT_TRUE(waitUntilFor(30000, [&] { return opened; }));
        ASSERT_TRUE(waitUntilFor(30000, [&] { return !library.loadStudies().empty(); }));
    }
    // Taken from the finished copy; at() throws if the study is not listed, instead of reading
    // past the end.
    const fs::path folder = *library.loadStudies().at(0)->studies().at(0)->libraryFolder();
    const std::string card = quor::test::TempDir::read(folder / "study.json");
    // Half of the text leaves JSON that breaks off in the middle.
    dir.write((folder / "study.json").lexically_relative(dir.path()).string(), card.substr(0, card.size() / 2));
    // Without this the card could be recovered from its backup, and the damaged case would not be
    // reached.
    fs::remove(folder / "study.json.backup");

    {
        LibraryStore restarted(services());
        ASSERT_EQ(restarted.patients().size(), 1u);
        const dicom::DicomStudyPtr standIn = restarted.patients()[0]->studies().at(0);
        // One placeholder series stands for the whole folder, although two were copied into it.
        ASSERT_EQ(standIn->series().size(), 1u);
        EXPECT_EQ(standIn->series()[0]->description(), StudyLibrary::damagedCardDescription);
        bool finished = false;
        restarted.openSeries(standIn->series()[0]->id(), [&](dicom::DicomSeriesPtr) { finished = true; });
        ASSERT_TRUE(waitUntilFor(30000, [&] { return finished; }));
        // The placeholder's id was asked for, but the tab carries the real series id: opening
        // reads the files and finds the preferred series again.
        EXPECT_EQ(restarted.openTabs(), std::vector<std::string>{preferredID}) << restarted.lastError().value_or("");
        ASSERT_EQ(restarted.patients().size(), 1u);
        ASSERT_EQ(restarted.patients()[0]->studies().size(), 1u);
        EXPECT_EQ(restarted.patients()[0]->name(), "PETROV^PETR");
        // The folder is the same one, so the study was repaired in place and not copied a second
        // time.
        EXPECT_EQ(restarted.patients()[0]->studies()[0]->libraryFolder(), folder);
    }

    // This store opens nothing, so the names it shows can come only from the card written back to
    // disk.
    LibraryStore third(services());
    ASSERT_EQ(third.patients().size(), 1u);
    EXPECT_EQ(third.patients()[0]->name(), "PETROV^PETR");
    const auto& study = third.patients()[0]->studies().at(0);
    EXPECT_EQ(study->description(), "CBCT");
    EXPECT_EQ(study->series().size(), 2u);
}

TEST_F(LibraryStoreEndToEndTest, AFolderWithoutDicomFilesSaysSo)
{
    // The folder is not empty, so the scan has a file to look at and reject.
    dir.write("notes/readme.txt", "no images here");
    LibraryStore store(services());
    bool finished = false;
    // The callback runs even though there is no series to hand over; a caller waiting for it is
    // not left hanging.
    store.importFolder(dir / "notes", std::nullopt, true, true, [&finished](dicom::DicomSeriesPtr) { finished = true; });
    ASSERT_TRUE(waitUntilFor(30000, [&] { return finished; }));
    // Tells the user that the folder holds no CT files, and to try another one or ask the clinic.
    EXPECT_EQ(store.lastError(), "В выбранной папке не найдено файлов КТ. Попробуйте открыть другую папку или "
                                 "обратитесь в клинику, где делали снимок.");
    EXPECT_TRUE(store.patients().empty());
}

} // namespace
} // namespace quor::library
