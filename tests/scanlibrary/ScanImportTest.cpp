// SPDX-License-Identifier: LicenseRef-Quor
#include "ScanLibraryFixture.h"
#include "library/ImportError.h"
#include "scanlibrary/ScanLibraryError.h"
#include "support/ExocadPageFixture.h"

#include <fstream>

namespace quor::scanlibrary {
namespace {

namespace fs = std::filesystem;
using Kind = ScanLibraryError::Kind;

class ScanImport : public test::ScanLibraryFixture {
protected:
    std::vector<std::string> modelPaths() const
    {
        std::vector<std::string> out;
        for (const auto& m : selected().models)
            out.push_back(m.relativePath);
        return out;
    }
    std::string message(Kind kind) const { return ScanLibraryError{kind, {}}.message(); }
    fs::path writeZip(const std::string& name, const std::vector<std::pair<std::string, std::string>>& files)
    {
        const fs::path staging = m_sources / ("zip-" + name);
        for (const auto& [entry, content] : files)
            m_sources.write("zip-" + name + "/" + entry, content);
        const fs::path archive = m_sources / name;
        const std::string command = "cd '" + staging.string() + "' && zip -qr '" + archive.string() + "' .";
        EXPECT_EQ(std::system(command.c_str()), 0);
        return archive;
    }
};

TEST_F(ScanImport, WhatADropSendsToTheScanLibrary)
{
    m_sources.write("dir/sub.stl/readme.txt", "a folder named like a mesh");
    m_sources.write("notes.txt", "text");
    const fs::path zip = writeZip("scan.zip", {{"case/upper.stl", test::triangleSTL()}});
    const fs::path broken = m_sources.write("broken.zip", "not a zip");
    const struct {
        fs::path source;
        bool importable;
    } cases[] = {
        {m_sources / "Case.STL", true},  {m_sources / "notes.txt", false}, {m_sources / "dir", true},
        {zip, true},                     {broken, false},                  {m_sources.write("a.rar", "x"), false},
        {m_sources.write("a.7z", "x"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isImportableScanURL(c.source), c.importable) << c.source;

    // The folder is importable by its name, but holds no regular mesh file.
    importAndWait(m_sources / "dir");
    EXPECT_EQ(m_store->lastError(), message(Kind::noSupportedFiles));
    importAndWait(zip);
    ASSERT_EQ(m_store->records().size(), 1u);
    EXPECT_EQ(selected().title, "scan");
    EXPECT_FALSE(m_store->lastError());
}

TEST_F(ScanImport, ChoosesFilesAndNamesThem)
{
    m_sources.write("three/Upper.stl", test::triangleSTL());
    m_sources.write("three/upper.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    m_sources.write("three/lower.ply", "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                                      "property float z\nelement face 1\nproperty list uchar int vertex_indices\n"
                                      "end_header\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n");
    importAndWait(m_sources / "three");
    ASSERT_FALSE(m_store->lastError()) << *m_store->lastError();
    EXPECT_EQ(modelPaths(), (std::vector<std::string>{"lower.ply", "upper.obj"}));
    EXPECT_EQ(selected().models[1].role, scans::ScanModelRole::upper);
    EXPECT_EQ(selected().patientName, "Без имени");
    EXPECT_FALSE(m_store->pendingSingleModelWarning());
    ASSERT_TRUE(m_store->currentSession());
    EXPECT_EQ(m_store->currentSession()->models().size(), 2u);
    EXPECT_EQ(m_store->selectedRecordID(), m_store->records().front().id);

    m_sources.write("twins/a/x.stl", test::triangleSTL());
    m_sources.write("twins/b/x.stl", test::triangleSTL(5));
    m_sources.write("twins/readme.html", "<html>not an export</html>");
    m_sources.write("twins/profile.json", R"({"patientInfo": {"Name": "Сидоров"}})");
    importAndWait(m_sources / "twins");
    ASSERT_FALSE(m_store->lastError()) << *m_store->lastError();
    EXPECT_EQ(modelPaths(), (std::vector<std::string>{"x.stl", "x-2.stl"})); // a/x.stl comes first
    EXPECT_EQ(selected().title, "Интраоральный скан");
    EXPECT_EQ(selected().patientName, "Сидоров");
    EXPECT_FALSE(fs::exists(folderOf(selected()) / "readme.html"));
    EXPECT_TRUE(fs::exists(folderOf(selected()) / "scan.json"));
}

TEST_F(ScanImport, RefusesWhatHoldsNoScan)
{
    m_sources.write("hidden/.upper.stl", test::triangleSTL());
    m_sources.write("linked/real/upper.stl", test::triangleSTL());
    fs::create_directories(m_sources / "links");
    fs::create_symlink(m_sources / "linked/real/upper.stl", m_sources / "links/upper.stl");
    m_sources.write("page/index.html", "<html>a viewer</html>");
    const struct {
        fs::path source;
        std::string error;
    } cases[] = {
        {m_sources / "hidden", message(Kind::noSupportedFiles)},
        {m_sources / "links", message(Kind::noSupportedFiles)},
        {m_sources / "page", message(Kind::unrecognizedHTML)},
        {m_sources.write("model.ctm", "OCTM"), message(Kind::noSupportedFiles)},
        {m_sources / "missing.stl", library::ImportError{library::ImportError::Kind::noReadAccess, {}, m_sources / "missing.stl"}.message()},
    };
    for (const auto& c : cases) {
        importAndWait(c.source);
        EXPECT_EQ(m_store->lastError(), c.error) << c.source;
        EXPECT_FALSE(m_store->isLoading());
    }
    EXPECT_TRUE(m_store->records().empty());
    // No work folder is left behind by any of them.
    for (const std::string& entry : rootEntries())
        EXPECT_FALSE(entry.starts_with(".import-") || entry.starts_with(".extract-")) << entry;
}

TEST_F(ScanImport, HoldsBackDuplicatesUntilConfirmed)
{
    const fs::path upper = m_sources.write("case/upper.stl", test::triangleSTL());
    importAndWait(upper);
    EXPECT_TRUE(m_store->pendingSingleModelWarning());
    const auto first = m_store->records().front();
    EXPECT_EQ(first.contentHash.size(), 64u);
    const auto before = rootEntries();

    importAndWait(upper);
    EXPECT_FALSE(m_store->lastError());
    EXPECT_EQ(m_store->pendingDuplicate(), first);
    EXPECT_EQ(m_store->pendingDuplicateURL(), upper);
    EXPECT_EQ(rootEntries(), before);

    bool finished = false;
    m_store->importPendingDuplicate([&finished] { finished = true; });
    waitUntil([&finished] { return finished; });
    EXPECT_FALSE(m_store->pendingDuplicate());
    ASSERT_EQ(m_store->records().size(), 2u);
    EXPECT_EQ(m_store->records()[0].contentHash, m_store->records()[1].contentHash);

    // Renaming the file makes it a new scan.
    fs::rename(upper, m_sources / "case/lower.stl");
    importAndWait(m_sources / "case/lower.stl");
    EXPECT_EQ(m_store->records().size(), 3u);
    EXPECT_FALSE(m_store->pendingDuplicate());
}

TEST_F(ScanImport, ImportsAskedWhileLoadingRunInTurn)
{
    // Asked while the first loads, the others wait and run one after another, in order.
    std::vector<std::string> finished;
    for (const char* name : {"upper", "lower", "bite"}) {
        const fs::path file = m_sources.write(std::string(name) + ".stl", test::triangleSTL(static_cast<float>(finished.size())));
        m_store->importScan(file, false, std::nullopt, [this, &finished, name] {
            finished.push_back(std::string(name) + (m_store->lastError() ? " failed" : ""));
        });
        EXPECT_TRUE(m_store->isLoading());
    }
    EXPECT_TRUE(finished.empty());
    waitUntil([&finished] { return finished.size() == 3; });
    EXPECT_EQ(finished, (std::vector<std::string>{"upper", "lower", "bite"}));
    ASSERT_EQ(m_store->records().size(), 3u);
    EXPECT_EQ(selected().title, "bite");
    EXPECT_EQ(m_store->currentSession()->record().title, "bite");
    EXPECT_FALSE(m_store->isLoading());
}

TEST_F(ScanImport, ObjSideFilesStayInsideTheSourceFolder)
{
    m_sources.write("secret.png", "outside");
    m_sources.write("case/model.obj", "mtllib model.mtl\nmtllib ../outside.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    m_sources.write("case/model.mtl", "map_Kd skin.png\nmap_Kd ../secret.png\nmap_Kd /etc/hostname\n");
    m_sources.write("case/skin.png", "png");
    m_sources.write("outside.mtl", "map_Kd secret.png\n");
    importAndWait(m_sources / "case");
    ASSERT_FALSE(m_store->lastError()) << *m_store->lastError();
    const auto& record = selected();
    EXPECT_EQ(record.models.front().textureRelativePath, "skin.png");
    std::vector<std::string> stored;
    for (const auto& entry : fs::directory_iterator(folderOf(record)))
        stored.push_back(entry.path().filename().string());
    std::ranges::sort(stored);
    EXPECT_EQ(stored, (std::vector<std::string>{"model.mtl", "model.obj", "scan.json", "skin.png"}));
}

TEST_F(ScanImport, ExocadPagesBecomeMeshesOrStayPages)
{
    test::SceneWriter writer;
    writer.meshes = {test::named("Antagonist"), test::named("Antagonist")};
    writer.meshes[0].ctm = test::triangleCTM();
    writer.meshes[1].ctm = test::triangleCTM(5);
    const test::Bytes page = test::exocadPage({test::base64(writer.bytes())});
    std::ofstream(m_sources / "UpperJaw.html", std::ios::binary).write(reinterpret_cast<const char*>(page.data()), static_cast<std::streamsize>(page.size()));
    importAndWait(m_sources / "UpperJaw.html");
    ASSERT_FALSE(m_store->lastError()) << *m_store->lastError();
    const auto record = selected();
    EXPECT_EQ(record.kind, scans::ScanRecordKind::nativeMesh);
    ASSERT_EQ(record.models.size(), 2u);
    EXPECT_EQ(record.models[0].relativePath, "Antagonist.ctm");
    EXPECT_EQ(record.models[1].relativePath, "Antagonist-2.ctm");
    EXPECT_EQ(record.models[0].role, scans::ScanModelRole::lower); // the antagonist of an upper-jaw case
    EXPECT_EQ(record.models[0].sourceColor, (scans::ColorArray{1, 0, 0.2f, 1}));
    EXPECT_TRUE(fs::exists(folderOf(record) / "source-exocad.html"));
    ASSERT_TRUE(m_store->currentSession());
    EXPECT_EQ(m_store->currentSession()->models().size(), 2u);

    // A page whose OpenCTM meshes do not decode is kept as the page itself.
    writer.meshes = {test::named("Broken")};
    const test::Bytes brokenPage = test::exocadPage({test::base64(writer.bytes())});
    std::ofstream(m_sources / "broken.html", std::ios::binary).write(reinterpret_cast<const char*>(brokenPage.data()), static_cast<std::streamsize>(brokenPage.size()));
    importAndWait(m_sources / "broken.html");
    ASSERT_FALSE(m_store->lastError()) << *m_store->lastError();
    const auto kept = selected();
    EXPECT_EQ(kept.kind, scans::ScanRecordKind::exocadHTML);
    EXPECT_EQ(kept.htmlRelativePath, "scene.html");
    EXPECT_TRUE(kept.models.empty());
    EXPECT_FALSE(m_store->pendingSingleModelWarning());
    ASSERT_TRUE(m_store->currentSession());
    EXPECT_EQ(m_store->currentSession()->htmlURL(), folderOf(kept) / "scene.html");
}

} // namespace
} // namespace quor::scanlibrary
