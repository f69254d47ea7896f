// SPDX-License-Identifier: LicenseRef-Quor
// Scans as other programs write them, taken in the way a user does (import through the
// library, then the next run opens the library from disk): the triangles are the ones
// written, and a file nobody can read is refused without touching what the library holds.
#include "ScanLibraryFixture.h"
#include "ZipBuilder.h"
#include "scans/ScanMeshError.h"
#include "scans/ScanMeshLoader.h"

#include <array>
#include <bit>
#include <cstring>
#include <fstream>
#include <sstream>

namespace quor::scanlibrary {
namespace {

namespace fs = std::filesystem;
using scans::Float3;
using Triangle = std::array<Float3, 3>;

// ---- writers of the formats, byte by byte -------------------------------------------

void putFloat(std::string& out, float value, bool bigEndian = false)
{
    std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
    if (bigEndian)
        bits = std::byteswap(bits);
    char bytes[4];
    std::memcpy(bytes, &bits, 4);
    out.append(bytes, 4);
}

void putUInt32(std::string& out, std::uint32_t value, bool bigEndian = false)
{
    if (bigEndian)
        value = std::byteswap(value);
    char bytes[4];
    std::memcpy(bytes, &value, 4);
    out.append(bytes, 4);
}

void putUInt16(std::string& out, std::uint16_t value)
{
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>(value >> 8));
}

/// Binary STL; `declared` replaces the true count where a writer got it wrong.
std::string binarySTL(const std::vector<Triangle>& triangles, std::string header,
                      std::optional<std::uint32_t> declared = std::nullopt, std::uint16_t attribute = 0)
{
    header.resize(80, ' ');
    std::string out = header;
    putUInt32(out, declared.value_or(static_cast<std::uint32_t>(triangles.size())));
    for (const Triangle& t : triangles) {
        const Float3 n = (t[1] - t[0]).cross(t[2] - t[0]).normalized();
        for (const Float3 p : {n, t[0], t[1], t[2]}) {
            putFloat(out, p.x);
            putFloat(out, p.y);
            putFloat(out, p.z);
        }
        putUInt16(out, attribute);
    }
    return out;
}

/// The two triangles of a unit square in the plane z = `z`, counter-clockwise from above.
std::vector<Triangle> square(float z = 0, float size = 1)
{
    const Float3 a{0, 0, z}, b{size, 0, z}, c{size, size, z}, d{0, size, z};
    return {{a, b, c}, {a, c, d}};
}

/// The triangles of a mesh, corners in index order.
std::vector<Triangle> trianglesOf(const scans::ScanMesh& mesh)
{
    std::vector<Triangle> out;
    for (std::size_t i = 0; i + 2 < mesh.indices.size(); i += 3)
        out.push_back(
            {mesh.vertices[mesh.indices[i]], mesh.vertices[mesh.indices[i + 1]], mesh.vertices[mesh.indices[i + 2]]});
    return out;
}

std::string describe(const std::vector<Triangle>& triangles)
{
    std::ostringstream text;
    for (const Triangle& t : triangles) {
        for (const Float3 p : t)
            text << "(" << p.x << " " << p.y << " " << p.z << ")";
        text << "\n";
    }
    return text.str();
}

// Eight corners of a box; faces written as quads by PLY and OBJ writers.
const std::vector<Float3> boxCorners = {{0, 0, 0}, {10, 0, 0}, {10, 8, 0}, {0, 8, 0},
                                        {0, 0, 6}, {10, 0, 6}, {10, 8, 6}, {0, 8, 6}};

/// Fan triangles of polygons over `corners`, as every reader here triangulates them.
std::vector<Triangle> fans(const std::vector<std::vector<std::size_t>>& polygons, const std::vector<Float3>& corners)
{
    std::vector<Triangle> out;
    for (const auto& polygon : polygons)
        for (std::size_t k = 1; k + 1 < polygon.size(); ++k)
            out.push_back({corners[polygon[0]], corners[polygon[k]], corners[polygon[k + 1]]});
    return out;
}

// A bottom quad, a top quad, and one side written as a pentagon (its fifth corner the
// bottom edge's middle, added as vertex 8), then a triangle.
const std::vector<std::vector<std::size_t>> boxFaces = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 8, 1, 5, 4}, {3, 7, 6}};
std::vector<Float3> boxVertices()
{
    auto v = boxCorners;
    v.push_back({5, 0, 0});
    return v;
}

