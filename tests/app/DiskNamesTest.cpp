// SPDX-License-Identifier: LicenseRef-Quor
// Names from the disk that are not UTF-8 (a folder unpacked by an old tool: Latin-1, code
// page 1251) through every import that stores one: each import succeeds, its record is
// written, and a new store reading the same files finds the same record, with the name as
// the one conversion of file names into text gives it.
#include "ShellOpenHarness.h"

#include "DicomSeriesFixture.h"
#include "ceph/CephPointsStore.h"
#include "ceph/CephSourceStore.h"
#include "cephview/CephView.h"
#include "cephview/CephViewLibraryAccess.h"
#include "cephview/OrtoCephLibrary.h"
#include "core/PathText.h"
#include "library/ReceivedPackage.h"
#include "planning/PersistenceNotices.h"
#include "scanlibrary/ScanLibraryStore.h"
#include "support/TempDir.h"
#include "xray/XRayLibrary.h"
#include "xraymode/PexamorFrameReview.h"
#include "xraymode/PexamorFrameReviewService.h"
#include "xraymode/XRayWorkspace.h"

#include <QtCore/QThreadPool>
#include <QtGui/QImage>
#include <QtGui/QUndoStack>

#include <gtest/gtest.h>

#include <fstream>

namespace quor::app::test {
namespace {

namespace fs = std::filesystem;

/// "Снимок é Иванов" with "é" in Latin-1 and "Иванов" in code page 1251.
const std::string rawName = "\xD0\xA1\xD0\xBD\xD0\xB8\xD0\xBC\xD0\xBE\xD0\xBA \xE9 \xC8\xE2\xE0\xED\xEE\xE2";
const std::string storedName = core::pathText(rawName);

/// The URL a file manager puts on the clipboard for `path`: its bytes percent-encoded.
QUrl droppedURL(const fs::path& path)
{
    return QUrl::fromEncoded(QByteArray("file://") + QByteArray::fromStdString(path.native()).toPercentEncoding("/"));
}

bool waitFor(const std::function<bool()>& done, int ms = 60000)
{
    return ShellOpenHarness::runUntil(done, ms);
}

void writeSTL(const fs::path& file)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "solid t\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 40 0 0\nvertex 0 40 0\n"
                           "endloop\nendfacet\nendsolid t\n";
}

/// A small CT series in `folder`, its slices named after `rawName`.
void writeSeries(const fs::path& folder, int uidNumber)
{
    bench::SyntheticSeries spec;
    spec.columns = spec.rows = 32;
    spec.slices = 8;
    spec.uidNumber = uidNumber;
    int index = 0;
    for (const fs::path& file : bench::writeSyntheticSeries(folder, spec))
        fs::rename(file, folder / (rawName + " " + std::to_string(index++) + ".dcm"));
}

void expectSameScans(const scanlibrary::ScanLibraryStore& store, const scans::ScanRecord& record)
{
    scanlibrary::ScanLibraryStore reopened(store.libraryRoot());
    const auto again = std::ranges::find(reopened.records(), record.id, &scans::ScanRecord::id);
    ASSERT_NE(again, reopened.records().end());
    EXPECT_EQ(*again, record);
    for (const auto& model : record.models)
        EXPECT_TRUE(fs::is_regular_file(reopened.libraryRoot() / record.folderName / model.relativePath));
    bool opened = false;
    reopened.openScan(*again, [&opened] { opened = true; });
    ASSERT_TRUE(waitFor([&opened] { return opened; }));
    EXPECT_FALSE(reopened.lastError()) << *reopened.lastError();
    ASSERT_TRUE(reopened.currentSession());
    EXPECT_EQ(reopened.currentSession()->models().size(), record.models.size());
}

// A folder chosen in the open panel (its own name is UTF-8: the panel lists no other)
// that holds mesh files whose names are not.
void scanFolderFromThePanel(const fs::path& scratch)
{
    writeSTL(scratch / "Скан" / (rawName + " upper.stl"));
    writeSTL(scratch / "Скан" / (rawName + " lower.stl"));
    scanlibrary::ScanLibraryStore store(scratch / "scans");
    bool done = false;
    store.importScan(scratch / "Скан", false, std::nullopt, [&done] { done = true; });
    ASSERT_TRUE(waitFor([&done] { return done; }));
    ASSERT_FALSE(store.lastError()) << *store.lastError();
    ASSERT_EQ(store.records().size(), 1u);
    const scans::ScanRecord record = store.records().front();
    EXPECT_EQ(record.title, "Скан");
    std::vector<std::string> names;
    for (const auto& model : record.models)
        names.push_back(model.relativePath);
    std::ranges::sort(names);
    EXPECT_EQ(names, (std::vector<std::string>{storedName + " lower.stl", storedName + " upper.stl"}));
    expectSameScans(store, record);
}

// A mesh file whose own name is not UTF-8, dropped on the main window.
void scanDroppedOnTheWindow(const fs::path& scratch)
{
    writeSTL(scratch / "drop" / (rawName + ".stl"));
    ShellOpenHarness shell(scratch, /*holdCopies=*/false);
    auto& scans = scanlibrary::ScanLibraryStore::shared();
    ASSERT_TRUE(shell.window().content().handleDrop({droppedURL(scratch / "drop" / (rawName + ".stl"))}));
    const auto made = [&scans] {
        return std::ranges::find(scans.records(), storedName, &scans::ScanRecord::title);
    };
    ASSERT_TRUE(waitFor([&] { return made() != scans.records().end() && !scans.isLoading(); }))
        << scans.lastError().value_or("no scan was made");
    const scans::ScanRecord record = *made();
    ASSERT_EQ(record.models.size(), 1u);
    EXPECT_EQ(record.models.front().relativePath, storedName + ".stl");
    expectSameScans(scans, record);
}

// An image file imported into an open patient card.
void xrayFileIntoACard(const fs::path& scratch)
{
    const xray::XRayLibrary library(scratch / "xray");
    const xray::XRayPatient card{core::Uuid::random(), "Иванов Иван", "", std::nullopt, std::nullopt};
    ASSERT_TRUE(library.savePatient(card));
    xraymode::XRayWorkspace workspace(library);
    xraymode::PexamorFrameReviewService service;
    service.isRuntimeAvailable = [] { return false; };
    service.modelURL = [] { return std::nullopt; };
    xraymode::PexamorFrameReview review(workspace, service);
    bool opened = false;
    workspace.openPatient(card, true, [&opened](std::optional<std::string>) { opened = true; });
    ASSERT_TRUE(waitFor([&opened] { return opened; }));
    QImage picture(40, 30, QImage::Format_Grayscale8);
    picture.fill(90);
    const fs::path file = scratch / (rawName + ".png");
    ASSERT_TRUE(picture.save(QString::fromStdString((scratch / "picture.png").string())));
    fs::rename(scratch / "picture.png", file);
    bool imported = false;
    review.importFiles(std::vector<fs::path>{file}, [&imported] { imported = true; });
    ASSERT_TRUE(waitFor([&imported] { return imported; }));
    EXPECT_FALSE(review.state().failure) << *review.state().failure;
    ASSERT_EQ(workspace.images().size(), 1u);
    EXPECT_EQ(workspace.images().front().title, storedName);

    const auto stored = xray::XRayLibrary(scratch / "xray").loadImages(card.id);
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->images.size(), 1u);
    EXPECT_EQ(stored->images.front().entry.title, storedName);
}

