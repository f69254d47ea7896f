// SPDX-License-Identifier: LicenseRef-Quor
#include "library/StudyLibrary.h"

#include "library/PersistenceFailure.h"
#include "platform/FileLock.h"
#include "support/FreedHeapPages.h"
#include "support/TempDir.h"
#include "support/WithoutFileAccess.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtCore/QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include <unistd.h>

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <optional>
#include <set>
#include <thread>

namespace quor::library {
namespace {

namespace fs = std::filesystem;
using dicom::DicomFile;
using dicom::DicomPatient;
using dicom::DicomSeries;
using dicom::DicomStudy;

struct SeriesFixture {
    std::string uid;
    std::vector<std::string> files; ///< names below the source folder
};

class StudyLibraryTest : public ::testing::Test {
protected:
    fs::path source(const std::string& name) { return dir / "source" / name; }

    dicom::DicomPatientPtr patient(const std::string& name, const std::string& studyUID,
                                   const std::vector<SeriesFixture>& seriesFixtures, const std::string& date = "20240315")
    {
        std::vector<dicom::DicomSeriesPtr> series;
        for (const auto& fixture : seriesFixtures) {
            std::vector<dicom::DicomFilePtr> files;
            for (const auto& file : fixture.files) {
                if (!fs::exists(source(file)))
                    dir.write("source/" + file, "DICOM " + file);
                files.push_back(std::make_shared<const DicomFile>(source(file), dicom::DicomMetadata{}, core::ByteBuffer{},
                                                                  std::nullopt, false, ""));
            }
            series.push_back(std::make_shared<DicomSeries>(fixture.uid, "Серия " + fixture.uid, "CT", 3, files));
        }
        auto study = std::make_shared<DicomStudy>(studyUID, "КЛКТ", date, series);
        return std::make_shared<DicomPatient>("id", "PID-1", name, std::vector<dicom::DicomStudyPtr>{study});
    }

    std::vector<std::string> archive(const dicom::DicomPatientPtr& p)
    {
        return library.archiveNow({p}, dir / "source");
    }

    static std::vector<std::string> names(const fs::path& folder)
    {
        std::vector<std::string> out;
        for (const auto& entry : fs::directory_iterator(folder))
            out.push_back(entry.path().filename().string());
        std::ranges::sort(out);
        return out;
    }

    quor::test::TempDir dir;
    fs::path root = dir / "Documents" / "quorviewer";
    StudyLibrary library{root};
};

TEST_F(StudyLibraryTest, FirstCopyIsFlatWithCardAndIsListed)
{
    const auto p = patient("TEST^PATIENT", "1.2.840.113619.7.1.20240315",
                           {{"1.2.3.1", {"IM1", "IM2"}}, {"1.2.3.2", {"IM2", "scout"}}});
    EXPECT_TRUE(archive(p).empty());
    const fs::path study = root / "TEST PATIENT" / "20240315_7.1.20240315";
    // A file two series share is copied once, under the first.
    EXPECT_EQ(names(study), (std::vector<std::string>{"00000_IM1", "00001_IM2", "00002_scout", "study.json"}));
    EXPECT_EQ(names(root / "TEST PATIENT"), std::vector<std::string>{"20240315_7.1.20240315"}); // no leftovers
    EXPECT_EQ(quor::test::TempDir::read(study / "00002_scout"), "DICOM scout");
    const auto manifest = StudyManifest::read(study);
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->patientName, "TEST^PATIENT");
    ASSERT_EQ(manifest->series.size(), 2u);
    EXPECT_EQ(manifest->series[1].sliceCount, 2); // counted before shared files were dropped
    EXPECT_FALSE(p->studies()[0]->libraryFolder()); // the scanned tree is not changed

    const auto listed = library.loadStudies();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]->id(), "PID-1\x1FTEST PATIENT");
    ASSERT_EQ(listed[0]->studies().size(), 1u);
    const auto& stub = listed[0]->studies()[0];
    EXPECT_EQ(stub->id(), "1.2.840.113619.7.1.20240315");
    EXPECT_EQ(stub->libraryFolder(), study);
    ASSERT_TRUE(stub->lastOpenedAt());
    ASSERT_EQ(stub->series().size(), 2u);
    EXPECT_TRUE(stub->series()[0]->files().empty());
    EXPECT_EQ(stub->series()[0]->stubSliceCount(), 2);
}

TEST_F(StudyLibraryTest, SecondCopyAddsOnlyNewSeriesInTheirOwnFolders)
{
    ASSERT_TRUE(archive(patient("A", "9.100000000001", {{"1.2.3.1", {"IM1"}}})).empty());
    const fs::path study = root / "A" / "20240315_100000000001";
    const auto before = fs::last_write_time(study / "study.json");
    ASSERT_TRUE(archive(patient("A", "9.100000000001", {{"1.2.3.1", {"IM1"}}})).empty());
    EXPECT_EQ(fs::last_write_time(study / "study.json"), before); // nothing written
    EXPECT_EQ(names(study).size(), 2u);

    ASSERT_TRUE(archive(patient("A", "9.100000000001",
                                {{"1.2.3.1", {"IM1"}}, {"1.2.840.99.555555.1", {"N1", "N2"}}}))
                    .empty());
    EXPECT_EQ(names(study), (std::vector<std::string>{"00000_IM1", "series_.99.555555.1", "study.json", "study.json.backup"}));
    EXPECT_EQ(names(study / "series_.99.555555.1"), (std::vector<std::string>{"00000_N1", "00001_N2"}));
    const auto manifest = StudyManifest::read(study);
    ASSERT_EQ(manifest->series.size(), 2u);
    EXPECT_EQ(manifest->series[1].uid, "1.2.840.99.555555.1");
    EXPECT_EQ(names(root / "A").size(), 1u);
}

