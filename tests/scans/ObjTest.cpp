// SPDX-License-Identifier: LicenseRef-Quor
#include "MeshFixtures.h"
#include "scans/ScanMeshLoader.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quor::scans {
namespace {

using test::bytesOf;

// Runs OBJ text through ScanMeshLoader::readOBJ and checks the resulting indices, vertices,
// texture coordinates, normals and errors. Most cases use this wrapper, which turns text into
// bytes and keeps the default reading sizes. The test of reading in pieces calls the loader
// directly, with piece and corner sizes as a second argument, and compares the meshes through
// expectSameMesh. The last test repeats a small reading while the process uses a decimal comma.
std::expected<ScanMesh, ScanMeshError> obj(std::string_view text)
{
    return ScanMeshLoader::readOBJ(bytesOf(text));
}

// Four corners counter-clockwise around a unit square, so faces in that order point to +z. The
// text ends in a line break so that further lines can be appended directly.
constexpr const char* square = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n";

TEST(ObjReader, FacesAndReferences)
{
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::uint32_t> indices;
        std::size_t vertices;
    };
    // Only vertices used by a face reach the mesh, renumbered in order of first use. With four
    // vertices, -3 -2 -1 means 2, 3, 4 and becomes 0, 1, 2. In the comma case the bad line takes
    // no number, so reference 2 is the next good vertex. In the forward case just two of the first
    // face's four references exist yet, which is too few for a triangle.
    const Case cases[] = {
        {"quad as a fan", std::string(square) + "f 1 2 3 4\n", {0, 1, 2, 0, 2, 3}, 4},
        {"negative references", std::string(square) + "f -3 -2 -1\n", {0, 1, 2}, 3},
        {"reference 0 and a later one skipped", std::string(square) + "f 0 1 2 3 9\n", {0, 1, 2}, 3},
        {"same corners share vertices", std::string(square) + "f 1 2 3\nf 1 2 3\n", {0, 1, 2, 0, 1, 2}, 3},
        {"decimal comma position not counted", "v 0 0 0\nv 1,0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", {0, 1, 2}, 3},
        {"tab after a face keyword is not a face", std::string(square) + "f\t1 2 3\nf 1 2 4\n", {0, 1, 2}, 3},
        {"forward reference skipped", "v 0 0 0\nv 1 0 0\nf 1 2 3 4\nv 0 1 0\nv 1 1 0\nf 1 2 3\n", {0, 1, 2}, 3},
    };
    for (const Case& c : cases) {
        const auto mesh = obj(c.text);
        ASSERT_TRUE(mesh) << c.name << ": " << mesh.error().message();
        EXPECT_EQ(mesh->indices, c.indices) << c.name;
        EXPECT_EQ(mesh->vertices.size(), c.vertices) << c.name;
        EXPECT_FALSE(mesh->colors) << c.name;
    }
}

TEST(ObjReader, TextureCoordinatesFlipVAndAppearOnlyWhenUsed)
{
    const auto used = obj(std::string(square) + "vt 0.25 0.75\nf 1/1 2/1 3/1\n");
    ASSERT_TRUE(used);
    ASSERT_TRUE(used->textureCoordinates);
    // The first number stays and the second is flipped: 1 - 0.75 = 0.25.
    EXPECT_EQ((*used->textureCoordinates)[0], (Float2{0.25f, 0.25f}));
    const auto unused = obj(std::string(square) + "vt 0.25 0.75\nf 1 2 3\n");
    ASSERT_TRUE(unused);
    EXPECT_FALSE(unused->textureCoordinates);
}

