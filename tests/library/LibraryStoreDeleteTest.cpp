// SPDX-License-Identifier: LicenseRef-Quor
#include "library/LibraryStore.h"

#include "LibraryStoreTestSupport.h"
#include "desktop/UserDefaults.h"
#include "library/RecentItems.h"
#include "library/StudyLibrary.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace quor::library {
namespace {

using namespace test;
namespace fs = std::filesystem;

// Checks that deleting one study, or all of them, clears the folders on disk, the store's tree,
// tabs and recent items, and the markup kept per series. SetUp builds one patient with two studies
// below a temporary root, and services() wires a store to it: folders are really removed through
// StudyLibrary, while the markup steps just log their name and series id in calls. The store works
// on the same patient object as the fixture, so a test can inspect or change the tree through
// either. Failures are injected through fixture fields that the callbacks consult.
class LibraryStoreDeleteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Must be set before the two libraryStudy calls, which build their folders from it.
        root = dir / "quorviewer";
        kept = libraryStudy("IVANOV", "kept", {"k1"});
        doomed = libraryStudy("IVANOV", "doomed", {"d1", "d2"});
        patient = makePatient("p", "IVANOV^I", {kept, doomed});
    }

    /// A study folder with its card inside the library, and the study node listed from it.
    dicom::DicomStudyPtr libraryStudy(const std::string& patientFolder, const std::string& id,
                                      const std::vector<std::string>& seriesIDs)
    {
        // Two levels below root, for example root/IVANOV/doomed, so both studies share one patient
        // folder.
        const fs::path folder = root / patientFolder / id;
        dir.write((folder / "study.json").lexically_relative(dir.path()).string(), "{}");
        dir.write((folder / "slice.dcm").lexically_relative(dir.path()).string(), "DICM");
        std::vector<dicom::DicomSeriesPtr> series;
        for (const auto& seriesID : seriesIDs)
            series.push_back(makeSeries(seriesID));
        auto study = makeStudy(id, series);
        // This is what makes the study a library one; a node built by makeStudy alone has no
        // folder and its deletion is refused.
        study->setLibraryFolder(folder);
        return study;
    }

    LibraryStore::Services services()
    {
        LibraryStore::Services s;
        // The callbacks capture the fixture, and this one hands out its own patient pointer, so
        // the store's edits show up in patient->studies().
        s.loadLibrary = [this] { return std::vector<dicom::DicomPatientPtr>{patient}; };
        s.deleteStudyFolder = [this](const fs::path& folder) -> std::expected<void, std::string> {
            auto removed = StudyLibrary::deleteStudyFolder(folder, root);
            if (!removed)
                return std::unexpected(removed.error().message());
            return {};
        };
        s.deleteAllStudies = [this]() -> std::expected<void, std::string> {
            // Plays a clearing that stops halfway: doomed's folder is gone, kept's is still there,
            // and an error comes back ("1 left").
            if (clearFails) {
                fs::remove_all(*doomed->libraryFolder());
                return std::unexpected(std::string("осталось: 1"));
            }
            auto cleared = StudyLibrary(root).deleteAllStudies();
            if (!cleared)
                return std::unexpected(cleared.error().message());
            return {};
        };
        s.recentItems = &recent;
        // Makes one markup callback. The id to fail for is copied when services() runs, so a test
        // must set failingMeasurements or failingNotes before that. The call is logged before the
        // check, so a failing step still appears in calls.
        auto step = [this](std::string name, std::optional<std::string> failsFor = std::nullopt) {
            return [this, name, failsFor](const std::string& id) -> std::expected<void, std::string> {
                calls.push_back(name + ":" + id);
                if (failsFor == id)
                    return std::unexpected("не удалось удалить " + name);
                return {};
            };
        };
        s.markup.measurements = step("measurements", failingMeasurements);
        s.markup.cephMarkup = step("ceph");
        s.markup.findings = step("findings");
        s.markup.notes = step("notes", failingNotes);
        s.markup.cephSource = step("cephSource");
        // This callback and the next return nothing, so unlike the steps above they have no
        // failure to report.
        s.markup.superimpositions = [this](const std::string& id) { calls.push_back("superimpositions:" + id); };
        s.markup.comparisonMeasurements = [this](const std::string& id) { calls.push_back("comparison:" + id); };
        return s;
    }

    // Declared first because defaults places its file in this directory, and recent is built on
    // defaults in turn.
    quor::test::TempDir dir;
    desktop::UserDefaults defaults{QString::fromStdString((dir / "defaults.ini").string())};
    RecentItems recent{defaults};
    fs::path root;
    dicom::DicomStudyPtr kept, doomed;
    dicom::DicomPatientPtr patient;
    // Entries such as "notes:d1", in the order the store made the calls.
    std::vector<std::string> calls;
    std::optional<std::string> failingMeasurements, failingNotes;
    bool clearFails = false;
};