// Two running copies add series to one study at once: each reads the card, copies
// and writes the card again; without the study's lock one series vanished from it.
// Neither copy may report a failure when the library ends complete.
TEST_F(StudyLibraryTest, ConcurrentCopiesIntoOneStudyKeepEverySeries)
{
    const std::string uid = "9.100000000002";
    const fs::path study = root / "A" / "20240315_100000000002";
    const struct Scenario {
        const char* name;
        bool studyExists;
        std::string rightSeries;
        std::set<std::string> expected;
    } scenarios[] = {
        {"different new series", true, "2.2", {"1.1", "2.2", "3.3"}},
        {"the same new series", true, "3.3", {"1.1", "3.3"}},
        {"a new study from both", false, "2.2", {"1.1", "2.2", "3.3"}},
    };
    for (int trial = 0; trial < 8; ++trial) {
        for (const Scenario& scenario : scenarios) {
            SCOPED_TRACE(std::string(scenario.name) + ", trial " + std::to_string(trial));
            std::error_code ec;
            fs::remove_all(root, ec);
            if (scenario.studyExists) {
                ASSERT_TRUE(archive(patient("A", uid, {{"1.1", {"IM1"}}})).empty());
            }
            const auto left = patient("A", uid, {{"1.1", {"IM1"}}, {"3.3", {"C1", "C2"}}});
            const auto right = patient("A", uid, {{"1.1", {"IM1"}}, {scenario.rightSeries, {"B1"}}});
            std::vector<std::string> rightFailures;
            std::thread other([&] { rightFailures = archive(right); });
            const std::vector<std::string> leftFailures = archive(left);
            other.join();
            EXPECT_TRUE(leftFailures.empty());
            EXPECT_TRUE(rightFailures.empty());
            const auto card = StudyManifest::read(study);
            ASSERT_TRUE(card);
            std::set<std::string> listed;
            for (const auto& entry : card->series)
                listed.insert(entry.uid);
            EXPECT_EQ(listed, scenario.expected);
            EXPECT_EQ(card->series.size(), listed.size());
            EXPECT_EQ(names(root / "A"), std::vector<std::string>{study.filename().string()}); // no partial copy left
        }
    }
}

// A copy killed after moving a series folder in but before writing the card leaves
// a folder the card does not list; the next copy into the study removes it.
TEST_F(StudyLibraryTest, UnlistedSeriesFolderOfAKilledCopyIsRemovedByTheNextCopy)
{
    const fs::path study = root / "A" / "20240315_9.1";
    ASSERT_TRUE(archive(patient("A", "9.1", {{"1.1", {"IM1"}}})).empty());
    dir.write("Documents/quorviewer/A/20240315_9.1/series_7.7/00000_X1", "orphan");
    dir.write("Documents/quorviewer/A/20240315_9.1/notes/keep", "not ours to judge");
    ASSERT_TRUE(archive(patient("A", "9.1", {{"1.1", {"IM1"}}})).empty());
    EXPECT_FALSE(fs::exists(study / "series_7.7"));
    EXPECT_TRUE(fs::exists(study / "notes/keep"));

    // A listed series' folder, and one whose name could be its second folder, stay.
    ASSERT_TRUE(archive(patient("A", "9.1", {{"1.1", {"IM1"}}, {"5.5", {"F1"}}})).empty());
    dir.write("Documents/quorviewer/A/20240315_9.1/series_5.5 (2)/00000_F1", "same ending");
    ASSERT_TRUE(archive(patient("A", "9.1", {{"1.1", {"IM1"}}, {"6.6", {"G1"}}})).empty());
    EXPECT_TRUE(fs::exists(study / "series_5.5/00000_F1"));
    EXPECT_TRUE(fs::exists(study / "series_5.5 (2)"));
    EXPECT_TRUE(fs::exists(study / "series_6.6/00000_G1"));
}

TEST_F(StudyLibraryTest, FailedCopyLeavesTheLibraryAsItWas)
{
    const auto p = patient("A", "9.1", {{"1.2.3.1", {"IM1", "IM2"}}});
    fs::remove(source("IM2"));
    EXPECT_EQ(archive(p), std::vector<std::string>{StudyLibrary::copyFailedMessage});
    EXPECT_TRUE(names(root / "A").empty());
    EXPECT_TRUE(library.loadStudies().empty());

    ASSERT_TRUE(archive(patient("A", "9.1", {{"1.2.3.1", {"IM1"}}})).empty());
    const fs::path study = root / "A" / "20240315_9.1";
    const std::string card = quor::test::TempDir::read(study / "study.json");
    const auto more = patient("A", "9.1", {{"1.2.3.1", {"IM1"}}, {"7.7", {"X1"}}, {"8.8", {"Y1", "Y2"}}});
    fs::remove(source("Y2"));
    EXPECT_EQ(archive(more), std::vector<std::string>{StudyLibrary::copyFailedMessage});
    EXPECT_EQ(names(study), (std::vector<std::string>{"00000_IM1", "study.json"}));
    EXPECT_EQ(quor::test::TempDir::read(study / "study.json"), card);
    EXPECT_EQ(names(root / "A").size(), 1u);

    // Opening the same source again, now whole, completes the copy.
    dir.write("source/Y2", "DICOM Y2");
    EXPECT_TRUE(archive(more).empty());
    EXPECT_EQ(StudyManifest::read(study)->series.size(), 3u);
}

