// SPDX-License-Identifier: LicenseRef-Quor
#include "ScanLibraryFixture.h"
#include "platform/FolderLock.h"
#include "scans/ScanMeshLoader.h"
#include "scans/ScanRecordJson.h"
#include "scans/ScanTriangleIndex.h"

#include <sys/stat.h>

#include <fstream>
#include <functional>

namespace quor::scanlibrary {
namespace {

namespace fs = std::filesystem;

// Checks the store by importing tiny models and comparing three things: its records, the open
// session and the files on disk. Tests damage or swap library files behind the store's back, then
// either open a scan again or build a second store over the same folder, which knows just what was
// written there. They cover index recovery, deletion, failed saves, links and search, and opening.
// Background imports and openings must be waited for before their results are read.
class ScanStore : public test::ScanLibraryFixture {
protected:
    // Finds the new record by title, which an import takes from the file name: "first.stl" gives
    // "first". Names must therefore differ within a test. The record is returned by value, so it
    // outlives later changes to the list.
    scans::ScanRecord importOne(const std::string& name, float offset = 0)
    {
        importAndWait(m_sources.write(name, test::triangleSTL(offset)));
        EXPECT_FALSE(m_store->lastError()) << m_store->lastError().value_or("");
        return *std::ranges::find(m_store->records(), fs::path(name).stem().string(), &scans::ScanRecord::title);
    }
    std::string readFile(const fs::path& file) const { return quor::test::TempDir::read(file); }
};

TEST_F(ScanStore, TheIndexListsOnlyScansWhoseFolderExists)
{
    EXPECT_TRUE(m_store->records().empty());
    const auto first = importOne("first.stl");
    const auto second = importOne("second.stl", 2);
    // The second store starts from the disk, so equal lists show that both imports were written,
    // in the same order.
    EXPECT_EQ(reopened()->records(), m_store->records());

    // The index still names this scan; just its folder is gone.
    fs::remove_all(folderOf(first));
    auto again = reopened();
    ASSERT_EQ(again->records().size(), 1u);
    EXPECT_EQ(again->records().front().id, second.id);
}

TEST_F(ScanStore, AScanAnotherRunningCopyLeftOutOfTheIndexIsListedAgain)
{
    // A second copy of the program opened the library before this one imported: its
    // own import writes the list it knows, without ours.
    auto otherCopy = reopened();
    // Imported after otherCopy read the folder, so otherCopy's list does not hold it.
    const auto mine = importOne("mine.stl");
    bool finished = false;
    otherCopy->importScan(m_sources.write("theirs.stl", test::triangleSTL(2)), false, std::nullopt,
                          [&finished] { finished = true; });
    waitUntil([&finished] { return finished; });
    ASSERT_FALSE(otherCopy->lastError()) << otherCopy->lastError().value_or("");
    // One record, not two: otherCopy did not pick up the scan imported by m_store, so the index it
    // wrote lacks it.
    ASSERT_EQ(otherCopy->records().size(), 1u);
    const core::Uuid theirs = otherCopy->records().front().id;
    // Both stores are closed before the next one opens, which leaves the disk as the one source of
    // what it lists.
    otherCopy.reset();
    m_store.reset();

    const auto next = reopened();
    const auto listed = [&next](const core::Uuid& id) {
        return std::ranges::find(next->records(), id, &scans::ScanRecord::id) != next->records().end();
    };
    EXPECT_EQ(next->records().size(), 2u);
    EXPECT_TRUE(listed(mine.id));
    EXPECT_TRUE(listed(theirs));
    // Listing a left-out scan again is silent; a notice is kept for a damaged index.
    EXPECT_FALSE(next->libraryNotice());
    // The index itself was mended, so the scan no longer hangs on the folder scan.
    const auto index = scans::ScanRecordJson::decodeIndex(nlohmann::json::parse(readFile(root() / "index.json")));
    ASSERT_TRUE(index);
    EXPECT_EQ(index->size(), 2u);
}

TEST_F(ScanStore, WorkFoldersOfKilledImportsAreRemovedAndLiveOnesKept)
{
    const auto kept = importOne("kept.stl");
    // An import killed while it copied, and one another running copy is making now.
    const fs::path killed = root() / ".import-killed";
    const fs::path live = root() / ".import-live";
    for (const fs::path& folder : {killed, live}) {
        fs::create_directories(folder);
        // The first 20 characters of an STL stand for a copy that broke off midway.
        std::ofstream(folder / "half.stl") << test::triangleSTL().substr(0, 20);
    }
    // The two folders differ in name and in this lock alone. It is held until the test ends, so
    // the folder counts as in use while the next store starts.
    auto held = platform::FolderLock::acquire(live);
    ASSERT_TRUE(held);
    m_store.reset();

    const auto next = reopened();
    // The work folder that stays is not listed as a scan either.
    ASSERT_EQ(next->records().size(), 1u);
    EXPECT_EQ(next->records().front().id, kept.id);
    EXPECT_FALSE(fs::exists(killed));
    EXPECT_TRUE(fs::exists(live / "half.stl"));
}

TEST_F(ScanStore, ADamagedIndexIsSetAsideAndRecovered)
{
    const auto first = importOne("first.stl");
    const auto second = importOne("second.stl", 2); // the backup now holds only "first"
    // The temporary stream closes at the end of the statement, so the broken text is on disk
    // before the store below reads it.
    std::ofstream(root() / "index.json", std::ios::trunc) << "[{\"id\": broken";
    auto recovered = reopened();
    // The backup lacked "second": its folder's scan.json brings it back.
    ASSERT_EQ(recovered->records().size(), 2u);
    EXPECT_TRUE(recovered->libraryNotice());
    // The unreadable index is kept under a new name with a suffix, not overwritten.
    EXPECT_TRUE(std::ranges::any_of(rootEntries(), [](const std::string& e) { return e.starts_with("index.json.damaged-"); }));

    // Neither the index nor its backup decodes: the scans come back from their folders, never an empty list.
    std::ofstream(root() / "index.json", std::ios::trunc) << "{";
    // With the backup broken too, the scan folders are the one source left for both records.
    std::ofstream(root() / "index.json.backup", std::ios::trunc) << "{";
    auto rebuilt = reopened();
    ASSERT_EQ(rebuilt->records().size(), 2u);
    EXPECT_TRUE(std::ranges::find(rebuilt->records(), first.id, &scans::ScanRecord::id) != rebuilt->records().end());
    EXPECT_TRUE(std::ranges::find(rebuilt->records(), second.id, &scans::ScanRecord::id) != rebuilt->records().end());
    EXPECT_TRUE(rebuilt->libraryNotice());
    EXPECT_EQ(reopened()->records().size(), 2u); // the rebuilt index was written
    // The notice belongs to the start that did the repair. The next start finds a sound index and
    // has nothing to tell.
    EXPECT_FALSE(reopened()->libraryNotice());
}

TEST_F(ScanStore, DeleteStaysInsideTheLibrary)
{
    const auto kept = importOne("kept.stl");
    const fs::path outside = m_sources.write("outside/keep.txt", "x");
    // An empty name would resolve to the library root itself, ".." to its parent, and the last one
    // climbs out and names the sources folder.
    for (const std::string& folderName : std::vector<std::string>{"", "..", "../" + m_sources.path().filename().string()}) {
        // A copy of a listed record with its real id, so the folder name alone can be the reason
        // for the refusal.
        scans::ScanRecord hostile = kept;
        hostile.folderName = folderName;
        const auto result = m_store->deleteScan(hostile);
        ASSERT_FALSE(result) << folderName;
        EXPECT_EQ(result.error(), "Импорт скана не завершён: небезопасный путь");
    }
    EXPECT_TRUE(fs::exists(outside));
    EXPECT_TRUE(fs::exists(folderOf(kept)));
    // A refused deletion must also leave the record in the list, not just the folder on disk.
    EXPECT_EQ(m_store->records().size(), 1u);

    const auto other = importOne("other.stl", 3); // now selected and open
    // Deleting a scan that is not selected leaves the open session and the selection alone;
    // deleting the selected one, below, clears both.
    ASSERT_TRUE(m_store->deleteScan(kept));
    EXPECT_TRUE(m_store->currentSession());
    EXPECT_EQ(m_store->selectedRecordID(), other.id);
    ASSERT_TRUE(m_store->deleteScan(other));
    EXPECT_FALSE(m_store->currentSession());
    EXPECT_FALSE(m_store->selectedRecordID());
    EXPECT_FALSE(fs::exists(folderOf(other)));
    EXPECT_TRUE(reopened()->records().empty());
}

TEST_F(ScanStore, FailedWritesChangeNothingAndAreShown)
{
    const auto record = importOne("upper.stl");
    fs::remove(root() / "index.json");
    // A directory under this name makes the write fail whatever rights the test runs with, which
    // taking away write permission would not do for root.
    fs::create_directory(root() / "index.json"); // cannot be replaced by a file
    scans::ScanRecord renamed = record;
    renamed.title = "changed";
    EXPECT_FALSE(m_store->updateRecord(renamed, "Не удалось сохранить название"));
    // Both the list and the open session keep the old title: a change shows in memory only if it
    // could be written.
    EXPECT_EQ(selected().title, "upper");
    EXPECT_EQ(m_store->currentSession()->record().title, "upper");
    // Told as the save it was, not as a scan that failed to open.
    ASSERT_TRUE(m_store->saveFailure());
    EXPECT_EQ(m_store->saveFailure()->title, "Не удалось сохранить название");
    EXPECT_TRUE(m_store->saveFailure()->reason.find("«index.json»") != std::string::npos)
        << m_store->saveFailure()->reason;
    EXPECT_FALSE(m_store->lastError());
    m_store->clearSaveFailure();
    EXPECT_FALSE(m_store->saveFailure());
    // An import that cannot be listed is still an import that failed.
    importAndWait(m_sources.write("lower.stl", test::triangleSTL(2)));
    // The same unwritable index is reported through lastError here, since the user asked for an
    // import and not for a save.
    EXPECT_TRUE(m_store->lastError());
    EXPECT_FALSE(m_store->saveFailure());
    // The scan that could not be listed is not left in memory either.
    EXPECT_EQ(m_store->records().size(), 1u);
}

TEST_F(ScanStore, RolesLinksAndSearch)
{
    const auto record = importOne("Иванов верх.stl");
    const core::Uuid model = record.models.front().id;
    m_store->setModelRole(model, scans::ScanModelRole::cbct);
    EXPECT_EQ(selected().models.front().role, scans::ScanModelRole::cbct);
    // The open session follows the role at once: the model takes the color used for this role
    // without being opened again.
    EXPECT_EQ(m_store->currentSession()->models().front().color, (scans::Float4{1.0f, 0.95f, 0.85f, 1.0f}));

    m_store->attachToSeries("1.2.3", "Иванов");
    const auto firstTime = selected().attachments.front().updatedAt;
    // The series is already linked, so the second call adds no link and changes neither the
    // patient name nor the time of the first.
    m_store->attachToSeries("1.2.3", "Другой");
    ASSERT_EQ(selected().attachments.size(), 1u);
    EXPECT_EQ(selected().attachments.front().patientName, "Иванов");
    EXPECT_EQ(selected().attachments.front().updatedAt, firstTime);
    EXPECT_EQ(reopened()->records(), m_store->records());

    // Two copies of one record, told apart by patient name and, for the second, by title.
    std::vector<scans::ScanRecord> records(2, record);
    records[0].patientName = "Schukin";
    records[1].patientName = "Petrov";
    records[1].title = "Нижняя";
    // A query of white space alone filters nothing out.
    EXPECT_EQ(filterScanRecords(records, "  \n").size(), 2u);
    // A query in Cyrillic finds a name stored in Latin letters.
    const auto byKey = filterScanRecords(records, "Щукин");
    ASSERT_EQ(byKey.size(), 1u);
    EXPECT_EQ(byKey.front().patientName, "Schukin");
    // Spaces around the query are ignored, case does not matter and part of a word is enough: "
    // нижн " finds "Нижняя".
    EXPECT_EQ(filterScanRecords(records, " нижн ").size(), 1u);
    EXPECT_TRUE(filterScanRecords(records, "Сидоров").empty());
}

TEST_F(ScanStore, OpeningKeepsThePreviousSessionOnFailure)
{
    const auto good = importOne("good.stl");
    m_sources.write("pair/a.stl", test::triangleSTL());
    m_sources.write("pair/b.stl", test::triangleSTL(4));
    importAndWait(m_sources / "pair");
    // Copied now, because selected() follows the selection and the next opening moves it to the
    // other scan.
    const auto pair = selected();
    openAndWait(good);
    // One of the two models is gone, which fails the opening as a whole: the remaining a.stl is
    // not shown alone.
    fs::remove(folderOf(pair) / "b.stl");
    openAndWait(pair);
    ASSERT_TRUE(m_store->currentSession());
    EXPECT_EQ(m_store->currentSession()->record().id, good.id);
    // The selection goes back along with the session, so the list does not mark a scan that is not
    // the one shown.
    EXPECT_EQ(m_store->selectedRecordID(), good.id);
    ASSERT_TRUE(m_store->lastError());
    EXPECT_NE(m_store->lastError()->find("b.stl"), std::string::npos);
    // The file system's sentence names the file itself: it is not named twice.
    EXPECT_EQ(m_store->lastError()->find("b.stl"), m_store->lastError()->rfind("b.stl")) << *m_store->lastError();
    // A failed opening must end the loading state as well, or the window would go on showing work
    // in progress.
    EXPECT_FALSE(m_store->isLoading());
}

/// A model file replaced in the library by something that is no model: opening says
/// why, in a sentence of its own, without reading it.
TEST_F(ScanStore, AModelThatIsNoRegularFileOrTooLargeIsRefusedWhenOpened)
{
    const auto record = importOne("upper.stl");
    const fs::path model = folderOf(record) / record.models.front().relativePath;
    // Each case puts something else at the model's path and gives the full sentence expected. The
    // lambdas capture by reference and run inside this test.
    const struct {
        const char* name;
        std::function<void()> replace;
        std::string message;
    } cases[] = {
        {"a named pipe", [&] { ASSERT_EQ(::mkfifo(model.c_str(), 0600), 0); },
         "Не удалось прочитать файл «upper.stl»: это не обычный файл."},
        // Sparse: only its size is large.
        {"a huge file",
         [&] {
             // resize_file needs an existing file, so one byte is written first. The size is then
             // one byte over the limit, the smallest that must be refused.
             std::ofstream(model).put('x');
             fs::resize_file(model, scans::ScanMeshLoader::maxMeshFileBytes + 1);
         },
         "Файл «upper.stl» слишком большой для 3D-модели: можно открыть файл размером до 4 ГБ."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the import or the previous case left at the path, so that mkfifo does not
        // fail on an existing name.
        fs::remove(model);
        c.replace();
        // Opening a pipe for reading blocks while nobody writes to it, so the kind of file has to
        // be checked before it is opened.
        openAndWait(record);
        ASSERT_TRUE(m_store->lastError());
        EXPECT_EQ(*m_store->lastError(), c.message);
        EXPECT_FALSE(m_store->isLoading());
    }
}

TEST_F(ScanStore, OnlyTheLatestOpeningIsShown)
{
    const auto first = importOne("first.stl");
    const auto second = importOne("second.stl", 2);
    int finished = 0;
    m_store->openScan(second, [&finished] { ++finished; });
    // Started before the event loop runs again, so the earlier opening cannot have reported its
    // end yet.
    m_store->openScan(first, [&finished] { ++finished; });
    // The overtaken opening calls back too. A caller waiting for it is released, though its scan
    // is not shown.
    waitUntil([&finished] { return finished == 2; });
    EXPECT_EQ(m_store->currentSession()->record().id, first.id);
    EXPECT_EQ(m_store->selectedRecordID(), first.id);
    EXPECT_FALSE(m_store->isLoading());
}

TEST_F(ScanStore, ADamagedAnalysisIsSetAsideAndTheUserTold)
{
    const auto record = importOne("upper.stl");
    // Not valid JSON, so the opening cannot take an analysis from it.
    std::ofstream(folderOf(record) / "orthodontic-analysis.json") << "{broken";
    openAndWait(record);
    ASSERT_TRUE(m_store->currentSession());
    const auto& analysis = m_store->currentSession()->orthodonticAnalysis();
    // An empty analysis with its defaults takes the place of the damaged one, and the scan itself
    // still opens.
    EXPECT_EQ(analysis.protocolVersion, 2);
    EXPECT_EQ(analysis.unit, "mm");
    EXPECT_TRUE(analysis.teeth.empty());
    // The loss is told through the session's status message, since the opening did succeed.
    EXPECT_TRUE(m_store->currentSession()->statusMessage());
    bool setAside = false;
    for (const auto& entry : fs::directory_iterator(folderOf(record)))
        setAside = setAside || entry.path().filename().string().starts_with("orthodontic-analysis.json.damaged-");
    EXPECT_TRUE(setAside);

    // A saved analysis is read back at the next opening.
    scans::OrthodonticModelAnalysis edited = analysis;
    edited.teeth.push_back({11, scans::OrthodonticToothState::missing, std::nullopt, std::nullopt});
    m_store->currentSession()->setOrthodonticAnalysis(edited);
    m_store->saveOrthodonticAnalysis();
    openAndWait(record);
    // Asked from the current session anew, because the opening may have replaced the one that the
    // reference above came from.
    EXPECT_EQ(m_store->currentSession()->orthodonticAnalysis(), edited);
}

TEST_F(ScanStore, OpeningDropsADuplicateFormatAndWritesTheRecord)
{
    m_sources.write("dup/upper.stl", test::triangleSTL());
    importAndWait(m_sources / "dup");
    // The copy on disk is not added to the record; the duplicate that matters is the model entry
    // added below.
    auto record = selected();
    // A second format of the same base name, as an older import could leave it.
    fs::copy_file(folderOf(record) / "upper.stl", folderOf(record) / "upper-copy.stl");
    // Starts from the STL entry and gets its own id, path and format, so the record lists "upper"
    // twice: as .stl and as .ply.
    scans::ScanModelRecord objModel = record.models.front();
    objModel.id = core::Uuid::random();
    objModel.relativePath = "upper.ply";
    objModel.format = scans::ScanMeshFormat::ply;
    // A complete one-triangle PLY: it has to load, since it is the entry that stays.
    std::ofstream(folderOf(record) / "upper.ply") << "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\n"
                                                   "property float y\nproperty float z\nelement face 1\n"
                                                   "property list uchar int vertex_indices\nend_header\n"
                                                   "0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n";
    record.models.push_back(objModel);
    ASSERT_TRUE(m_store->updateRecord(record));
    openAndWait(record);
    ASSERT_EQ(selected().models.size(), 1u);
    EXPECT_EQ(selected().models.front().relativePath, "upper.ply");
    // The shortened model list was saved during the opening, so the next start does not meet the
    // duplicate again.
    EXPECT_EQ(reopened()->records(), m_store->records());
}

TEST_F(ScanStore, OpenedModelsComeWithTheIndexTheScenePicksThrough)
{
    // Made at the first press, a large scan's index held the window for seconds: the
    // opening makes it beside the mesh, over the mesh's own coordinates.
    m_sources.write("jaws/upper.stl", test::triangleSTL());
    m_sources.write("jaws/lower.stl", test::triangleSTL(5));
    importAndWait(m_sources / "jaws");
    ASSERT_TRUE(m_store->currentSession());
    const auto& models = m_store->currentSession()->models();
    ASSERT_EQ(models.size(), 2u);
    for (const auto& model : models) {
        SCOPED_TRACE(model.record.relativePath);
        ASSERT_TRUE(model.surfaceIndex);
        // Three indices make one triangle, so a mesh with 3 indices needs an index of 1 triangle.
        EXPECT_EQ(model.surfaceIndex->triangles().size(), model.mesh->indices.size() / 3);
        // Takes a point inside the triangle, relative to its own corner. For lower.stl, shifted by
        // 5, a first vertex at x 5 gives x 5.25; with y 0.25 that lies within the legs of length
        // 1.
        const float x = model.mesh->vertices.front().x + 0.25f;
        // The ray starts at z 5 and points straight down, so it meets the flat triangle at z 0
        // with x unchanged. The predicate accepts whatever triangle is hit.
        const auto hit = model.surfaceIndex->firstHit({x, 0.25f, 5}, {0, 0, -1}, [](const auto&) { return true; });
        ASSERT_TRUE(hit);
        EXPECT_NEAR(hit->point.x, x, 1e-5f);
        EXPECT_NEAR(hit->point.z, 0.0f, 1e-5f);
    }
}

} // namespace
} // namespace quor::scanlibrary