// A DICOM picture opened as a cephalogram: it goes into the ceph image library.
void cephPictureFromAFile(const fs::path& scratch)
{
    bench::SyntheticSeries spec;
    spec.columns = spec.rows = 64;
    spec.slices = 1;
    const fs::path file = scratch / (rawName + ".dcm");
    fs::rename(bench::writeSyntheticSeries(scratch / "ceph-in", spec).front(), file);

    planning::PersistenceNotices notices;
    ceph::CephPointsStore points(scratch / "ceph", notices);
    ceph::CephSourceStore sources(scratch / "ceph-sources", points);
    const fs::path index = scratch / "ceph-library" / "library.json";
    cephview::OrtoCephLibrary library(index, sources, points);
    cephview::CephViewLibraryAccess access(library);
    cephview::CephViewServices services;
    services.points = &points;
    services.sources = &sources;
    services.library = &access;
    services.chooseCephFile = [file] { return file; };
    services.readSetting = [](const QString&) { return QString(); };
    services.writeSetting = [](const QString&, const QString&) {};
    QUndoStack undo;
    cephview::CephView view(nullptr, services, &undo, [] {});
    view.appear();
    view.openCephFile();
    ASSERT_TRUE(waitFor([&view] { return view.state().sourceRecord.has_value() || view.state().sourceError; }));
    ASSERT_FALSE(view.state().sourceError) << view.state().sourceError->toStdString();
    ASSERT_EQ(library.entries().size(), 1u);
    EXPECT_EQ(library.entries().front().originalName, storedName + ".dcm");
    EXPECT_EQ(view.state().sourceRecord->originalName, storedName + ".dcm");

    cephview::OrtoCephLibrary reopened(index, sources, points);
    EXPECT_EQ(reopened.entries(), library.entries());
    EXPECT_EQ(sources.readCephSourceRecord(library.entries().front().id), view.state().sourceRecord);
    QThreadPool::globalInstance()->waitForDone();
}

