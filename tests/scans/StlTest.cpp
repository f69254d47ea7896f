// SPDX-License-Identifier: LicenseRef-Quor
#include "MeshFixtures.h"
#include "scans/ScanMeshExporter.h"
#include "scans/ScanMeshLoader.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quor::scans {
namespace {

using Kind = ScanMeshError::Kind;
using test::binarySTL;
using test::bytesOf;

// The stored normal is zero, and the corners run counter-clockwise seen from +z, so a normal
// worked out from them points up.
const test::StlTriangle upTriangle{{0, 0, 0}, {0, 0, 0}, {2, 0, 0}, {0, 2, 0}};

TEST(StlReader, BinaryFormIsChosenBySizeWithSmallPaddingTolerated)
{
    // Count 0 with exactly 84 bytes is binary, and empty.
    const auto none = ScanMeshLoader::readSTL(binarySTL({}));
    // The kind tells which reader answered: the text reader calls data without a full vertex set
    // malformed, so empty can only come from the binary path.
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().kind, Kind::empty);

    // A header that begins with "solid" and 10 trailing bytes: text fails, binary wins.
    const auto padded = ScanMeshLoader::readSTL(binarySTL({upTriangle}, "solid exported", 10));
    // One record needs 84 + 50 = 134 bytes and this input has 144. The header alone can't decide
    // the form, because binary files may begin with "solid" too.
    ASSERT_TRUE(padded) << padded.error().message();
    EXPECT_EQ(padded->triangleCount(), 1u);

    // 5,000 trailing bytes are beyond the tolerance: the text reader's error stands.
    const auto tooMuch = ScanMeshLoader::readSTL(binarySTL({upTriangle}, "solid", 5000));
    ASSERT_FALSE(tooMuch);
    EXPECT_EQ(tooMuch.error().kind, Kind::malformed);
}

TEST(StlReader, BinaryRecordsKeepStoredNormalsDropDegenerateAndRefuseNaN)
{
    // The normal has length 5 and must come back with length 1.
    const test::StlTriangle stored{{0, 0, 5}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const test::StlTriangle zeroNormal{{0, 0, 0}, {0, 0, 0}, {0, 1, 0}, {1, 0, 0}};
    // Two corners coincide, so the area is zero. The stored normal is valid, so the triangle is
    // dropped for its corners alone.
    const test::StlTriangle degenerate{{0, 0, 1}, {3, 3, 3}, {3, 3, 3}, {4, 4, 4}};
    const auto mesh = ScanMeshLoader::readSTL(binarySTL({stored, zeroNormal, degenerate}));
    ASSERT_TRUE(mesh);
    ASSERT_EQ(mesh->vertices.size(), 6u); // the degenerate triangle is gone
    EXPECT_EQ(mesh->normals[0], (Float3{0, 0, 1}));
    EXPECT_EQ(mesh->normals[3], (Float3{0, 0, -1})); // computed from the clockwise winding
    // Each kept triangle has three vertices of its own: the corner (0, 0, 0) occurs in both and
    // stays separate as vertices 0 and 3.
    EXPECT_EQ(mesh->indices, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5}));

    // One NaN coordinate refuses the whole file, although the record before it is good.
    const test::StlTriangle broken{{0, 0, 1}, {0, NAN, 0}, {1, 0, 0}, {0, 1, 0}};
    const auto refused = ScanMeshLoader::readSTL(binarySTL({stored, broken}));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, Kind::nonFiniteCoordinate);
}

TEST(StlReader, TextVertexLines)
{
    struct Case {
        const char* name;
        const char* text;
        std::size_t triangles; // 0: expect the "no complete set" error
    };
    // Vertex lines alone are gathered in threes; no facet or loop lines are needed. A line whose
    // coordinates don't parse is skipped as a whole, so "1,5" among four lines still leaves three
    // good ones, but among three it leaves two and no triangle.
    const Case cases[] = {
        {"upper-case keyword", "SOLID x\n  VERTEX 0 0 0\n VERTEX 1 0 0\nVERTEX 0 1 0\nENDSOLID\n", 1},
        {"CR and U+2028 line ends, tabs", "vertex\t0 0 0\rvertex 1 0 0\xE2\x80\xA8vertex 0 1 0\r\n", 1},
        {"extra tokens ignored", "vertex 0 0 0 9\nvertex 1 0 0 x\nvertex 0 1 0\n", 1},
        {"decimal comma line ignored", "vertex 0 0 0\nvertex 1,5 0 0\nvertex 1 0 0\nvertex 0 1 0\n", 1},
        {"decimal comma breaks the set", "vertex 0 0 0\nvertex 1,5 0 0\nvertex 0 1 0\n", 0},
        {"two vertices", "vertex 0 0 0\nvertex 1 0 0\n", 0},
    };
    for (const Case& c : cases) {
        const auto mesh = ScanMeshLoader::readASCIISTL(bytesOf(c.text));
        if (c.triangles == 0) {
            ASSERT_FALSE(mesh) << c.name;
            EXPECT_EQ(mesh.error(), ScanMeshError::malformed("не найден полный набор facet/vertex")) << c.name;
        } else {
            ASSERT_TRUE(mesh) << c.name << ": " << mesh.error().message();
            EXPECT_EQ(mesh->triangleCount(), c.triangles) << c.name;
        }
    }
    // The byte 0xFF never occurs in UTF-8, so decoding fails before any line is looked at, and the
    // error differs from that of a missing set.
    const auto notText = ScanMeshLoader::readASCIISTL(test::Bytes{0xFF, 0xFE, 0x00});
    ASSERT_FALSE(notText);
    EXPECT_EQ(notText.error(), ScanMeshError::malformed("текст STL не читается"));
}