TEST_F(StudyLibraryTest, UnwritableLibraryReportsAndChangesNothing)
{
    // A file where the patient folder should go: nothing can be created there.
    dir.write("Documents/quorviewer/A", "not a folder");
    EXPECT_EQ(archive(patient("A", "9.1", {{"1", {"IM1"}}})), std::vector<std::string>{StudyLibrary::copyFailedMessage});
    EXPECT_EQ(quor::test::TempDir::read(root / "A"), "not a folder");
    EXPECT_EQ(names(root), std::vector<std::string>{"A"});
}

TEST_F(StudyLibraryTest, CraftedNamesStayInsideTheirFolders)
{
    const std::pair<std::string, std::string> crafted[] = {
        {"../../../outside", "../../x"}, {"/", "/"}, {"..", ".."}, {".", "."}, {std::string("a\0b", 3), "\n"},
    };
    std::size_t n = 0;
    for (const auto& [name, date] : crafted) {
        const auto p = patient(name, "/../../" + std::to_string(n), {{std::to_string(n), {"F" + std::to_string(n)}}}, date);
        EXPECT_TRUE(archive(p).empty()) << name;
        ++n;
    }
    EXPECT_FALSE(fs::exists(dir / "outside"));
    EXPECT_EQ(names(dir.path()), (std::vector<std::string>{"Documents", "source"}));
    EXPECT_EQ(names(dir / "Documents"), std::vector<std::string>{"quorviewer"});
    std::size_t studies = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        studies += entry.path().filename() == "study.json" ? 1u : 0u;
    EXPECT_EQ(studies, std::size(crafted));
    EXPECT_EQ(library.loadStudies().size(), std::size(crafted));

    // A patient called like the scan library gets a folder of its own.
    fs::create_directories(root / "Scans" / "scan1");
    ASSERT_TRUE(archive(patient("Scans", "5.5", {{"1", {"S"}}})).empty());
    EXPECT_EQ(names(root / "Scans"), std::vector<std::string>{"scan1"});
    EXPECT_TRUE(fs::exists(root / "Scans_" / "20240315_5.5" / "study.json"));
}

TEST_F(StudyLibraryTest, AnotherStudyWithTheSameFolderNameGetsItsOwnFolder)
{
    ASSERT_TRUE(archive(patient("A", "1.111.222333444555", {{"1", {"a"}}})).empty());
    ASSERT_TRUE(archive(patient("A", "2.111.222333444555", {{"2", {"b"}}})).empty());
    // An unfinished copy from an older version is left alone too.
    fs::create_directories(root / "A" / "20240315_333444555666");
    dir.write("Documents/quorviewer/A/20240315_333444555666/00000_x", "old");
    ASSERT_TRUE(archive(patient("A", "3.333444555666", {{"3", {"c"}}})).empty());
    EXPECT_EQ(names(root / "A"), (std::vector<std::string>{"20240315_222333444555", "20240315_222333444555 (2)",
                                                           "20240315_333444555666", "20240315_333444555666 (2)"}));
    EXPECT_EQ(StudyManifest::read(root / "A" / "20240315_222333444555 (2)")->studyUID, "2.111.222333444555");
    EXPECT_EQ(quor::test::TempDir::read(root / "A" / "20240315_333444555666" / "00000_x"), "old");
    const auto listed = library.loadStudies();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]->studies().size(), 3u);
}

TEST_F(StudyLibraryTest, NothingIsCopiedFromInsideTheLibrary)
{
    ASSERT_TRUE(archive(patient("A", "9.1", {{"1", {"a"}}})).empty());
    const auto p = patient("B", "9.2", {{"1", {"b"}}});
    EXPECT_TRUE(library.archiveNow({p}, root / "A" / "20240315_9.1").empty());
    EXPECT_FALSE(fs::exists(root / "B"));

    struct Case {
        fs::path path;
        bool inside;
    } cases[] = {{root, true},
                 {root / "A" / "x", true},
                 {root / "A" / ".." / ".." / "quorviewer", true},
                 {dir / "Documents" / "quorviewer2", false},
                 {root / ".." / "x", false}};
    for (const auto& c : cases)
        EXPECT_EQ(library.isInsideLibrary(c.path), c.inside) << c.path;
}

