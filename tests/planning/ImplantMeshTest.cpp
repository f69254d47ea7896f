// SPDX-License-Identifier: LicenseRef-Quor
#include "planning/ImplantMesh.h"
#include "planning/MiniscrewProfile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace quor::planning {
namespace {

// Builds the collar, threaded body, miniscrew and gizmo axis meshes at fixed sizes and compares
// counts, positions and normals with values worked out by hand. Vertices are addressed by number,
// so the tests pin the order in which the builders emit them as well as the shape. A failed ASSERT
// leaves just the function it stands in, so after expectWellFormed the collar, body and gizmo
// tests assert the vertex count themselves before they index.
template <typename Vertex>
void expectWellFormed(const IndexedMesh<Vertex>& mesh)
{
    // An empty mesh would slip through the checks below, since 0 % 3 is 0 and the loop has nothing
    // to visit.
    ASSERT_FALSE(mesh.indices.empty());
    EXPECT_EQ(mesh.indices.size() % 3, 0u);
    for (std::uint32_t i : mesh.indices)
        ASSERT_LT(i, mesh.vertices.size());
}

// The implant axis runs along y in mesh space, so the distance from it is taken in x and z.
double radiusOf(const ImplantVertex& v)
{
    return std::hypot(v.position.x, v.position.z);
}

TEST(ImplantMeshTest, CollarLayout)
{
    const auto collar = ImplantMesh::collar(3, 5, 2);
    expectWellFormed(collar);
    ASSERT_EQ(collar.vertices.size(), 145u);
    // The counts add up as 72 side vertices, 36 + 6 around the rim, 24 for six flat socket walls
    // and 7 for the floor (145), and as 216 + 126 + 36 + 18 indices (396).
    EXPECT_EQ(collar.indices.size(), 396u);
    for (std::size_t i = 0; i < 72; ++i) {
        EXPECT_NEAR(radiusOf(collar.vertices[i]), 2.0, 1e-6);
        EXPECT_EQ(collar.vertices[i].position.y, i < 36 ? 3.0f : 5.0f);
    }
    EXPECT_NEAR(radiusOf(collar.vertices[108]), 1.1, 1e-6); // hexagon at 0.55 r
    // The last socket wall (300...360 degrees) faces the axis at 330 degrees.
    const double mid = 330.0 * std::numbers::pi / 180.0;
    for (std::size_t i = 134; i < 138; ++i) {
        EXPECT_NEAR(collar.vertices[i].normalAndLight.x, -std::cos(mid), 1e-6);
        EXPECT_NEAR(collar.vertices[i].normalAndLight.z, -std::sin(mid), 1e-6);
    }
    EXPECT_EQ(collar.vertices[138].position, (core::Float3{0, 3.8f, 0})); // socket floor 1.2 deep
    EXPECT_EQ(collar.vertices[144].normalAndLight, (core::Float4{0, 1, 0, 1}));
}

TEST(ImplantMeshTest, ThreadedBodyRingsThreadAndApex)
{
    const auto body = ImplantMesh::threadedBody(3, -3, -5, 2); // length 10, diameter 4
    expectWellFormed(body);
    ASSERT_EQ(body.vertices.size(), 101u * 36 + 1);
    EXPECT_EQ(body.indices.size(), 100u * 36 * 6 + 36 * 3);
    EXPECT_EQ(body.vertices[0].position.y, 3.0f);
    // Rings step down by 0.08 mm, so ring 1 lies at 2.92. At that step ring 100 would fall on the
    // apex point at -5; it is expected at -4.96, which leaves some height for the closing fan.
    EXPECT_NEAR(body.vertices[36].position.y, 2.92f, 1e-6f);
    EXPECT_NEAR(body.vertices[100 * 36].position.y, -4.96f, 1e-6f);
    EXPECT_EQ(body.vertices.back().position, (core::Float3{0, -5, 0}));
    // Ring 74 lies at 3 - 74 * 0.08 = -2.92, the last one above the apex start at -3. Below that
    // the radius may drop under 2, so the bounds would not hold.
    for (std::size_t i = 0; i < 75 * 36; ++i) { // rings above the apex start
        EXPECT_GE(radiusOf(body.vertices[i]), 2.0 - 1e-6);
        EXPECT_LE(radiusOf(body.vertices[i]), 2.45 + 1e-6);
    }
    // At y = 3 the phase is (0.45 - 0.85 j / 36) mod 0.85: j = 19 sits on the crest,
    // j = 6 in the root.
    EXPECT_NEAR(radiusOf(body.vertices[19]), 2.45, 1e-6);
    EXPECT_NEAR(radiusOf(body.vertices[6]), 2.0, 1e-6);
    // A flute at the bottom ring cuts down to the 0.05 mm floor.
    EXPECT_NEAR(radiusOf(body.vertices[100 * 36]), 0.05, 1e-6);
    for (const ImplantVertex& v : body.vertices)
        EXPECT_NEAR(std::hypot(v.normalAndLight.x, v.normalAndLight.y, v.normalAndLight.z), 1.0, 1e-5);

    const auto shortBody = ImplantMesh::threadedBody(-1, 1, -1, 2); // collar reaches below the apex
    EXPECT_EQ(shortBody.vertices.size(), 37u);
    EXPECT_EQ(shortBody.indices.size(), 108u);
}

TEST(ImplantMeshTest, ThreadedBodyOfAnyLengthEndsWithBoundedRings)
{
    // At 1e20 the 2 mm offsets vanish in double precision and rings at their usual spacing would
    // be far too many, hence the limit. Infinity and NaN must give an empty mesh, which
    // expectWellFormed would reject, so it is skipped for them.
    const struct {
        double length;
        bool drawn;
    } cases[] = {{1e5, true}, {1e20, true}, {1e300, true}, {INFINITY, false}, {NAN, false}};
    for (const auto& c : cases) {
        const double h = c.length / 2;
        const auto body = ImplantMesh::threadedBody(h - 2, 2 - h, -h, 2);
        EXPECT_EQ(!body.vertices.empty(), c.drawn) << c.length;
        EXPECT_LE(body.vertices.size(), std::size_t(ImplantMesh::maxBodyRings) * 36 + 1) << c.length;
        if (c.drawn)
            expectWellFormed(body);
    }
}

TEST(ImplantMeshTest, MiniscrewHeadRecessAndShank)
{
    const auto parts = MiniscrewProfile::parts(1.6, 8);
    const auto screw = ImplantMesh::miniscrewBody(1.6, 8);
    expectWellFormed(screw.headAndNeck);
    expectWellFormed(screw.shank);
    EXPECT_EQ(screw.headAndNeck.vertices.size(), 3u * 36 * 2 + 2 * 72 * 2 + 72 * 11);
    EXPECT_EQ(screw.headAndNeck.indices.size(), 3u * 36 * 6 + 2 * 72 * 6 + 72 * 15);

    const double rho = parts[2].radius;
    const double floorY = parts[2].upper - 0.65 * (parts[2].upper - parts[2].lower);
    std::size_t floorVertices = 0;
    double reachX = 0;
    double reachZ = 0;
    for (const ImplantVertex& v : screw.headAndNeck.vertices) {
        if (v.normalAndLight.w == 0.23f) {
            ++floorVertices;
            EXPECT_NEAR(v.position.y, floorY, 1e-6);
        }
        // Picks the slot's edge on the head's top face: the height selects the top, and the margin
        // of 1e-4 leaves out the outer rim at rho. Equal reach in x and z shows that both arms of
        // the cross are equally long.
        if (std::abs(v.position.y - parts[2].upper) < 1e-6 && radiusOf(v) < rho - 1e-4) {
            reachX = std::max(reachX, static_cast<double>(std::abs(v.position.x)));
            reachZ = std::max(reachZ, static_cast<double>(std::abs(v.position.z)));
        }
    }
    EXPECT_EQ(floorVertices, 72u * 5);
    EXPECT_NEAR(reachX, 0.78 * rho, 1e-6);
    EXPECT_NEAR(reachZ, 0.78 * rho, 1e-6);

    const int rings = MiniscrewProfile::ringCount(parts[0].lower, parts[0].upper, parts[0].radius);
    ASSERT_EQ(rings, 267);
    EXPECT_EQ(screw.shank.vertices.size(), 1u + 36 * 267 + 1);
    EXPECT_EQ(screw.shank.indices.size(), 36u * 3 + 266 * 36 * 6 + 36 * 3);
    EXPECT_EQ(screw.shank.vertices.front().position, (core::Float3{0, -4, 0}));
    EXPECT_EQ(screw.shank.vertices[36 * 267].position.y, 4.0f); // the last ring exactly at the top
    // Vertex 0 and the last vertex are single points that close the ends and are left out: at
    // vertex 0, on the axis, the product is 0 whatever the normal.
    for (std::size_t i = 1; i <= 36u * 267; ++i) {
        const ImplantVertex& v = screw.shank.vertices[i];
        const double outward = v.normalAndLight.x * v.position.x + v.normalAndLight.z * v.position.z;
        EXPECT_GT(outward, 0.0) << i;
    }
}

TEST(ImplantMeshTest, GizmoCylinder)
{
    const auto axis = GizmoVertex::axisLineMesh();
    expectWellFormed(axis);
    ASSERT_EQ(axis.vertices.size(), 16u);
    ASSERT_EQ(axis.indices.size(), 48u);
    // No tolerance is given for the position below, so the angle is formed in float from this same
    // short constant; a more exact 2 pi could differ in the last bit.
    const float theta = 1.0f / 8.0f * 6.283185f;
    EXPECT_EQ(axis.vertices[3].position, (core::Float3{std::cos(theta), 1, std::sin(theta)}));
    EXPECT_EQ((std::vector<std::uint32_t>(axis.indices.end() - 6, axis.indices.end())),
              (std::vector<std::uint32_t>{14, 15, 0, 15, 1, 0}));
}

} // namespace
} // namespace quor::planning