TEST_F(LibraryStoreDeleteTest, DeletesTheFolderMarkupTabsRecentItemsAndNodes)
{
    LibraryStore store(services());
    // A file inside the doomed folder, not the folder itself: recent items below a deleted folder
    // have to go too.
    recent.add(*doomed->libraryFolder() / "slice.dcm", "doomed");
    recent.add(*kept->libraryFolder(), "kept");
    store.openTab("k1");
    store.openTab("d2");

    store.deleteStudy(doomed);

    EXPECT_EQ(store.libraryDeletionError(), std::nullopt);
    EXPECT_FALSE(fs::exists(*doomed->libraryFolder()));
    EXPECT_TRUE(fs::exists(*kept->libraryFolder() / "study.json"));
    // All seven steps run for d1 before d2 starts, which gives fourteen entries.
    EXPECT_EQ(calls, (std::vector<std::string>{"measurements:d1", "ceph:d1", "findings:d1", "notes:d1", "cephSource:d1",
                                               "superimpositions:d1", "comparison:d1", "measurements:d2", "ceph:d2",
                                               "findings:d2", "notes:d2", "cephSource:d2", "superimpositions:d2",
                                               "comparison:d2"}));
    EXPECT_EQ(store.openTabs(), std::vector<std::string>{"k1"});
    EXPECT_EQ(store.selectedSeriesID(), "k1");
    ASSERT_EQ(recent.items().size(), 1u);
    EXPECT_EQ(recent.items()[0].title, "kept");
    ASSERT_EQ(store.patients().size(), 1u);
    EXPECT_EQ(store.patients()[0]->studies(), std::vector<dicom::DicomStudyPtr>{kept});

    // The patient's last study takes the patient with it.
    store.deleteStudy(kept);
    EXPECT_TRUE(store.patients().empty());
    EXPECT_TRUE(store.openTabs().empty());
    EXPECT_EQ(store.selectedSeriesID(), std::nullopt);
}

TEST_F(LibraryStoreDeleteTest, DeletingAllLeavesNothingPointingAtARemovedFolder)
{
    LibraryStore store(services());
    auto opened = makeStudy("loose", {makeSeries("x")}); // opened from elsewhere: not in the library
    // Works after the store is built because both hold the same patient.
    patient->setStudies({kept, doomed, opened});
    // Also a study.json under root, but in a folder that the clearing has to leave alone.
    dir.write("quorviewer/Scans/s/study.json", "{}");
    recent.add(*doomed->libraryFolder(), "doomed");
    recent.add(dir / "elsewhere", "elsewhere");
    store.openTab("k1");
    store.openTab("x");

    EXPECT_EQ(store.deleteAllStudies(), std::nullopt);

    EXPECT_FALSE(fs::exists(root / "IVANOV"));
    EXPECT_TRUE(fs::exists(root / "Scans" / "s" / "study.json"));
    ASSERT_EQ(store.patients().size(), 1u);
    // The patient stays listed because a study from outside the library still belongs to it.
    EXPECT_EQ(store.patients()[0]->studies(), std::vector<dicom::DicomStudyPtr>{opened});
    EXPECT_EQ(store.openTabs(), std::vector<std::string>{"x"});
    ASSERT_EQ(recent.items().size(), 1u);
    EXPECT_EQ(recent.items()[0].title, "elsewhere");
}