TEST_F(StudyLibraryTest, AbandonedPartialCopiesAreRemovedButLiveOnesKept)
{
    // What copies, clean-ups and deletions leave in a patient folder, and whether it
    // must go. Patient "A" is copied again; patient "B" is only listed.
    enum class Lock { free, held, gone };
    struct Case {
        std::string name;
        Lock lock;
        bool unchangedForAnHour;
        bool removed;
    };
    const std::vector<Case> cases{
        {"killed-copy", Lock::free, false, true},
        {"live-copy", Lock::held, true, false},
        // A clean-up or deletion killed midway, after it had removed the lock file.
        {"killed-cleanup", Lock::gone, true, true},
        // A copy in the instant between making its folder and its lock.
        {"just-made", Lock::gone, false, false},
    };
    std::vector<platform::FileLock> held;
    for (const std::string patientName : {"A", "B"}) {
        for (const Case& c : cases) {
            const std::string folder =
                "Documents/quorviewer/" + patientName + "/" + StudyLibrary::partialFolderPrefix + c.name;
            // A copy that died after writing its card but before the rename.
            StudyManifest card;
            card.studyUID = "1";
            dir.write(folder + "/study.json", card.encode());
            dir.write(folder + "/00000_x", "x");
            if (c.lock != Lock::gone)
                dir.write(folder + "/.quor-copy.lock", "");
            if (c.lock == Lock::held) {
                auto lock = platform::FileLock::acquire(dir / folder / ".quor-copy.lock");
                ASSERT_TRUE(lock);
                held.push_back(std::move(*lock));
            }
            if (c.unchangedForAnHour)
                fs::last_write_time(dir / folder, fs::file_time_type::clock::now() - std::chrono::hours(1));
        }
    }
    EXPECT_TRUE(library.loadStudies().empty()); // partial folders are never listed
    ASSERT_TRUE(archive(patient("A", "9.1", {{"1", {"a"}}})).empty());
    for (const std::string patientName : {"A", "B"}) {
        for (const Case& c : cases) {
            const fs::path folder = root / patientName / (StudyLibrary::partialFolderPrefix + c.name);
            EXPECT_EQ(fs::exists(folder), !c.removed) << folder;
        }
    }
}

TEST_F(StudyLibraryTest, ListingALibraryOfManyPatientsClearsTheirAbandonedCopiesOnTheWay)
{
    // Every patient folder holds its study, a killed copy and, for every third patient,
    // a live one; the listing alone must leave only the live copies beside the studies.
    constexpr int patients = 120;
    std::vector<platform::FileLock> held;
    const auto patientName = [](int i) {
        char name[16];
        std::snprintf(name, sizeof name, "P%03d", i);
        return std::string(name);
    };
    for (int i = 0; i < patients; ++i) {
        const std::string folder = "Documents/quorviewer/" + patientName(i) + "/";
        StudyManifest card;
        card.patientName = patientName(i);
        card.studyUID = "1." + std::to_string(i);
        dir.write(folder + "20240315_" + card.studyUID + "/study.json", card.encode());
        dir.write(folder + StudyLibrary::partialFolderPrefix + "killed/study.json", card.encode());
        dir.write(folder + StudyLibrary::partialFolderPrefix + "killed/.quor-copy.lock", "");
        if (i % 3 == 0) {
            dir.write(folder + StudyLibrary::partialFolderPrefix + "live/.quor-copy.lock", "");
            auto lock = platform::FileLock::acquire(dir / (folder + StudyLibrary::partialFolderPrefix + "live/.quor-copy.lock"));
            ASSERT_TRUE(lock);
            held.push_back(std::move(*lock));
        }
    }
    // Below a study, or in the library folder itself, nothing assembles copies: such
    // folders are left as they are.
    dir.write(std::string("Documents/quorviewer/P000/20240315_1.0/") + StudyLibrary::partialFolderPrefix + "x/.quor-copy.lock", "");
    dir.write(std::string("Documents/quorviewer/") + StudyLibrary::partialFolderPrefix + "x/.quor-copy.lock", "");

    // Listing a folder other than the library clears nothing.
    EXPECT_EQ(library.loadStudies(root / "P001").size(), 1u);
    EXPECT_TRUE(fs::exists(root / "P001" / (std::string(StudyLibrary::partialFolderPrefix) + "killed")));

    const auto listed = library.loadStudies();
    ASSERT_EQ(listed.size(), static_cast<std::size_t>(patients));
    for (int i = 0; i < patients; ++i) {
        SCOPED_TRACE(i);
        const dicom::DicomPatientPtr& listedPatient = listed[static_cast<std::size_t>(i)];
        EXPECT_EQ(listedPatient->name(), patientName(i)); // folder-name order
        ASSERT_EQ(listedPatient->studies().size(), 1u);
        EXPECT_EQ(listedPatient->studies()[0]->id(), "1." + std::to_string(i));
        std::vector<std::string> expected{"20240315_1." + std::to_string(i)};
        if (i % 3 == 0)
            expected.insert(expected.begin(), std::string(StudyLibrary::partialFolderPrefix) + "live");
        EXPECT_EQ(names(root / patientName(i)), expected);
    }
    EXPECT_TRUE(fs::exists(root / "P000" / "20240315_1.0" / (std::string(StudyLibrary::partialFolderPrefix) + "x")));
    EXPECT_TRUE(fs::exists(root / (std::string(StudyLibrary::partialFolderPrefix) + "x")));
}

