// SPDX-License-Identifier: LicenseRef-Quor
#include "scanlibrary/ExocadExtraction.h"
#include "scanlibrary/ScanOpening.h"
#include "support/ExocadPageFixture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace quor::scanlibrary {
namespace {

namespace fs = std::filesystem;

// Puts the scene into an export page as base64 and writes the page in binary mode, so no newline
// translation alters it. An existing file is replaced, which lets a test rewrite scene.html in
// place. The writer is taken by value, so the caller can go on changing its own copy.
void writePage(const fs::path& file, test::SceneWriter writer)
{
    const test::Bytes page = test::exocadPage({test::base64(writer.bytes())});
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(page.data()), static_cast<std::streamsize>(page.size()));
}

// Builds an OpenCTM model record as an older extraction left it: restore placement, source colour
// and texture path stay at their defaults, and these are the gaps the migration test looks at.
scans::ScanModelRecord ctmModel(const std::string& path)
{
    scans::ScanModelRecord m;
    m.id = core::Uuid::random();
    m.relativePath = path;
    m.format = scans::ScanMeshFormat::ctm;
    // Stored ten times the scene's scale (an earlier unit correction).
    m.sourceTransform = scans::transformArray(scans::uniformScale(10));
    return m;
}

TEST(ExocadExtraction, MigrationFillsWhatOlderExtractionsLacked)
{
    quor::test::TempDir dir;
    test::SceneWriter writer;
    writer.meshes = {test::textured(true, "png", {0x89, 0x50, 0x4E, 0x47, 9})};
    writer.meshes[0].name = "Upper";
    writePage(dir / "scene.html", writer); // no "source-exocad.html": the kept page is used
    scans::ScanRecord record;
    record.models = {ctmModel("Upper.ctm")};

    const auto migrated = ExocadExtraction::migrateTextures(record, dir.path());
    ASSERT_TRUE(migrated) << migrated.error();
    const auto& model = migrated->models.front();
    // The scene's transform puts the mesh 1 mm along x; scaled by 10 with the rest.
    scans::Float4x4 expected = scans::uniformScale(10);
    // Column 3 holds the translation: 1 mm from the scene times the factor 10 gives 10, while the
    // diagonal keeps the 10 set by uniformScale.
    expected.columns[3].x = 10;
    EXPECT_EQ(model.originalTransform, scans::transformArray(expected));
    EXPECT_EQ(model.sourceColor, (scans::ColorArray{1, 0, 0.2f, 1}));
    ASSERT_TRUE(model.textureRelativePath);
    EXPECT_EQ(*model.textureRelativePath, "Upper-texture.png");
    EXPECT_TRUE(fs::exists(dir / "Upper-texture.png"));
    EXPECT_EQ(migrated->exocadTextureMigrationVersion, 1);

    // Already migrated: only a missing restore placement is filled, colours and textures stay.
    scans::ScanRecord marked = record;
    // The mark goes on a copy of the unmigrated record, so placement, colour and texture are all
    // still missing, and the result shows which of them version 1 holds back.
    marked.exocadTextureMigrationVersion = 1;
    const auto placementOnly = ExocadExtraction::migrateTextures(marked, dir.path());
    ASSERT_TRUE(placementOnly);
    EXPECT_TRUE(placementOnly->models.front().originalTransform);
    EXPECT_FALSE(placementOnly->models.front().sourceColor);
    EXPECT_FALSE(placementOnly->models.front().textureRelativePath);

    // Complete and marked: returned as it is, the page is not read (it is gone).
    fs::remove(dir / "scene.html");
    // This record still has no colour or texture. The mark and the filled placement are enough for
    // it to count as complete.
    EXPECT_EQ(*ExocadExtraction::migrateTextures(*placementOnly, dir.path()), *placementOnly);

    // Two OpenCTM models but one mesh in the page: unchanged and unmarked.
    writePage(dir / "source-exocad.html", writer);
    // Starts from the unmarked record with a page in place again, so the mismatch in counts is
    // what stops the migration. Comparing whole records also covers the version mark.
    scans::ScanRecord two = record;
    two.models.push_back(ctmModel("Lower.ctm"));
    EXPECT_EQ(*ExocadExtraction::migrateTextures(two, dir.path()), two);
}

TEST(ExocadExtraction, ExtractionNeedsAPageWhoseMeshesAllDecode)
{
    quor::test::TempDir dir;
    scans::ScanRecord record;
    record.kind = scans::ScanRecordKind::exocadHTML;
    const auto noPage = ExocadExtraction::extractModels(record, dir.path());
    ASSERT_FALSE(noPage);
    // The text is compared word for word, so rewording the message means changing it here too.
    EXPECT_EQ(noPage.error(), "Импорт скана не завершён: HTML не найден");

    test::SceneWriter writer;
    // Two meshes share a name to force distinct file names. The third gets no CTM data, so it
    // alone makes the first extraction fail.
    writer.meshes = {test::named("N"), test::named("N"), test::named("Broken")};
    writer.meshes[0].ctm = test::triangleCTM();
    writer.meshes[1].ctm = test::triangleCTM(3);
    writePage(dir / "scene.html", writer);
    record.htmlRelativePath = "scene.html";
    record.title = "Case";
    EXPECT_FALSE(ExocadExtraction::extractModels(record, dir.path()));
    EXPECT_FALSE(fs::exists(dir / "N.ctm")); // nothing written before every mesh decoded

    writer.meshes.pop_back();
    writePage(dir / "scene.html", writer);
    const auto extracted = ExocadExtraction::extractModels(record, dir.path());
    ASSERT_TRUE(extracted) << extracted.error();
    ASSERT_EQ(extracted->models.size(), 2u);
    EXPECT_EQ(extracted->models[0].relativePath, "N.ctm");
    // The second mesh called N gets the suffix -2, so it does not overwrite N.ctm.
    EXPECT_EQ(extracted->models[1].relativePath, "N-2.ctm");
    // Success turns the record from a page into plain meshes: the kind changes and the HTML path
    // is cleared.
    EXPECT_EQ(extracted->kind, scans::ScanRecordKind::nativeMesh);
    EXPECT_FALSE(extracted->htmlRelativePath);
}

TEST(ScanOpener, ObjModelsGainATextureThatExists)
{
    quor::test::TempDir dir;
    dir.write("model.obj", "mtllib model.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    dir.write("model.mtl", "map_Kd skin.png\n");
    dir.write("other.obj", "mtllib other.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    dir.write("other.mtl", "map_Kd missing.png\n");
    scans::ScanRecord record;
    for (const char* path : {"model.obj", "other.obj"}) {
        scans::ScanModelRecord m;
        m.relativePath = path;
        m.format = scans::ScanMeshFormat::obj;
        record.models.push_back(m);
    }
    // Three letters are no real image, yet the path is filled in below: it is the file's existence
    // that counts. The texture named by other.mtl is never written, so that model stays without
    // one.
    dir.write("skin.png", "png");
    const auto filled = ScanOpener::fillMissingObjTextures(record, dir.path());
    EXPECT_EQ(filled.models[0].textureRelativePath, "skin.png");
    EXPECT_FALSE(filled.models[1].textureRelativePath);
}

} // namespace
} // namespace quor::scanlibrary
