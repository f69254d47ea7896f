// SPDX-License-Identifier: LicenseRef-Quor
#include "scans/ScanMesh.h"
#include "scans/ScanMeshLoader.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quor::scans {
namespace {

using Kind = ScanMeshError::Kind;
// Pins down how a mesh is validated and completed, how points are transformed, what the errors say
// and how a file's reader is chosen. ScanMesh::build takes vertices, normals, optional colours,
// optional texture coordinates and indices, and returns either a mesh or an error. Faults in the
// geometry are refused, while unusable normals or colours are replaced or dropped and the mesh
// still builds. The loader test works on real files in a temporary directory.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Listed counter-clockwise as seen from +z, so indices 0, 1, 2 give the normal (0, 0, 1); 2 is the
// highest valid index.
std::vector<Float3> triangleVertices() { return {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}; }

TEST(ScanMeshBuild, RefusesWhatIsNotATriangleMeshInCheckOrder)
{
    struct Case {
        const char* name;
        std::vector<Float3> vertices;
        std::vector<std::uint32_t> indices;
        Kind expected;
    };
    // Counts are checked first, then index range, then coordinates. The first row would also fail
    // on its indices but reports empty, and the last has both an index 5 among three vertices and
    // an infinity. The NaN row shows that vertices used by no triangle are checked too.
    const Case cases[] = {
        {"no vertices", {}, {0, 1, 2}, Kind::empty},
        {"no indices", triangleVertices(), {}, Kind::empty},
        {"four indices", triangleVertices(), {0, 1, 2, 0}, Kind::empty},
        {"index equal to the vertex count", triangleVertices(), {0, 1, 3}, Kind::invalidIndices},
        {"NaN in an unreferenced vertex", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {kNaN, 0, 0}}, {0, 1, 2}, Kind::nonFiniteCoordinate},
        {"bad index before infinite coordinate", {{0, 0, 0}, {1, 0, 0}, {0, kInf, 0}}, {0, 1, 5}, Kind::invalidIndices},
    };
    for (const Case& c : cases) {
        const auto mesh = ScanMesh::build(c.vertices, {}, std::nullopt, std::nullopt, c.indices);
        // Must stop the test on failure, since the next line reads the error, which exists just
        // when the build was refused.
        ASSERT_FALSE(mesh) << c.name;
        EXPECT_EQ(mesh.error().kind, c.expected) << c.name;
    }
}