TEST_F(StudyLibraryTest, ListingGroupsPatientsAndKeepsStudiesWithDamagedCards)
{
    ASSERT_TRUE(archive(patient("Doe^John", "1.1", {{"1", {"a"}}})).empty());
    ASSERT_TRUE(archive(patient("DOE JOHN", "1.2", {{"2", {"b"}}})).empty());
    ASSERT_TRUE(archive(patient("Other", "1.3", {{"3", {"c"}}})).empty());
    // A card of the wrong shape without a backup: set aside, yet the study stays
    // listed from its folder and can be deleted.
    const fs::path damaged = root / "Other" / "20240315_1.3";
    dir.write("Documents/quorviewer/Other/20240315_1.3/study.json", R"({"series":"not a list"})");
    for (int pass = 0; pass < 2; ++pass) { // before and after the card was set aside
        SCOPED_TRACE(pass);
        const auto listed = library.loadStudies();
        ASSERT_EQ(listed.size(), 2u);
        EXPECT_EQ(listed[0]->studies().size(), 2u); // one patient node: the same identifier
        EXPECT_EQ(listed[0]->name(), "DOE JOHN");   // folder order: "DOE JOHN" sorts before "Doe John"
        ASSERT_EQ(listed[1]->studies().size(), 1u);
        EXPECT_EQ(listed[1]->name(), "Other");
        EXPECT_EQ(listed[1]->studies()[0]->date(), "20240315");
        EXPECT_EQ(listed[1]->studies()[0]->libraryFolder(), damaged);
        // One series of the files in the folder, so the study can be opened; it says why.
        ASSERT_EQ(listed[1]->studies()[0]->series().size(), 1u);
        EXPECT_EQ(listed[1]->studies()[0]->series()[0]->stubSliceCount(), 1);
        EXPECT_EQ(listed[1]->studies()[0]->series()[0]->description(), StudyLibrary::damagedCardDescription);
    }
    EXPECT_FALSE(fs::exists(damaged / "study.json"));
    ASSERT_TRUE(StudyLibrary::deleteStudyFolder(damaged, root));
    EXPECT_FALSE(fs::exists(damaged));
    EXPECT_EQ(library.loadStudies().size(), 1u);
    EXPECT_TRUE(StudyLibrary(root / "nothing").loadStudies().empty());
}

// Cards written by hand as other tools write them: one with fields this program does not
// know is listed and takes a series added to it (the unknown fields go with that rewrite);
// the note about unread files is written with the first copy and read back by the listing.
TEST_F(StudyLibraryTest, CardsOfOtherToolsTakeNewSeriesAndTheUnreadNoteIsListed)
{
    const fs::path study = root / "Петров Пётр" / "20240315_1.5";
    dir.write("Documents/quorviewer/Петров Пётр/20240315_1.5/study.json",
              R"({"patientID":"7","patientName":"Петров^Пётр","studyUID":"1.5","studyDate":"20240315",
                  "studyDescription":"КЛКТ","series":[{"uid":"1","description":"","modality":"CT",
                  "seriesNumber":1,"sliceCount":1,"thumbnail":"t.png"}],"cloudState":{"sent":true}})");
    dir.write("Documents/quorviewer/Петров Пётр/20240315_1.5/00000_a", "DICOM a");
    const auto listed = library.loadStudies();
    ASSERT_EQ(listed.size(), 1u);
    ASSERT_EQ(listed[0]->studies().at(0)->series().size(), 1u);

    auto p = patient("Петров^Пётр", "1.5", {{"1", {"a"}}, {"2", {"b"}}});
    p = std::make_shared<DicomPatient>("id", "7", p->name(), p->studies());
    ASSERT_TRUE(archive(p).empty());
    const std::string card = quor::test::TempDir::read(study / "study.json");
    const auto rewritten = StudyManifest::read(study);
    ASSERT_TRUE(rewritten);
    ASSERT_EQ(rewritten->series.size(), 2u);
    EXPECT_EQ(rewritten->patientName, "Петров^Пётр") << card;
    EXPECT_EQ(rewritten->studyDescription, "КЛКТ") << card;

    auto shortOne = patient("Сидоров", "1.6", {{"3", {"c"}}});
    shortOne->studies()[0]->setReadWarning("Часть файлов снимка не прочитана (2).");
    ASSERT_TRUE(archive(shortOne).empty());
    for (const auto& listedPatient : library.loadStudies()) {
        const auto& listedStudy = listedPatient->studies().at(0);
        EXPECT_EQ(listedStudy->readWarning(),
                  listedStudy->id() == "1.6" ? "Часть файлов снимка не прочитана (2)." : "");
    }
}