TEST(StlReader, TextSoupGetsFaceNormalsWhateverTheNumberLocale)
{
    const test::DecimalCommaLocale russian;
    if (!russian.active())
        GTEST_SKIP() << "no Russian locale could be made here";
    // A parser that follows the locale would stop at the dot and read 1.5 as 1. The text gives no
    // normals, so they come from the winding: for the second triangle cross((0,0,1.5), (1.5,0,0))
    // = (0,2.25,0), which is +y.
    const auto mesh = ScanMeshLoader::readASCIISTL(bytesOf("vertex 0 0 0\nvertex 1.5 0 0\nvertex 0 1.5 0\n"
                                                           "vertex 0 0 0\nvertex 0 0 1.5\nvertex 1.5 0 0\n"));
    ASSERT_TRUE(mesh) << mesh.error().message();
    EXPECT_EQ(mesh->vertices[1].x, 1.5f);
    EXPECT_EQ(mesh->indices.size(), 6u);
    EXPECT_EQ(mesh->normals[0], (Float3{0, 0, 1}));
    EXPECT_EQ(mesh->normals[4], (Float3{0, 1, 0}));
}

TEST(StlWriter, WritesTransformedTrianglesWithTheirOwnNormals)
{
    // The second triangle, 3-3-0, repeats an index; build accepts it, so the writer has to cope
    // with it.
    const auto mesh = ScanMesh::build({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}}, {}, std::nullopt, std::nullopt,
                                      {0, 1, 2, 3, 3, 0});
    ASSERT_TRUE(mesh);
    Float4x4 mirrorAndHalve;
    mirrorAndHalve.columns[0].x = -1; // mirror x
    // The point (1,0,0) becomes (-1,0,0) with w = 2, and the division by w gives (-0.5,0,0).
    mirrorAndHalve.columns[3].w = 2;  // w = 2 halves everything
    const auto bytes = binarySTLBytes(*mesh, mirrorAndHalve);
    // An 80-byte header and a 4-byte count, then 50 bytes for each triangle. The degenerate one is
    // written too, which keeps the count and the size in step.
    ASSERT_EQ(bytes.size(), 84u + 100u);
    EXPECT_TRUE(std::all_of(bytes.begin(), bytes.begin() + 80, [](std::uint8_t b) { return b == 0; }));
    const auto back = ScanMeshLoader::readBinarySTL(bytes, 2);
    ASSERT_TRUE(back); // the degenerate second triangle is dropped on reading
    ASSERT_EQ(back->triangleCount(), 1u);
    EXPECT_EQ(back->vertices[1], (Float3{-0.5f, 0, 0}));
    // Mirrored, the written normal still follows the written winding: cross((-.5,0,0),(0,.5,0)) = -z.
    EXPECT_EQ(back->normals[0], (Float3{0, 0, -1}));
    // The degenerate triangle was written with the up normal.
    float n[3];
    // Skips the header, the count and the first record to reach the second record's normal, three
    // floats. Offset 134 is no multiple of 4, hence memcpy rather than a float pointer.
    std::memcpy(n, bytes.data() + 84 + 50, 12);
    EXPECT_EQ(n[2], 1.0f);
}

TEST(StlWriter, ReplacesTheFileWholeAndIsReadByIndependentTools)
{
    quor::test::TempDir dir;
    // The old content is longer than the 284 bytes to be written, so a tail left behind would show
    // in the file size.
    const auto target = dir.write("out.stl", std::string(5000, 'x'));
    ASSERT_TRUE(exportBinarySTL(test::tetrahedron(), target, Float4x4::identity()));
    EXPECT_EQ(std::filesystem::file_size(target), 84u + 4 * 50u);
    const auto back = ScanMeshLoader::load(target);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->triangleCount(), 4u);

    // admesh checks the file's own normals against the windings: none may need fixing.
    std::string output;
    ASSERT_EQ(test::run("admesh '" + target.string() + "'", &output), 0) << output;
    // The tools pad their columns with runs of blanks, while the patterns below have single ones.
    output = test::collapseBlanks(output);
    EXPECT_NE(output.find("File type : Binary STL file"), std::string::npos) << output;
    EXPECT_NE(output.find("Number of facets : 4 4"), std::string::npos) << output;
    EXPECT_NE(output.find("Normals fixed : 0"), std::string::npos) << output;
    EXPECT_NE(output.find("Facets reversed : 0"), std::string::npos) << output;
    // A corner tetrahedron with legs of 10 has the volume 1000 / 6 = 166.67. The pattern stops
    // before the digit that rounding could change.
    EXPECT_NE(output.find("Volume : 166.66"), std::string::npos) << output;
    ASSERT_EQ(test::run("assimp info '" + target.string() + "'", &output), 0) << output;
    output = test::collapseBlanks(output);
    EXPECT_NE(output.find("Faces: 4"), std::string::npos) << output;
    EXPECT_NE(output.find("Maximum point (10.000000 10.000000 10.000000)"), std::string::npos) << output;
}

TEST(StlWriter, ReportsAFolderThatCannotBeWritten)
{
    // Folders can't be created under /proc, not even by root, so the export fails whichever user
    // runs the test.
    const auto result = exportBinarySTL(test::tetrahedron(), "/proc/no-such-folder/out.stl", Float4x4::identity());
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().find("out.stl"), std::string::npos);
}

} // namespace
} // namespace quor::scans