TEST_F(LibraryStoreDeleteTest, APartlyFailedClearingReportsItAndDropsWhatWentAway)
{
    clearFails = true;
    LibraryStore store(services());
    store.openTab("d1");
    EXPECT_EQ(store.deleteAllStudies(), "осталось: 1");
    // The error does not mean that nothing changed: doomed leaves the tree because its folder is
    // gone, and kept stays because its folder exists.
    EXPECT_EQ(store.patients()[0]->studies(), std::vector<dicom::DicomStudyPtr>{kept});
    EXPECT_TRUE(store.openTabs().empty());

    // With no callbacks set, the store answers that the library folder is unavailable and nothing
    // was deleted.
    LibraryStore unavailable(LibraryStore::Services{});
    EXPECT_EQ(unavailable.deleteAllStudies(), "Папка библиотеки недоступна. Исследование не было удалено.");
}

TEST_F(LibraryStoreDeleteTest, AStudyOutsideTheLibraryIsNeverTouched)
{
    LibraryStore store(services());
    auto opened = makeStudy("loose", {makeSeries("x")});
    patient->setStudies({kept, doomed, opened});
    store.deleteStudy(opened);
    EXPECT_EQ(store.libraryDeletionError(), "Это исследование не находится во внутренней библиотеке Quor.");

    // A card that names a folder outside the library (or the library itself) is refused whole.
    for (const fs::path& elsewhere : {dir / "elsewhere" / "study", root}) {
        dir.write((elsewhere / "study.json").lexically_relative(dir.path()).string(), "{}");
        opened->setLibraryFolder(elsewhere);
        // Clears the previous refusal, so the check below sees the error of this round.
        store.setLibraryDeletionError(std::nullopt);
        store.deleteStudy(opened);
        ASSERT_TRUE(store.libraryDeletionError());
        EXPECT_TRUE(fs::exists(elsewhere / "study.json"));
    }
    // The refusal comes before any markup step, so no series loses its data.
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(patient->studies().size(), 3u);
    EXPECT_TRUE(fs::exists(*doomed->libraryFolder() / "slice.dcm"));
}

TEST_F(LibraryStoreDeleteTest, AFailedCleanUpIsReportedButTheDeletionStands)
{
    // Set before services(), which copies the value into the notes step.
    failingNotes = "d1";
    LibraryStore store(services());
    store.deleteStudy(doomed);
    // The message says that the study was deleted but some of its data was not, then adds the
    // failing step's own text.
    EXPECT_EQ(store.libraryDeletionError(),
              "Исследование удалено, но часть его служебных данных не удалось очистить: не удалось удалить notes");
    // d1's other markup went; its superimpositions and comparison stay; d2 is cleaned in full.
    EXPECT_EQ(calls, (std::vector<std::string>{"measurements:d1", "ceph:d1", "findings:d1", "notes:d1",
                                               "measurements:d2", "ceph:d2", "findings:d2", "notes:d2", "cephSource:d2",
                                               "superimpositions:d2", "comparison:d2"}));
    EXPECT_FALSE(fs::exists(*doomed->libraryFolder()));
    EXPECT_EQ(patient->studies().size(), 1u);
}

TEST_F(LibraryStoreDeleteTest, TheEarliestFailingMarkupStepIsTheOneReported)
{
    // Both steps fail for the same series; measurements runs first, so its text is the one
    // expected.
    failingMeasurements = "d1";
    failingNotes = "d1";
    LibraryStore store(services());
    store.deleteStudy(doomed);
    EXPECT_EQ(store.libraryDeletionError(), "Исследование удалено, но часть его служебных данных не удалось очистить: "
                                            "не удалось удалить measurements");
}

} // namespace
} // namespace quor::library