// Opening a study whose card was damaged beyond its backup scans its folder; that
// scan gives the folder its card back, but only when it is sure of it.
TEST_F(StudyLibraryTest, AScanOfAStudyWithADamagedCardWritesTheCardAgain)
{
    ASSERT_TRUE(archive(patient("Other", "1.3", {{"3", {"c", "d"}}})).empty());
    const fs::path study = root / "Other" / "20240315_1.3";
    const StudyManifest original = *StudyManifest::read(study);
    auto scanOf = [&study](const std::vector<std::string>& names, const std::string& studyUID = "1.3") {
        std::vector<dicom::DicomFilePtr> files;
        for (const auto& name : names)
            files.push_back(std::make_shared<const DicomFile>(study / name, dicom::DicomMetadata{}, core::ByteBuffer{},
                                                              std::nullopt, false, ""));
        auto series = std::make_shared<DicomSeries>("3", "Серия 3", "CT", 3, files);
        auto scanned = std::make_shared<DicomStudy>(studyUID, "КЛКТ", "20240315", std::vector{series});
        return std::vector{std::make_shared<DicomPatient>("id", "PID-1", "Other", std::vector{scanned})};
    };
    const auto whole = scanOf({"00000_c", "00001_d"});
    EXPECT_FALSE(library.restoreCard(study, whole)); // its card is fine
    dir.write("Documents/quorviewer/Other/20240315_1.3/study.json", "{\"patientID\": \"cut sh");
    EXPECT_FALSE(StudyManifest::read(study));
    EXPECT_FALSE(library.restoreCard(study / "..", whole));         // no study folder
    EXPECT_FALSE(library.restoreCard(dir / "source", whole));       // outside the library
    auto twoStudies = whole;
    twoStudies.push_back(scanOf({"00000_c"}, "1.4").front());
    EXPECT_FALSE(library.restoreCard(study, twoStudies));            // which one was it?
    EXPECT_FALSE(library.restoreCard(study, {patient("Other", "1.3", {{"3", {"c"}}})})); // files elsewhere
    EXPECT_FALSE(fs::exists(study / "study.json"));
    ASSERT_TRUE(library.restoreCard(study, whole));
    EXPECT_EQ(StudyManifest::read(study), original);
    const auto listed = library.loadStudies();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]->studies().at(0)->id(), "1.3");
}

// A study copied short of slices that failed to read is made whole by a later scan that
// read them all: only the files the folder lacks are copied, and the card says it is whole.
TEST_F(StudyLibraryTest, AShortCopyIsFilledUpByALaterWholeScan)
{
    const std::string note = "Часть файлов снимка не прочитана (2).";
    auto shortScan = patient("A", "1.7", {{"1", {"IM1", "IM2"}}, {"2", {"S1"}}});
    shortScan->studies()[0]->setReadWarning(note);
    ASSERT_TRUE(archive(shortScan).empty());
    const fs::path study = root / "A" / "20240315_1.7";

    // Still short: nothing to add.
    auto stillShort = patient("A", "1.7", {{"1", {"IM1", "IM2", "IM3"}}});
    stillShort->studies()[0]->setReadWarning(note);
    ASSERT_TRUE(archive(stillShort).empty());
    EXPECT_EQ(names(study), (std::vector<std::string>{"00000_IM1", "00001_IM2", "00002_S1", "study.json"}));

    ASSERT_TRUE(archive(patient("A", "1.7", {{"1", {"IM1", "IM2", "IM3", "IM4"}}, {"2", {"S1"}}})).empty());
    EXPECT_EQ(names(study / "series_1"), (std::vector<std::string>{"00000_IM3", "00001_IM4"}));
    const auto card = StudyManifest::read(study);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->readWarning, "");
    ASSERT_EQ(card->series.size(), 2u);
    EXPECT_EQ(card->series[0].sliceCount, 4);
    EXPECT_EQ(card->series[1].sliceCount, 1);
    const auto before = fs::last_write_time(study / "study.json");
    ASSERT_TRUE(archive(patient("A", "1.7", {{"1", {"IM1", "IM2", "IM3", "IM4"}}})).empty());
    EXPECT_EQ(fs::last_write_time(study / "study.json"), before); // whole now: nothing more
    EXPECT_EQ(library.loadStudies().at(0)->studies().at(0)->readWarning(), "");
}

TEST_F(StudyLibraryTest, MarkOpenedMovesTheLastOpenedTime)
{
    ASSERT_TRUE(archive(patient("A", "9.1", {{"1", {"a"}}})).empty());
    const fs::path study = root / "A" / "20240315_9.1";
    fs::last_write_time(study / "study.json", fs::file_time_type::clock::now() - std::chrono::hours(48));
    const auto old = library.loadStudies()[0]->studies()[0]->lastOpenedAt();
    StudyLibrary::markOpened(study);
    const auto now = library.loadStudies()[0]->studies()[0]->lastOpenedAt();
    ASSERT_TRUE(old && now);
    EXPECT_GT(*now - *old, std::chrono::hours(47));
    StudyLibrary::markOpened(dir / "missing"); // ignored
}

TEST_F(StudyLibraryTest, DeletionChecksWhatItRemoves)
{
    using Kind = StudyLibraryDeletionError::Kind;
    ASSERT_TRUE(archive(patient("A", "9.1", {{"1", {"a"}}})).empty());
    const fs::path study = root / "A" / "20240315_9.1";
    fs::create_directories(root / "Scans" / "s1");
    dir.write("Documents/quorviewer/Scans/s1/study.json", "{}");
    dir.write("outside/study.json", "{}");
    fs::create_directory_symlink(dir / "outside", root / "link");
    fs::create_directories(root / "A" / "empty");

    struct Case {
        fs::path folder;
        Kind expected;
    } cases[] = {
        {root, Kind::libraryRoot},
        {root / "A" / "..", Kind::libraryRoot},
        {dir / "outside", Kind::outsideLibrary},
        {root / ".." / ".." / "outside", Kind::outsideLibrary},
        {root / "link", Kind::outsideLibrary},
        {root / "Scans", Kind::outsideLibrary},
        {root / "Scans" / "s1", Kind::outsideLibrary},
        {root / "A" / "empty", Kind::invalidStudyFolder},
        {root / "A" / "missing", Kind::invalidStudyFolder},
    };
    for (const auto& c : cases) {
        const auto result = StudyLibrary::deleteStudyFolder(c.folder, root);
        ASSERT_FALSE(result) << c.folder;
        EXPECT_EQ(result.error().kind, c.expected) << c.folder;
    }
    EXPECT_EQ(StudyLibraryDeletionError{Kind::outsideLibrary}.message(),
              "Можно удалять только исследования из внутренней библиотеки Quor.");
    EXPECT_TRUE(fs::exists(dir / "outside" / "study.json"));
    EXPECT_TRUE(fs::exists(root / "Scans" / "s1" / "study.json"));

    ASSERT_TRUE(StudyLibrary::deleteStudyFolder(study, root));
    EXPECT_FALSE(fs::exists(study));
    EXPECT_TRUE(fs::exists(root / "A")); // the patient folder stays
}