TEST(ObjReader, NormalsFromFileOrSmoothingGroups)
{
    const std::string cube = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\n";
    const std::string faces = "f 1 4 3 2\nf 5 6 7 8\nf 1 2 6 5\nf 2 3 7 6\nf 3 4 8 7\nf 4 1 5 8\n";
    const auto smooth = obj(cube + faces);
    ASSERT_TRUE(smooth);
    EXPECT_EQ(smooth->vertices.size(), 8u); // corners shared between faces
    // Corner 0 lies on both fan triangles of the bottom and front faces, one of the left:
    // area weighting gives (-1, -2, -2) / 3.
    EXPECT_NEAR(smooth->normals[0].x, -1.0f / 3, 1e-5);
    EXPECT_NEAR(smooth->normals[0].y, -2.0f / 3, 1e-5);
    EXPECT_NEAR(smooth->normals[0].z, -2.0f / 3, 1e-5);

    const auto flat = obj(cube + "s off\n" + faces);
    ASSERT_TRUE(flat);
    EXPECT_EQ(flat->vertices.size(), 24u); // every face its own corners
    // Corner 0 comes from the bottom face, 1 4 3 2, whose normal is straight down and is no longer
    // blended with its neighbours.
    EXPECT_EQ(flat->normals[0], (Float3{0, 0, -1}));

    // Two groups meeting along an edge keep separate normals there.
    const auto grouped = obj(cube + "s 1\nf 1 4 3 2\ns 2\nf 1 2 6 5\n");
    ASSERT_TRUE(grouped);
    // Vertices 1 and 2 lie in both quads but are stored once for each group, giving 4 + 4 = 8. The
    // bottom face owns 0 to 3 and the front face 4 to 7, which is why index 4 is checked below.
    EXPECT_EQ(grouped->vertices.size(), 8u);
    EXPECT_EQ(grouped->normals[0], (Float3{0, 0, -1}));
    EXPECT_EQ(grouped->normals[4], (Float3{0, -1, 0}));

    // A zero file normal gives the corner a computed one; a usable one is kept.
    const auto fileNormals = obj(std::string(square) + "vn 0 0 0\nvn 0 0 -3\nf 1//1 2//1 3//1\nf 1//2 3//2 4//2\n");
    ASSERT_TRUE(fileNormals);
    EXPECT_EQ(fileNormals->normals[0], (Float3{0, 0, 1}));
    // Vertex 1 appears again with another normal reference, so it gets its own entry, index 3,
    // after the three corners of the first face. The file's (0, 0, -3) comes out with length 1.
    EXPECT_EQ(fileNormals->normals[3], (Float3{0, 0, -1}));
}

TEST(ObjReader, ErrorsAndLimits)
{
    // Two corners make no triangle, so the mesh ends up without faces and is reported as empty.
    const auto none = obj("v 0 0 0\nf 1 1\n");
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().kind, ScanMeshError::Kind::empty);
    // The byte 0xFF cannot occur in UTF-8, so this input is not readable text, and the error kind
    // differs from that of a mesh without faces.
    const auto binary = ScanMeshLoader::readOBJ(test::Bytes{'v', ' ', 0xFF});
    ASSERT_FALSE(binary);
    EXPECT_EQ(binary.error().kind, ScanMeshError::Kind::fileSystem);
}

void expectSameMesh(const std::expected<ScanMesh, ScanMeshError>& got,
                    const std::expected<ScanMesh, ScanMeshError>& want, const std::string& name)
{
    // A fatal assertion leaves just this function, not the test calling it, so later combinations
    // still run. It also guards the accesses to error() and to the mesh below.
    ASSERT_EQ(got.has_value(), want.has_value()) << name;
    if (!want) {
        EXPECT_EQ(got.error().message(), want.error().message()) << name;
        return;
    }
    EXPECT_EQ(got->vertices, want->vertices) << name;
    EXPECT_EQ(got->normals, want->normals) << name;
    EXPECT_EQ(got->textureCoordinates, want->textureCoordinates) << name;
    EXPECT_EQ(got->indices, want->indices) << name;
}