// A CT folder whose name is not UTF-8, dropped on the main window: it opens and is copied
// into the study library, which a new start lists.
void studyFolderDroppedOnTheWindow(const fs::path& scratch)
{
    writeSeries(scratch / rawName, 701);
    ShellOpenHarness shell(scratch, /*holdCopies=*/false);
    ASSERT_TRUE(shell.window().content().handleDrop({droppedURL(scratch / rawName)}));
    ASSERT_TRUE(waitFor([&shell] { return shell.copiesAsked() == 1 && shell.waitForCopies(0); }))
        << shell.store().lastError().value_or("the study was not opened");
    EXPECT_FALSE(shell.store().lastError()) << *shell.store().lastError();
    const auto listed = library::StudyLibrary(scratch / "library").loadStudies();
    ASSERT_EQ(listed.size(), 1u);
    ASSERT_EQ(listed.front()->studies().size(), 1u);
    EXPECT_EQ(listed.front()->studies().front()->series().front()->sliceCount(), 8);
}

// A parcel the inbox received: its folder holds the series and an archive the program
// cannot open, both named by the sender's disk; the import tells the archive's name.
void receivedParcel(const fs::path& scratch)
{
    const fs::path parcel = scratch / "inbox" / "parcel";
    writeSeries(parcel / rawName, 702);
    std::ofstream(parcel / (rawName + ".tar.gz"), std::ios::binary) << std::string("\x1F\x8B\x08\x00", 4);
    ShellOpenHarness shell(scratch, /*holdCopies=*/false);
    std::optional<library::InboxImportOutcome> outcome;
    shell.store().importReceivedPackage(parcel, [&outcome](library::InboxImportOutcome o) { outcome = o; });
    ASSERT_TRUE(waitFor([&outcome] { return outcome.has_value(); }));
    const auto* imported = std::get_if<library::InboxImportOutcome::Imported>(&outcome->value);
    ASSERT_TRUE(imported) << std::get<library::InboxImportOutcome::Failed>(outcome->value).message;
    EXPECT_EQ(imported->note, library::packageArchivesMessage({storedName + ".tar.gz"}));
    const auto listed = library::StudyLibrary(scratch / "library").loadStudies();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed.front()->studies().front()->series().front()->sliceCount(), 8);
}

TEST(DiskNamesTest, EveryImportStoresANameThatIsNotUtf8AndReopensIt)
{
    ASSERT_NE(storedName, rawName);
    const struct {
        const char* import;
        void (*run)(const fs::path& scratch);
    } imports[] = {
        {"scan folder from the open panel", scanFolderFromThePanel},
        {"scan file dropped on the window", scanDroppedOnTheWindow},
        {"X-ray file into a card", xrayFileIntoACard},
        {"ceph picture from a file", cephPictureFromAFile},
        {"CT folder dropped on the window", studyFolderDroppedOnTheWindow},
        {"inbox parcel received", receivedParcel},
    };
    for (const auto& each : imports) {
        SCOPED_TRACE(each.import);
        quor::test::TempDir scratch;
        each.run(scratch.path());
    }
}

} // namespace
} // namespace quor::app::test