TEST_F(StudyLibraryTest, DeleteAllStudiesRemovesOnlyStudyFolders)
{
    ASSERT_TRUE(archive(patient("A", "9.1", {{"1", {"a"}}})).empty());
    ASSERT_TRUE(archive(patient("B", "9.2", {{"2", {"b"}}})).empty());
    dir.write("Documents/quorviewer/Scans/s1/study.json", "{}"); // the scan library is never touched
    dir.write("Documents/quorviewer/.quor-partial-x/study.json", "{}");
    dir.write("Documents/quorviewer/notes.txt", "x");
    dir.write("Documents/quorviewer/Mixed/own.txt", "x");
    dir.write("Documents/quorviewer/Mixed/Study/study.json", "{}");
    ASSERT_TRUE(library.deleteAllStudies());
    EXPECT_EQ(names(root), (std::vector<std::string>{".quor-partial-x", "Mixed", "Scans", "notes.txt"}));
    EXPECT_EQ(names(root / "Mixed"), std::vector<std::string>{"own.txt"});
    EXPECT_TRUE(fs::exists(root / "Scans" / "s1" / "study.json"));
    EXPECT_TRUE(library.loadStudies(root / "Mixed").empty());
    EXPECT_EQ(library.loadStudies().size(), 1u); // only the scan library's look-alike is left

    // An empty library is cleared silently and the folder stays.
    ASSERT_TRUE(library.deleteAllStudies());
    EXPECT_TRUE(fs::is_directory(root));
}

TEST_F(StudyLibraryTest, DeleteAllStudiesNeverRemovesTheLibraryFolderItself)
{
    ASSERT_TRUE(archive(patient("A", "9.1", {{"1", {"a"}}})).empty());
    dir.write("Documents/quorviewer/study.json", "{}"); // a stray card in the library folder
    const auto listed = library.loadStudies();            // is no study; the one below it is
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]->studies().at(0)->libraryFolder()->parent_path().parent_path(), root);
    ASSERT_TRUE(library.deleteAllStudies());
    EXPECT_EQ(names(root), std::vector<std::string>{"study.json"});
}

TEST_F(StudyLibraryTest, DeleteAllStudiesSkipsAFolderItCannotRemoveAndSaysSo)
{
    ASSERT_TRUE(archive(patient("A", "9.1", {{"1", {"a"}}})).empty());
    ASSERT_TRUE(archive(patient("B", "9.2", {{"2", {"b"}}})).empty());
    const std::vector<std::string> patients = names(root);
    ASSERT_EQ(patients.size(), 2u);
    const fs::path locked = root / patients[0];
    fs::permissions(locked, fs::perms::owner_write, fs::perm_options::remove);
    const auto failures = quor::test::runWithoutFileAccess([&]() -> std::string {
        const auto result = library.deleteAllStudies();
        if (result)
            return "cleared although a folder could not be removed";
        if (result.error().kind != StudyLibraryDeletionError::Kind::someNotRemoved)
            return "another error: " + result.error().message();
        if (result.error().message() !=
            "Не все исследования удалось удалить из библиотеки (осталось: 1). Проверьте доступ к диску и повторите "
            "попытку.")
            return "told: " + result.error().message();
        return "";
    });
    std::error_code gone; // the folder is gone when the check failed
    fs::permissions(locked, fs::perms::owner_write, fs::perm_options::add, gone);
    if (!failures)
        GTEST_SKIP() << "cannot drop the power to change any folder here";
    EXPECT_EQ(*failures, "");
    EXPECT_EQ(names(root), std::vector<std::string>{patients[0]});
    EXPECT_EQ(library.loadStudies().size(), 1u);
}

TEST_F(StudyLibraryTest, BackgroundArchivePostsFailuresThenCallsDone)
{
    const auto good = patient("A", "9.1", {{"1", {"a"}}});
    const auto bad = patient("B", "9.2", {{"2", {"b"}}});
    fs::remove(source("b"));
    std::vector<QString> posted;
    auto connection = QObject::connect(&PersistenceFailureCenter::shared(), &PersistenceFailureCenter::persistenceFailure,
                                       [&](const QString& message) { posted.push_back(message); });
    QEventLoop loop;
    bool done = false;
    library.archive({good, bad}, dir / "source", [&] {
        done = true;
        loop.quit();
    });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(connection);
    EXPECT_TRUE(done);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].toStdString(), StudyLibrary::copyFailedMessage);
    EXPECT_TRUE(fs::exists(root / "A" / "20240315_9.1" / "study.json"));
}