std::string asciiPLY()
{
    std::ostringstream out;
    const auto v = boxVertices();
    out << "ply\nformat ascii 1.0\ncomment written by a scanner's lab software\nobj_info scanner serial 1234\n"
        << "element vertex " << v.size() << "\nproperty float x\nproperty float y\nproperty float z\n"
        << "property float nx\nproperty float ny\nproperty float nz\n"
        << "property uchar red\nproperty uchar green\nproperty uchar blue\nproperty uchar alpha\n"
        << "property float quality\n"
        << "element face " << boxFaces.size() << "\nproperty list uchar int vertex_indices\n"
        << "comment the faces follow\nend_header\n";
    for (std::size_t i = 0; i < v.size(); ++i)
        out << v[i].x << " " << v[i].y << "  " << v[i].z << " 0 0 1 255 128 0 255 0." << i << "\n";
    for (const auto& face : boxFaces) {
        out << face.size();
        for (const std::size_t index : face)
            out << " " << index;
        out << "\n";
    }
    return out.str();
}

/// Binary PLY whose faces carry a flag byte before an int-counted list and a
/// per-face colour after it, as some exporters write.
std::string binaryPLY(bool bigEndian)
{
    const auto v = boxVertices();
    std::ostringstream header;
    header << "ply\nformat " << (bigEndian ? "binary_big_endian" : "binary_little_endian") << " 1.0\n"
           << "comment VCGLIB generated\nobj_info 3 jaws\n"
           << "element vertex " << v.size() << "\nproperty float x\nproperty float y\nproperty float z\n"
           << "property float nx\nproperty float ny\nproperty float nz\n"
           << "property uchar red\nproperty uchar green\nproperty uchar blue\nproperty float quality\n"
           << "element face " << boxFaces.size()
           << "\nproperty uchar flags\nproperty list int uint vertex_index\nproperty list uchar float texcoord\n"
           << "end_header\n";
    std::string out = header.str();
    for (const Float3 p : v) {
        for (const float value : {p.x, p.y, p.z, 0.0f, 0.0f, 1.0f})
            putFloat(out, value, bigEndian);
        out += std::string{'\xFF', '\x80', '\x00'};
        putFloat(out, 0.5f, bigEndian);
    }
    for (const auto& face : boxFaces) {
        out.push_back('\x01');
        putUInt32(out, static_cast<std::uint32_t>(face.size()), bigEndian);
        for (const std::size_t index : face)
            putUInt32(out, static_cast<std::uint32_t>(index), bigEndian);
        out.push_back('\x02');
        putFloat(out, 0.25f, bigEndian);
        putFloat(out, 0.75f, bigEndian);
    }
    return out;
}

/// OBJ with CRLF line ends, a material library, groups, all corner forms, negative
/// references and quads.
std::string texturedOBJ()
{
    std::ostringstream out;
    out << "# exported by a lab program\r\nmtllib jaw.mtl\r\no Jaw\r\n";
    for (const Float3 p : boxCorners)
        out << "v " << p.x << " " << p.y << " " << p.z << "\r\n";
    out << "vt 0 0\r\nvt 1 0\r\nvt 1 1\r\nvt 0 1\r\nvn 0 0 -1\r\nvn 0 0 1\r\n";
    out << "g bottom\r\nusemtl gum\r\nf 1/1/1 4/4/1 3/3/1 2/2/1\r\n";
    out << "g top\r\ns 1\r\nf -4/1/-1 -3/2/-1 -2/3/-1 -1/4/-1\r\n";
    out << "g side\r\nf 1//1 2//1 6//1\r\nf 1/1 6/3 5/4\r\nf 4 8 7\r\n";
    return out.str();
}

const std::vector<std::vector<std::size_t>> objFaces = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5}, {0, 5, 4}, {3, 7, 6}};

