// SPDX-License-Identifier: LicenseRef-Quor
#include "ScanLibraryFixture.h"
#include "scanlibrary/IOSContourStore.h"
#include "support/ExocadPageFixture.h"

#include <fstream>

namespace quor::scanlibrary {
namespace {

namespace fs = std::filesystem;
using scans::Float4x4;
using scans::ScanModelRole;

// Checks changes to scans that are already in the library: unit scale, model placements, links to
// a series, contours for the slices, the work folder and the extraction of meshes from a page.
// Most tests start from one open scan with three models, change the session or the store, and
// compare the records in memory with the session and often with a store opened afresh. Placements
// live in the session until they are saved, while contours go through a shared store that outlasts
// a single test.
class ScanUpdates : public test::ScanLibraryFixture {
protected:
    /// A scan with an upper, a lower and a CT-surface model, open.
    scans::ScanRecord threeModels()
    {
        m_sources.write("three/upper.stl", test::triangleSTL());
        m_sources.write("three/lower.stl", test::triangleSTL(2));
        m_sources.write("three/bone.stl", test::triangleSTL(4));
        importAndWait(m_sources / "three");
        // A copy to edit: the store takes the changed role through updateRecord, and the scan is
        // opened again afterwards so that the session carries it too.
        auto record = selected();
        for (auto& m : record.models)
            if (m.relativePath == "bone.stl")
                m.role = ScanModelRole::cbct;
        EXPECT_TRUE(m_store->updateRecord(record));
        openAndWait(record);
        return selected();
    }
    const scans::ScanModelRecord& model(const std::string& path) const
    {
        const auto& models = selected().models;
        // The path must be one of the scan's models, as the result is dereferenced without a
        // check.
        return *std::ranges::find(models, path, &scans::ScanModelRecord::relativePath);
    }
};

TEST_F(ScanUpdates, UnitScaleMultipliesFromTheLeftAndSparesTheCT)
{
    threeModels();
    // Zero would flatten the models to a point and infinity has no usable result; both are refused
    // before anything changes.
    EXPECT_FALSE(m_store->applyUnitScale(0));
    EXPECT_FALSE(m_store->applyUnitScale(std::numeric_limits<float>::infinity()));
    ASSERT_TRUE(m_store->applyUnitScale(1000));
    const auto scaled = scans::transformArray(scans::uniformScale(1000));
    for (const char* path : {"upper.stl", "lower.stl"}) {
        EXPECT_EQ(model(path).sourceTransform, scaled) << path;
        // The original placement is scaled too. Restoring goes back to this value, so it must
        // already be in the new units.
        EXPECT_EQ(model(path).originalTransform, scaled) << path;
    }
    // The CT surface keeps its size: the factor corrects the units of the scanned jaws.
    EXPECT_EQ(model("bone.stl").sourceTransform, scans::transformArray(Float4x4::identity()));
    for (const auto& loaded : m_store->currentSession()->models())
        EXPECT_EQ(loaded.transform, loaded.record.role == ScanModelRole::cbct ? Float4x4::identity() : scans::uniformScale(1000));
    EXPECT_EQ(reopened()->records(), m_store->records());
}

TEST_F(ScanUpdates, PlacementsAreSavedAndRestored)
{
    threeModels();
    ScanSession& session = *m_store->currentSession();
    Float4x4 moved;
    // The fourth column holds the translation, so this moves a model by 5, 6 and 7 along x, y and
    // z.
    moved.columns[3] = {5, 6, 7, 1};
    for (auto& m : session.mutableModels())
        m.transform = moved;
    std::set<core::Uuid> ids;
    for (const auto& m : session.models())
        ids.insert(m.id);
    // Moving a model changes the session alone; this call writes the placements of the named
    // models into the record.
    ASSERT_TRUE(m_store->saveModelTransforms(ids));
    const auto original = model("upper.stl").originalTransform;
    // The original stays where the model was before its first move, which is what a later restore
    // returns to.
    EXPECT_EQ(original, scans::transformArray(Float4x4::identity()));
    EXPECT_EQ(model("upper.stl").sourceTransform, scans::transformArray(moved));
    Float4x4 again = moved;
    again.columns[3].x = 9;
    session.mutableModels().front().transform = again;
    ASSERT_TRUE(m_store->saveModelTransforms(ids));
    EXPECT_EQ(model("upper.stl").originalTransform, original); // the first save's value stays

    m_store->attachToSeries("1.2.3", "Иванов");
    m_store->attachToSeries("4.5.6", "Иванов");
    // Gives a transform to the first link only; the second stays linked but unregistered.
    m_store->updateAttachmentTransform("1.2.3", ScanModelRole::upper, scans::transformArray(moved));
    const auto unregistered = selected().attachments[1].updatedAt;
    session.setShowOcclusionMap(true);
    // One made-up distance for each corner of the triangle, so that the restore has something to
    // clear.
    for (auto& m : session.mutableModels())
        m.occlusionDistances = std::vector<float>(3, 1.0f);
    ASSERT_TRUE(m_store->restoreOriginalTransforms());
    EXPECT_FALSE(selected().attachments[0].registered());
    // A link without a registration has nothing to lose, so its time is not touched.
    EXPECT_EQ(selected().attachments[1].updatedAt, unregistered);
    EXPECT_EQ(model("upper.stl").sourceTransform, scans::transformArray(Float4x4::identity()));
    // Distances hold for the placement they were measured at, so the restore drops them and turns
    // the map off.
    EXPECT_FALSE(session.showOcclusionMap());
    for (const auto& m : session.models())
        EXPECT_FALSE(m.occlusionDistances);
}

TEST_F(ScanUpdates, AnUnwritableIndexKeepsEverything)
{
    threeModels();
    const auto before = m_store->records();
    fs::remove(root() / "index.json");
    // A directory in place of the index makes the save below fail.
    fs::create_directory(root() / "index.json");
    Float4x4 moved;
    moved.columns[3] = {5, 6, 7, 1};
    m_store->currentSession()->mutableModels().front().transform = moved;
    EXPECT_FALSE(m_store->saveModelTransforms({m_store->currentSession()->models().front().id}));
    EXPECT_EQ(m_store->records(), before);
    // The session's own copy of the record must not run ahead of the list when the save fails.
    EXPECT_EQ(m_store->currentSession()->record(), before.front());

    // A link change to a series the scan is not linked to writes nothing either.
    m_store->updateAttachmentTransform("9.9.9", ScanModelRole::upper, scans::transformArray(moved));
    EXPECT_EQ(m_store->records(), before);
}

TEST_F(ScanUpdates, ContourModelsComeFromTheLatestRegisteredScan)
{
    threeModels();
    Float4x4 jaw;
    jaw.columns[3] = {0, 0, 50, 1};
    m_store->attachToSeries("1.2.3", "Иванов");
    m_store->updateAttachmentTransform("1.2.3", ScanModelRole::upper, scans::transformArray(jaw));
    // Empty until the callback runs, which tells "no answer yet" from an answer with no models.
    std::optional<std::vector<scans::IOSContourModel>> got;
    m_store->contourModels("1.2.3", [&got](std::vector<scans::IOSContourModel> models) { got = std::move(models); });
    waitUntil([&got] { return got.has_value(); });
    ASSERT_EQ(got->size(), 1u); // only the upper model: the link holds only an upper transform
    EXPECT_EQ(got->front().transform, jaw);

    // Without the reset the wait below would end at once on the previous answer.
    got.reset();
    m_store->contourModels("7.7.7", [&got](std::vector<scans::IOSContourModel> models) { got = std::move(models); });
    waitUntil([&got] { return got.has_value(); });
    // A series without a linked scan still gets its callback, with an empty list.
    EXPECT_TRUE(got->empty());

    // A restore while the meshes are read voids the result.
    got.reset();
    m_store->contourModels("1.2.3", [&got](std::vector<scans::IOSContourModel> models) { got = std::move(models); });
    // Runs before the event loop turns again, so the answer is still pending. The restore removes
    // the registration it was based on, and the caller gets an empty list instead of outdated
    // contours.
    ASSERT_TRUE(m_store->restoreOriginalTransforms());
    waitUntil([&got] { return got.has_value(); });
    EXPECT_TRUE(got->empty());
}

TEST_F(ScanUpdates, DeletingARegisteredScanTakesItsContoursOffTheSlices)
{
    const auto record = threeModels();
    Float4x4 jaw;
    jaw.columns[3] = {0, 0, 50, 1};
    m_store->attachToSeries("1.2.3", "Иванов");
    m_store->updateAttachmentTransform("1.2.3", ScanModelRole::upper, scans::transformArray(jaw));
    std::optional<std::vector<scans::IOSContourModel>> got;
    m_store->contourModels("1.2.3", [&got](std::vector<scans::IOSContourModel> models) { got = std::move(models); });
    waitUntil([&got] { return got.has_value(); });
    ASSERT_EQ(got->size(), 1u);
    // The series' workspace holds the scan's contour, beside one of another scan.
    scans::IOSContourModel other = got->front();
    // Same mesh and placement under another id, so the id alone decides which contour goes when
    // the scan is deleted.
    other.id = core::Uuid::random();
    got->push_back(other);
    auto& contours = IOSContourStore::shared();
    contours.update("1.2.3", std::move(*got));

    // Deleting a scan that is not on the slices leaves them as they are.
    m_sources.write("unlinked/upper.stl", test::triangleSTL(9));
    importAndWait(m_sources / "unlinked");
    // An unchanged revision shows that the contours were not even rewritten with the same content,
    // which the count of models could not tell.
    const std::int64_t revision = contours.revision();
    ASSERT_TRUE(m_store->deleteScan(selected()));
    EXPECT_EQ(contours.revision(), revision);
    EXPECT_EQ(contours.models()->size(), 2u);

    // Looked up again by id: the copy taken at the start was made before the scan was linked to
    // the series.
    ASSERT_TRUE(m_store->deleteScan(*std::ranges::find(m_store->records(), record.id, &scans::ScanRecord::id)));
    ASSERT_EQ(contours.models()->size(), 1u);
    EXPECT_EQ(contours.models()->front().id, other.id);
    EXPECT_EQ(contours.seriesUID(), "1.2.3");
    // The contour store is shared by the whole process, so it is emptied here for the tests that
    // follow.
    contours.update(std::nullopt, {});

    // What the library keeps on disk agrees: a store opened afresh has neither scan, and the
    // series has no scan left to draw.
    const auto fresh = reopened();
    EXPECT_EQ(fresh->records(), m_store->records());
    std::optional<std::vector<scans::IOSContourModel>> after;
    fresh->contourModels("1.2.3", [&after](std::vector<scans::IOSContourModel> models) { after = std::move(models); });
    waitUntil([&after] { return after.has_value(); });
    EXPECT_TRUE(after->empty());
}

TEST_F(ScanUpdates, WorkFolderIsClearedAndRecreated)
{
    const fs::path folder = m_store->workFolder();
    ASSERT_TRUE(folder.is_absolute());
    // Written without creating the folder first: workFolder() must return one that exists.
    std::ofstream(folder / "cached.bin") << "x";
    m_store->clearWorkFolder();
    // The folder itself has to be there after clearing, so that its path can still be used for new
    // files.
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_TRUE(fs::is_empty(folder));
}

TEST_F(ScanUpdates, AnExocadPageScanIsExtractedWhenOpened)
{
    test::SceneWriter writer;
    // A mesh with a name but no mesh data, so nothing can be extracted while importing.
    writer.meshes = {test::named("Upper")};
    const test::Bytes broken = test::exocadPage({test::base64(writer.bytes())});
    std::ofstream(m_sources / "case.html", std::ios::binary).write(reinterpret_cast<const char*>(broken.data()), static_cast<std::streamsize>(broken.size()));
    importAndWait(m_sources / "case.html");
    auto record = selected();
    // The import still succeeds and keeps the page as it is, which leaves the extraction to a
    // later opening.
    ASSERT_EQ(record.kind, scans::ScanRecordKind::exocadHTML);
    // The page is replaced by one whose meshes decode: the next opening extracts them.
    writer.meshes[0].ctm = test::triangleCTM();
    const test::Bytes good = test::exocadPage({test::base64(writer.bytes())});
    // Binary mode and truncation matter: the page must be written byte for byte, with no rest of
    // the old one behind it.
    std::ofstream(folderOf(record) / "scene.html", std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(good.data()), static_cast<std::streamsize>(good.size()));
    openAndWait(record);
    record = selected();
    EXPECT_EQ(record.kind, scans::ScanRecordKind::nativeMesh);
    ASSERT_EQ(record.models.size(), 1u);
    // The file is named after the mesh in the scene: "Upper" becomes "Upper.ctm".
    EXPECT_EQ(record.models.front().relativePath, "Upper.ctm");
    EXPECT_EQ(record.exocadTextureMigrationVersion, 1);
    ASSERT_TRUE(m_store->currentSession());
    EXPECT_EQ(m_store->currentSession()->models().size(), 1u);
    // The new kind and the model list were written, so the next start finds the extracted mesh.
    EXPECT_EQ(reopened()->records(), m_store->records());
}

} // namespace
} // namespace quor::scanlibrary