// The copy is the last large work of an open: once it ends, the memory freed on other
// threads is no longer held by the allocator.
TEST_F(StudyLibraryTest, BackgroundArchiveReturnsFreedHeap)
{
    const quor::test::FreedHeapPages freed;
    ASSERT_GT(freed.resident(), freed.count() / 2);
    QEventLoop loop;
    bool done = false;
    library.archive({patient("A", "9.1", {{"1", {"a"}}})}, dir / "source", [&] {
        done = true;
        loop.quit();
    });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    ASSERT_TRUE(done);
    EXPECT_EQ(freed.resident(), 0U);
}

// A copy killed at any moment leaves either no study or the whole study, and the
// next copy finishes the job and clears what the killed one left.
TEST_F(StudyLibraryTest, KilledCopyLeavesNothingHalfDone)
{
    const std::string block(64 * 1024, 'x');
    for (int i = 0; i < 40; ++i)
        dir.write("big/IM" + std::to_string(1000 + i), block);
    const fs::path study = root / "A" / "20240315_9.9";
    for (const int delayMs : {60, 150, 300, 2000}) { // before, during and after the copy
        SCOPED_TRACE(delayMs);
        std::error_code ec;
        fs::remove_all(root, ec);
        std::string helper = QUOR_LIBRARY_COPY_HELPER;
        std::string rootArgument = root.string();
        std::string sourceArgument = (dir / "big").string();
        char* argv[] = {helper.data(), rootArgument.data(), sourceArgument.data(), nullptr};
        pid_t child = 0;
        ASSERT_EQ(::posix_spawn(&child, helper.c_str(), nullptr, nullptr, argv, environ), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);

        if (fs::exists(study)) { // finished before the kill: whole
            EXPECT_TRUE(fs::exists(study / "study.json"));
            EXPECT_EQ(names(study).size(), 41u);
        }
        const auto listed = library.loadStudies();
        ASSERT_LE(listed.size(), 1u);
        if (!listed.empty()) {
            EXPECT_EQ(listed[0]->studies()[0]->series()[0]->stubSliceCount(), 40);
        }

        const auto p = patient("A", "9.9", {});
        std::vector<dicom::DicomFilePtr> files;
        for (int i = 0; i < 40; ++i)
            files.push_back(std::make_shared<const DicomFile>(dir / "big" / ("IM" + std::to_string(1000 + i)),
                                                              dicom::DicomMetadata{}, core::ByteBuffer{}, std::nullopt,
                                                              false, ""));
        p->studies()[0]->setSeries({std::make_shared<DicomSeries>("1.2.3", "", "CT", 1, files)});
        EXPECT_TRUE(library.archiveNow({p}, dir / "big").empty());
        EXPECT_EQ(names(root / "A"), std::vector<std::string>{"20240315_9.9"}); // no partial copy left
        EXPECT_EQ(names(study).size(), 41u);
    }
}

// A deletion killed at any moment leaves the whole study or nothing of it under its
// name: never a study listed with some of its slices, nor a card-less half folder.
TEST_F(StudyLibraryTest, KilledDeletionLeavesTheStudyWholeOrGone)
{
    const fs::path study = root / "A" / "20240315_9.9";
    constexpr int sliceCount = 3000;
    StudyManifest card;
    card.studyUID = "9.9";
    // Deletes the study in a child process, killed after `delay` unless it is none;
    // true when the child finished the deletion.
    const auto deleteInChild = [&](std::optional<std::chrono::microseconds> delay) {
        if (!fs::exists(study)) {
            for (int i = 0; i < sliceCount; ++i)
                dir.write("Documents/quorviewer/A/20240315_9.9/IM" + std::to_string(i), "x");
            dir.write("Documents/quorviewer/A/20240315_9.9/study.json", card.encode());
        }
        std::string helper = QUOR_LIBRARY_COPY_HELPER;
        std::string mode = "--delete";
        std::string rootArgument = root.string();
        std::string studyArgument = study.string();
        char* argv[] = {helper.data(), mode.data(), rootArgument.data(), studyArgument.data(), nullptr};
        pid_t child = 0;
        if (::posix_spawn(&child, helper.c_str(), nullptr, nullptr, argv, environ) != 0)
            return false;
        if (delay) {
            std::this_thread::sleep_for(*delay);
            ::kill(child, SIGKILL);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
    // Killed before, during and (on a fast machine) after the removal.
    for (int delayUs = 0; delayUs <= 200'000; delayUs = delayUs * 2 + 250) {
        SCOPED_TRACE(delayUs);
        if (deleteInChild(std::chrono::microseconds(delayUs)))
            break;
        if (fs::exists(study)) {
            EXPECT_EQ(names(study).size(), static_cast<std::size_t>(sliceCount + 1));
        }
        EXPECT_LE(library.loadStudies().size(), 1u);
    }
    EXPECT_TRUE(deleteInChild(std::nullopt));
    EXPECT_FALSE(fs::exists(study));
    EXPECT_TRUE(library.loadStudies().empty());
}

} // namespace
} // namespace quor::library