std::string crlfSTL()
{
    return "solid Upper Jaw\r\n  facet normal 0 0 1\r\n    outer loop\r\n      vertex   0  0\t0\r\n"
           "      vertex 1.0E+00 0 0\r\n      vertex 1 1 0\r\n    endloop\r\n  endfacet\r\n"
           "  FACET NORMAL 0 0 1\r\n    OUTER LOOP\r\n      VERTEX 0 0 0\r\n      VERTEX 1 1 0\r\n"
           "      VERTEX 0 1.0 0\r\n    ENDLOOP\r\n  ENDFACET\r\nendsolid Upper Jaw\r\n";
}

/// Every line end made CRLF, as Windows writers end them.
std::string withCRLF(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

/// A binary PLY whose header lines, alone, end in CRLF.
std::string binaryPLYWithCRLFHeader()
{
    const std::string ply = binaryPLY(false);
    const std::size_t body = ply.find("end_header\n") + 11;
    return withCRLF(ply.substr(0, body)) + ply.substr(body);
}

class ForeignScanFiles : public test::ScanLibraryFixture {
protected:
    /// Opens every record of a new store on the same folder, as the next run does; the
    /// triangles of each record's models by record title.
    std::map<std::string, std::vector<std::vector<Triangle>>> trianglesAfterRestart()
    {
        m_store = reopened();
        std::map<std::string, std::vector<std::vector<Triangle>>> out;
        const auto records = m_store->records();
        for (const auto& record : records) {
            openAndWait(record);
            EXPECT_FALSE(m_store->lastError()) << record.title << ": " << m_store->lastError().value_or("");
            if (!m_store->currentSession())
                continue;
            for (const auto& model : m_store->currentSession()->models())
                out[record.title].push_back(trianglesOf(*model.mesh));
        }
        return out;
    }
    const scans::ScanMesh* openedMesh(std::size_t model = 0) const
    {
        const auto* session = m_store->currentSession();
        return session && model < session->models().size() ? session->models()[model].mesh.get() : nullptr;
    }
};

TEST_F(ForeignScanFiles, EveryWritersMeshComesBackAsWrittenAfterARestart)
{
    std::vector<Triangle> skewed = {{Float3{1.5f, -2.25f, 3}, Float3{4, 0.125f, -1}, Float3{-3, 7, 2.5f}}};
    skewed.push_back({Float3{0, 0, 0}, Float3{-1, 0, 0}, Float3{0, -1, 0}});
    const auto box = fans(boxFaces, boxVertices());
    const struct {
        std::string name;
        std::string bytes;
        std::vector<Triangle> expected;
    } cases[] = {
        // Binary files whose header begins like a text file, with a colour in the attribute word.
        {"solid-header.stl", binarySTL(skewed, "solid exported by lab CAD", std::nullopt, 0x8000 | 0x7C1F), skewed},
        {"padded.stl", binarySTL(skewed, "solid padded") + std::string(100, '\0'), skewed},
        {"crlf.stl", crlfSTL(), square()},
        {"ascii.ply", asciiPLY(), box},
        {"little.ply", binaryPLY(false), box},
        {"windows.ply", withCRLF(asciiPLY()), box},
        {"crlf-header.ply", binaryPLYWithCRLFHeader(), box},
        {"textured.obj", texturedOBJ(), fans(objFaces, boxCorners)},
        {"bom.obj", "\xEF\xBB\xBFv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3\nf 1 3 4\n", square()},
        {"bom-text.stl", "\xEF\xBB\xBF" + crlfSTL(), square()},
    };
    for (const auto& c : cases) {
        m_sources.write("in/" + c.name, c.bytes);
        importAndWait(m_sources / "in" / c.name);
        EXPECT_FALSE(m_store->lastError()) << c.name << ": " << m_store->lastError().value_or("");
    }
    ASSERT_EQ(m_store->records().size(), std::size(cases));

    const auto restored = trianglesAfterRestart();
    for (const auto& c : cases) {
        const std::string title = fs::path(c.name).stem().string();
        ASSERT_TRUE(restored.contains(title)) << title;
        ASSERT_EQ(restored.at(title).size(), 1u) << title;
        EXPECT_EQ(describe(restored.at(title)[0]), describe(c.expected)) << c.name;
    }
}

TEST_F(ForeignScanFiles, AWindowsObjWithAByteOrderMarkKeepsItsMaterialAndTexture)
{
    const std::string bom = "\xEF\xBB\xBF";
    m_sources.write("win/jaw.mtl", bom + "map_Kd jaw.png\r\n");
    m_sources.write("win/jaw.png", "\x89PNG\r\n\x1a\n");
    importAndWait(m_sources.write("win/upper.obj", bom + "mtllib jaw.mtl\r\nv 0 0 0\r\nv 1 0 0\r\nv 1 1 0\r\n"
                                                         "v 0 1 0\r\nvt 0 0\r\nf 1/1 2/1 3/1 4/1\r\n"));
    ASSERT_FALSE(m_store->lastError()) << *m_store->lastError();
    m_store = reopened();
    ASSERT_EQ(m_store->records().size(), 1u);
    const auto& model = m_store->records().front().models.front();
    EXPECT_EQ(model.textureRelativePath, "jaw.png");
    EXPECT_TRUE(fs::exists(root() / m_store->records().front().folderName / "jaw.mtl"));
}

TEST_F(ForeignScanFiles, AnObjWhoseMaterialIndentsItsTextureKeepsTheTexture)
{
    // As a desktop modeller writes it: statements indented, options before the image, the
    // image in a folder written with a backslash.
    m_sources.write("lab/jaw.mtl", "newmtl gum\r\n\tKd 1 1 1\r\n\tmap_Kd -s 1 1 1 textures\\jaw scan.png\r\n");
    m_sources.write("lab/textures/jaw scan.png", "\x89PNG\r\n\x1a\n");
    importAndWait(m_sources.write("lab/upper.obj", "mtllib jaw.mtl\r\nv 0 0 0\r\nv 1 0 0\r\nv 1 1 0\r\n"
                                                   "vt 0 0\r\nvt 1 0\r\nvt 1 1\r\nf 1/1 2/2 3/3\r\n"));
    ASSERT_FALSE(m_store->lastError()) << *m_store->lastError();
    m_store = reopened();
    ASSERT_EQ(m_store->records().size(), 1u);
    const auto& record = m_store->records().front();
    EXPECT_EQ(record.models.front().textureRelativePath, "jaw scan.png");
    EXPECT_EQ(test::TempDir::read(root() / record.folderName / "jaw scan.png"), "\x89PNG\r\n\x1a\n");
}

TEST_F(ForeignScanFiles, VertexColoursOfPlyFilesAreKept)
{
    for (const bool binary : {false, true}) {
        SCOPED_TRACE(binary ? "binary" : "ascii");
        const std::string name = binary ? "b/colour.ply" : "a/colour.ply";
        importAndWait(m_sources.write(name, binary ? binaryPLY(false) : asciiPLY()));
        ASSERT_FALSE(m_store->lastError()) << *m_store->lastError();
        const auto* mesh = openedMesh();
        ASSERT_TRUE(mesh);
        ASSERT_TRUE(mesh->colors);
        ASSERT_EQ(mesh->colors->size(), mesh->vertices.size());
        const scans::Float4 first = mesh->colors->front();
        EXPECT_FLOAT_EQ(first.x, 1.0f);
        EXPECT_FLOAT_EQ(first.y, 128.0f / 255.0f);
        EXPECT_FLOAT_EQ(first.z, 0.0f);
        EXPECT_FLOAT_EQ(first.w, 1.0f);
    }
}

TEST_F(ForeignScanFiles, AScannersZipOfBothJawsAndTheBiteBecomesOneScan)
{
    // A zip made on a Mac carries AppleDouble copies ("._name") beside each file.
    const std::string staging = "zip-case";
    const std::vector<std::pair<std::string, std::string>> entries = {
        {"Case 17/Upper Jaw.stl", binarySTL(square(5), "solid upper")},
        {"Case 17/Lower Jaw.stl", binarySTL(square(-5), "solid lower")},
        {"Case 17/bite_left.stl", binarySTL(square(0, 2), "solid bite")},
        {"__MACOSX/Case 17/._Upper Jaw.stl", "\x00\x05\x16\x07 not a mesh"},
        {"Case 17/profile.json",
         R"({"patientInfo":{"Name":"Иванова Мария"},"patientTreatCaseInfo":{"DignoseDate":"2026-12-01 10:30"}})"},
    };
    for (const auto& [entry, content] : entries)
        m_sources.write(staging + "/" + entry, content);
    const fs::path archive = m_sources / "Case 17.zip";
    const std::string command = "cd '" + (m_sources / staging).string() + "' && zip -qr '" + archive.string() + "' .";
    ASSERT_EQ(std::system(command.c_str()), 0);

    importAndWait(archive);
    ASSERT_FALSE(m_store->lastError()) << *m_store->lastError();
    ASSERT_EQ(m_store->records().size(), 1u);
    EXPECT_EQ(selected().patientName, "Иванова Мария");
    EXPECT_EQ(selected().studyDate, "20261201");

    m_store = reopened();
    ASSERT_EQ(m_store->records().size(), 1u);
    const scans::ScanRecord record = m_store->records().front();
    std::map<std::string, scans::ScanModelRole> roles;
    for (const auto& model : record.models)
        roles[model.relativePath] = model.role;
    EXPECT_EQ(roles,
              (std::map<std::string, scans::ScanModelRole>{{"Lower Jaw.stl", scans::ScanModelRole::lower},
                                                           {"Upper Jaw.stl", scans::ScanModelRole::upper},
                                                           {"bite_left.stl", scans::ScanModelRole::buccalLeft}}));
    openAndWait(record);
    ASSERT_TRUE(m_store->currentSession());
    std::map<std::string, std::string> triangles;
    for (const auto& model : m_store->currentSession()->models())
        triangles[model.record.relativePath] = describe(trianglesOf(*model.mesh));
    EXPECT_EQ(triangles["Upper Jaw.stl"], describe(square(5)));
    EXPECT_EQ(triangles["Lower Jaw.stl"], describe(square(-5)));
    EXPECT_EQ(triangles["bite_left.stl"], describe(square(0, 2)));
}

TEST_F(ForeignScanFiles, AWindowsZipWithCyrillicNamesInTheDosCodePageKeepsNamesAndJaws)
{
    // Windows' own compressed folders write names in code page 866 without the UTF-8 flag.
    const std::string upper =
        "\x88\xA2\xA0\xAD\xAE\xA2 \x88.\x88./\x82\xA5\xE0\xE5\xAD\xEF\xEF \xE7\xA5\xAB\xEE\xE1\xE2\xEC.stl";
    const std::string lower =
        "\x88\xA2\xA0\xAD\xAE\xA2 \x88.\x88./\x8D\xA8\xA6\xAD\xEF\xEF \xE7\xA5\xAB\xEE\xE1\xE2\xEC.stl";
    test::ZipBuilder zip;
    zip.add(upper, binarySTL(square(4), "upper")).add(lower, binarySTL(square(-4), "lower"));
    importAndWait(m_sources.write("Иванов.zip", zip.build()));
    ASSERT_FALSE(m_store->lastError()) << *m_store->lastError();

    m_store = reopened();
    ASSERT_EQ(m_store->records().size(), 1u);
    const scans::ScanRecord record = m_store->records().front();
    std::map<std::string, scans::ScanModelRole> roles;
    for (const auto& model : record.models)
        roles[model.relativePath] = model.role;
    EXPECT_EQ(roles,
              (std::map<std::string, scans::ScanModelRole>{{"Верхняя челюсть.stl", scans::ScanModelRole::upper},
                                                           {"Нижняя челюсть.stl", scans::ScanModelRole::lower}}));
    openAndWait(record);
    ASSERT_TRUE(m_store->currentSession());
    for (const auto& model : m_store->currentSession()->models())
        EXPECT_EQ(describe(trianglesOf(*model.mesh)),
                  describe(square(model.record.role == scans::ScanModelRole::upper ? 4.0f : -4.0f)));
}

TEST_F(ForeignScanFiles, AFileNobodyCanReadIsRefusedAndTheLibraryKeepsWhatItHeld)
{
    importAndWait(m_sources.write("good/Upper.stl", binarySTL(square(), "solid good")));
    ASSERT_FALSE(m_store->lastError()) << *m_store->lastError();
    const scans::ScanRecord good = selected();
    const bool singleModelWarning = m_store->pendingSingleModelWarning();

    const std::string whole = binarySTL(square(), "solid x");
    const std::string header = "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                               "property float z\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n";
    using Error = scans::ScanMeshError;
    const struct {
        std::string name;
        std::string bytes;
        std::string message;
    } cases[] = {
        {"empty.stl", "", Error::malformed("не найден полный набор facet/vertex").message()},
        {"empty.ply", "", Error::malformed("PLY header отсутствует").message()},
        {"empty.obj", "", Error::of(Error::Kind::empty).message()},
        // A binary file cut short, and ones whose writer put a wrong triangle count.
        {"cut.stl", whole.substr(0, whole.size() - 20), Error::malformed("текст STL не читается").message()},
        {"count-zero.stl", binarySTL(square(), "solid x", 0), Error::malformed("текст STL не читается").message()},
        {"count-high.stl", binarySTL(square(), "solid x", 9), Error::malformed("текст STL не читается").message()},
        {"cut-text.stl", crlfSTL().substr(0, 120), Error::malformed("не найден полный набор facet/vertex").message()},
        {"cut.ply", header + "0 0 0\n1 0 0\n", Error::malformed("PLY обрезан").message()},
        {"cut-binary.ply", binaryPLY(false).substr(0, binaryPLY(false).size() - 9),
         Error::malformed("PLY обрезан").message()},
        {"big-endian.ply", binaryPLY(true), Error::unsupportedPLY("format binary_big_endian 1.0").message()},
        {"points.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\n", Error::of(Error::Kind::empty).message()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        importAndWait(m_sources.write("bad/" + c.name, c.bytes));
        EXPECT_EQ(m_store->lastError(), c.message);
        // Nothing of the refused file stays: no record, no folder, the open scan untouched.
        EXPECT_EQ(m_store->records().size(), 1u);
        EXPECT_EQ(m_store->selectedRecordID(), good.id);
        ASSERT_TRUE(m_store->currentSession());
        EXPECT_EQ(m_store->currentSession()->record().id, good.id);
        EXPECT_EQ(m_store->pendingSingleModelWarning(), singleModelWarning);
    }
    EXPECT_EQ(rootEntries(), (std::vector<std::string>{good.folderName, "index.json", "index.json.backup"}));

    m_store = reopened();
    ASSERT_EQ(m_store->records().size(), 1u);
    openAndWait(m_store->records().front());
    ASSERT_TRUE(openedMesh());
    EXPECT_EQ(describe(trianglesOf(*openedMesh())), describe(square()));
}

/// A scanner's folder of both jaws and the bite with one file broken: the refusal says
/// which file it is, and keeps the reader's own sentence after the name.
TEST_F(ForeignScanFiles, ABrokenModelAmongSeveralIsNamedInTheRefusal)
{
    importAndWait(m_sources.write("good/Upper.stl", binarySTL(square(), "solid good")));
    ASSERT_FALSE(m_store->lastError()) << *m_store->lastError();
    const scans::ScanRecord good = selected();

    using Error = scans::ScanMeshError;
    const std::string ply = binaryPLY(false);
    const struct {
        std::string folder;
        std::string broken;
        std::string bytes;
        std::string sentence;
    } cases[] = {
        {"cut-lower", "LowerJaw.ply", ply.substr(0, ply.size() - 9), Error::malformed("PLY обрезан").message()},
        {"latin1-bite", "Bite.obj", "# Пр\xE9parer\nv 0 0 0\n",
         "Файл OBJ не удалось прочитать: текст не в кодировке UTF-8."},
        {"points-prep", "Prep.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\n", Error::of(Error::Kind::empty).message()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        m_sources.write(c.folder + "/UpperJaw.stl", binarySTL(square(4.0f), "solid upper"));
        m_sources.write(c.folder + "/LowerJaw.stl", binarySTL(square(-4.0f), "solid lower"));
        m_sources.write(c.folder + "/" + c.broken, c.bytes);
        importAndWait(m_sources / c.folder);
        EXPECT_EQ(m_store->lastError(), "Не удалось открыть модель «" + c.broken + "». " + c.sentence);
        EXPECT_EQ(m_store->records().size(), 1u);
        EXPECT_EQ(m_store->selectedRecordID(), good.id);
    }
}

TEST_F(ForeignScanFiles, AScanInMetresKeepsItsUnitsUntilTheUserScalesIt)
{
    // A lower jaw of 60 x 50 mm written in metres.
    std::vector<Triangle> jaw = {{Float3{0, 0, 0}, Float3{0.06f, 0, 0}, Float3{0.03f, 0.05f, 0.01f}}};
    importAndWait(m_sources.write("metres/lower.stl", binarySTL(jaw, "solid metres")));
    ASSERT_FALSE(m_store->lastError()) << *m_store->lastError();
    const auto* mesh = openedMesh();
    ASSERT_TRUE(mesh);
    // Coordinates stay in the file's units until the user confirms a scale.
    EXPECT_EQ(describe(trianglesOf(*mesh)), describe(jaw));
    EXPECT_FLOAT_EQ(mesh->bounds.maximum.x, 0.06f);

    ASSERT_TRUE(m_store->applyUnitScale(1000));
    m_store = reopened();
    openAndWait(m_store->records().front());
    ASSERT_TRUE(m_store->currentSession());
    const auto& model = m_store->currentSession()->models().front();
    EXPECT_EQ(describe(trianglesOf(*model.mesh)), describe(jaw));
    const Float3 corner = scans::transformPoint(jaw[0][1], model.transform);
    EXPECT_NEAR(corner.x, 60.0f, 1e-3f);
    EXPECT_NEAR(corner.y, 0.0f, 1e-3f);
}

TEST_F(ForeignScanFiles, AScanOfFourMillionTrianglesOpensWhole)
{
    constexpr std::uint32_t count = 4'000'000;
    std::string bytes = "solid big scan";
    bytes.resize(80, ' ');
    putUInt32(bytes, count);
    bytes.reserve(84 + 50ull * count);
    for (std::uint32_t k = 0; k < count; ++k) {
        // Strips of small triangles over a 2000 x 1000 grid of 0.05 mm cells.
        const float x = static_cast<float>(k % 2000) * 0.05f;
        const float y = static_cast<float>(k / 2000) * 0.05f;
        const float z = static_cast<float>(k % 7) * 0.01f;
        for (const float value : {0.0f, 0.0f, 1.0f, x, y, z, x + 0.05f, y, z, x, y + 0.05f, z})
            putFloat(bytes, value);
        putUInt16(bytes, 0);
    }
    const fs::path file = m_sources / "big" / "upper.stl";
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes = {};

    importAndWait(file);
    ASSERT_FALSE(m_store->lastError()) << *m_store->lastError();
    m_store = reopened();
    ASSERT_EQ(m_store->records().size(), 1u);
    openAndWait(m_store->records().front());
    const auto* mesh = openedMesh();
    ASSERT_TRUE(mesh);
    ASSERT_EQ(mesh->indices.size(), 3ull * count);
    const auto triangles = trianglesOf(*mesh);
    for (const std::uint32_t k : {0u, 1999u, 2000u, 3'141'592u, count - 1}) {
        const float x = static_cast<float>(k % 2000) * 0.05f;
        const float y = static_cast<float>(k / 2000) * 0.05f;
        const float z = static_cast<float>(k % 7) * 0.01f;
        EXPECT_EQ(describe({triangles[k]}),
                  describe({{Float3{x, y, z}, Float3{x + 0.05f, y, z}, Float3{x, y + 0.05f, z}}}))
            << k;
    }
    EXPECT_FLOAT_EQ(mesh->bounds.maximum.x, 1999 * 0.05f + 0.05f);
}

} // namespace
} // namespace quor::scanlibrary