TEST(ScanMeshBuild, NormalsAreGivenNormalisedOrComputedFromTriangles)
{
    // A zero-area triangle: every normal is the fallback (0, 0, 1).
    const auto flat = ScanMesh::build({{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}, {}, std::nullopt, std::nullopt, {0, 1, 2});
    ASSERT_TRUE(flat);
    for (const Float3& n : flat->normals)
        EXPECT_EQ(n, (Float3{0, 0, 1}));

    // Given normals of the right count: scaled to unit length, a zero one becomes up.
    const auto given = ScanMesh::build(triangleVertices(), {{5, 0, 0}, {0, 0, 0}, {0, kNaN, 0}}, std::nullopt,
                                       std::nullopt, {0, 1, 2});
    ASSERT_TRUE(given);
    // (5, 0, 0) divided by its length 5.
    EXPECT_EQ(given->normals[0], (Float3{1, 0, 0}));
    EXPECT_EQ(given->normals[1], (Float3{0, 0, 1}));
    // A NaN normal cannot be normalised either, so it gets the same fallback, while the good
    // normal beside it is kept.
    EXPECT_EQ(given->normals[2], (Float3{0, 0, 1}));

    // One normal too few: all recomputed; the counter-clockwise triangle in z = 0 faces +z.
    const auto computed = ScanMesh::build(triangleVertices(), {{1, 0, 0}, {1, 0, 0}}, std::nullopt, std::nullopt, {0, 1, 2});
    ASSERT_TRUE(computed);
    // Both supplied normals pointed along +x, so +z at each vertex shows that none of them was
    // reused.
    for (const Float3& n : computed->normals)
        EXPECT_EQ(n, (Float3{0, 0, 1}));
}

TEST(ScanMeshBuild, DropsColoursAndTextureOfTheWrongCountAndKeepsBounds)
{
    // Three vertices with two colours and three texture coordinates: the colours go, the
    // coordinates stay.
    const auto mesh = ScanMesh::build({{-1, 2, 3}, {4, -5, 6}, {7, 8, -9}}, {}, std::vector<Float4>(2),
                                      std::vector<Float2>(3), {0, 1, 2});
    ASSERT_TRUE(mesh);
    EXPECT_FALSE(mesh->colors);
    ASSERT_TRUE(mesh->textureCoordinates);
    // Minimum and maximum are taken per axis, so a corner can mix vertices: -1, -5 and -9 come
    // from three different ones.
    EXPECT_EQ(mesh->bounds, (ScanMeshBounds{{-1, -5, -9}, {7, 8, 6}}));
}

TEST(ScanMeshNormals, SharedVerticesSmoothAndSoupsStayFlat)
{
    // Two triangles folded at a right angle along the shared edge 0-1.
    const std::vector<Float3> vertices{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // The second triangle runs 1, 0, 3, against the first along the shared edge, which keeps the
    // winding consistent; 0, 1, 3 would give (0, -1, 0). Both areas are 0.5, so the faces weigh
    // the same and the sum (0, 1, 1) normalises to about (0, 0.707, 0.707).
    const auto normals = areaWeightedVertexNormals(vertices, {0, 1, 2, 1, 0, 3});
    const float h = 1.0f / std::sqrt(2.0f);
    // Faces (0, 0, 1) and (0, 1, 0): the shared edge averages them, the tips keep their own.
    for (const std::size_t shared : {0u, 1u}) {
        EXPECT_NEAR(normals[shared].x, 0, 1e-6);
        EXPECT_NEAR(normals[shared].y, h, 1e-6);
        EXPECT_NEAR(normals[shared].z, h, 1e-6);
    }
    EXPECT_EQ(normals[2], (Float3{0, 0, 1}));
    EXPECT_EQ(normals[3], (Float3{0, 1, 0}));
}

TEST(TransformPoint, DividesByTheAbsoluteWWithAFloor)
{
    Float4x4 halve;
    // Dividing by |-2| turns (2, 4, 6) into (1, 2, 3); dividing by the signed w would mirror the
    // point through the origin.
    halve.columns[3].w = -2; // bottom row gives w = -2
    Float4x4 zeroW;
    zeroW.columns[3].w = 0;
    struct Case {
        Float4x4 m;
        Float3 expected;
    };
    // With w = 0 the expected 2e8 is 2 / 1e-8, so the divisor is held at 1e-8 and the result stays
    // finite.
    const Case cases[] = {{Float4x4::identity(), {2, 4, 6}}, {halve, {1, 2, 3}}, {zeroW, {2e8f, 4e8f, 6e8f}}};
    for (const Case& c : cases) {
        const Float3 p = transformPoint({2, 4, 6}, c.m);
        EXPECT_FLOAT_EQ(p.x, c.expected.x);
        EXPECT_FLOAT_EQ(p.y, c.expected.y);
        EXPECT_FLOAT_EQ(p.z, c.expected.z);
    }
}

TEST(ScanMeshError, MessagesAreTheUserSentences)
{
    EXPECT_EQ((ScanMeshError{Kind::unsupportedFormat, "gz", 0}).message(), "Формат .gz пока не поддерживается.");
    EXPECT_EQ((ScanMeshError{Kind::unsupportedFormat, "", 0}).message(), "Формат . пока не поддерживается.");
    // The count is printed as plain digits without grouping.
    EXPECT_EQ(ScanMeshError::tooLarge(12'000'001).message(),
              "Модель слишком велика для безопасного открытия (12000001 треугольников).");
    EXPECT_EQ(ScanMeshError::malformed("PLY обрезан").message(), "Повреждённая 3D-модель: PLY обрезан");
    EXPECT_EQ(ScanMeshError::unsupportedPLY("x").message(), "Этот вариант PLY пока не поддерживается: x");
    EXPECT_EQ(ScanMeshError::of(Kind::empty).message(), "3D-модель не содержит треугольников.");
    EXPECT_EQ(ScanMeshError::of(Kind::invalidIndices).message(), "3D-модель содержит неправильные индексы вершин.");
    EXPECT_EQ(ScanMeshError::of(Kind::nonFiniteCoordinate).message(), "3D-модель содержит повреждённые координаты.");
}

TEST(ScanMeshLoader, ChoosesTheReaderByTheLowerCasedExtension)
{
    quor::test::TempDir dir;
    const std::string solid = "solid t\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\n"
                              "endloop\nendfacet\nendsolid t\n";
    EXPECT_TRUE(ScanMeshLoader::load(dir.write("Upper.STL", solid)));
    // The content is the valid STL from above each time, so the name alone causes the refusal.
    // Just the part after the last dot counts: scan.stl.gz is "gz", and a name without a dot gives
    // an empty extension.
    const struct {
        const char* name;
        const char* extension;
    } refused[] = {{"scan.stl.gz", "gz"}, {"scan", ""}, {"scan.ctm.txt", "txt"}};
    for (const auto& r : refused) {
        const auto mesh = ScanMeshLoader::load(dir.write(r.name, solid));
        ASSERT_FALSE(mesh);
        EXPECT_EQ(mesh.error(), (ScanMeshError{Kind::unsupportedFormat, r.extension, 0}));
    }
    // The extension is a supported one, so the load gets past the choice of reader and fails on
    // the absent file, whose name must appear in the message.
    const auto missing = ScanMeshLoader::load(dir / "missing.ply");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, Kind::fileSystem);
    EXPECT_NE(missing.error().message().find("missing.ply"), std::string::npos);
}

} // namespace
} // namespace quor::scans