// Every way of cutting the text into pieces read on several threads gives the mesh of
// one pass: line breaks of every kind at the cuts, references relative to what earlier
// pieces read, smoothing groups, slashes appearing mid-piece, lines the quick reading
// hands to the general one (wide white space, long or odd references).
TEST(ObjReader, PiecesReadInParallelGiveTheMeshOfOnePass)
{
    // Some literals are split after a \x escape because a following hex digit would be taken as
    // part of it, as with the 0 after the no-break space.
    std::string text = "# mixed\r\nv 0 0 0\r\nv 1 0 0\rv 1 1 0\vv 0 1 0\fv 0 0 1\xE2\x80\xA8v 1.e0 0 1\xC2\x85"
                       "v 1 1 1\nv\xC2\xA0" "0\xC2\xA0" "1 1\nv 0.5 0.5 2 1\nv 1,5 0 0\nv 2 x 0\nvt 0.25 0.75\nvt .5 1e-1\n"
                       "vn 0 0 0\nvn 0 0 -3\nf 1 2 3 4\nf -3 -2 -1\nf 1/1 2/2 3/1\nf 1//2 3//2 4//2\n"
                       "f 5/1/1 6/2/2 7/1/2 8\nf 1/1/1/1 2 3\n   f 1 2 3   \nf\t1 2 3\nf 1 - 3\nf 1\xC2\xA0" "2 5\n"
                       "f 0000000000000000001 2 6\nf +1 +2 +7\nf 9 1 2\ns off\nf 1 2 5 6\ns 1\nf 2 3 7 6\ns x\n"
                       "f 3 4 8 7\ns 2\nf 4 1 5 8\ns on\nf 5 6 7\nv 3 3 3\nf -1 1 2\ns 0\nf -1 -2 -3\n";
    // More of the same, so the pieces fill several batches.
    for (int k = 0; k < 200; ++k)
        text += "v " + std::to_string(k) + ".25 " + std::to_string(k % 7) + "e-1 -" + std::to_string(k % 3) +
                "\nf -1 -2 -3 1/1\n" + (k % 50 == 0 ? "s " + std::to_string(k) + "\n" : std::string{});
    const test::Bytes bytes = bytesOf(text);
    // Both sizes, the bytes per piece and the corners per batch, are 2^40 here, far beyond this
    // text, so nothing is divided. This mesh is the yardstick for the other readings.
    const auto onePass = ScanMeshLoader::readOBJ(bytes, {std::size_t{1} << 40, std::size_t{1} << 40});
    ASSERT_TRUE(onePass) << onePass.error().message();
    EXPECT_TRUE(onePass->textureCoordinates);
    // The default sizes, which ordinary callers get, must agree as well.
    EXPECT_EQ(ScanMeshLoader::readOBJ(bytes)->indices, onePass->indices);
    // Eight piece sizes times three corner limits make 24 readings. The small, uneven sizes move
    // the cuts across lines and breaks, while the corner limits vary how much is gathered in one
    // batch.
    for (const std::size_t pieceBytes : {1u, 2u, 3u, 5u, 8u, 13u, 64u, 1000u})
        for (const std::size_t corners : {1u, 4u, 1u << 20})
            expectSameMesh(ScanMeshLoader::readOBJ(bytes, {pieceBytes, corners}), onePass,
                           std::to_string(pieceBytes) + " bytes, " + std::to_string(corners) + " corners");
}

TEST(ObjReader, ReadsUnderADecimalCommaLocale)
{
    // The object must live until the end of the test, because its destructor puts the plain locale
    // back.
    const test::DecimalCommaLocale russian;
    if (!russian.active())
        GTEST_SKIP() << "no Russian locale could be made here";
    const auto mesh = obj("v 0.5 0 0\nv 1.5 0 0\nv 0.5 1.25 0\nf 1 2 3\n");
    ASSERT_TRUE(mesh);
    // A reader that followed the C locale would stop at the point and get 1 instead of 1.25.
    EXPECT_EQ(mesh->vertices[2].y, 1.25f);
}

} // namespace
} // namespace quor::scans
