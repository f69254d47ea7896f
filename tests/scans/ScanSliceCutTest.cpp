// SPDX-License-Identifier: LicenseRef-Quor
#include "scans/ScanSliceCut.h"

#include "MeshFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quor::scans {
namespace {

/// A closed cube [0, 10]^3 of twelve triangles.
ScanMesh cube()
{
    std::vector<Float3> v{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0},
                          {0, 0, 10}, {10, 0, 10}, {10, 10, 10}, {0, 10, 10}};
    std::vector<std::uint32_t> f{0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                                 1, 2, 6, 1, 6, 5, 2, 3, 7, 2, 7, 6, 3, 0, 4, 3, 4, 7};
    return *ScanMesh::build(std::move(v), {}, std::nullopt, std::nullopt, std::move(f));
}

IOSContourModel model(ScanMesh mesh, Float4x4 transform = {})
{
    IOSContourModel m;
    m.mesh = std::make_shared<const ScanMesh>(std::move(mesh));
    m.transform = transform;
    return m;
}

Float4x4 sliceTranslation(float x, float y, float z)
{
    Float4x4 t;
    t.columns[3] = {x, y, z, 1};
    return t;
}

/// Total length of the cut and whether every end lies on the plane.
double lengthOnPlane(const std::vector<ContourSegment>& segments, const Double3& c, const Double3& n, bool& onPlane)
{
    double total = 0;
    onPlane = true;
    for (const auto& s : segments) {
        total += (s.end - s.start).length();
        for (const Float3 p : {s.start, s.end}) {
            const double d = n[0] * (p.x - c[0]) + n[1] * (p.y - c[1]) + n[2] * (p.z - c[2]);
            onPlane = onPlane && std::fabs(d) < 1e-4;
        }
    }
    return total;
}

TEST(ScanSliceCut, PlanesThroughAndBesideClosedMeshes)
{
    const double diag = std::sqrt(2.0) * 10.0;
    struct Case {
        const char* name;
        IOSContourModel model;
        Double3 center, normal;
        std::size_t segments;
        double length;
    };
    const Case cases[] = {
        // Each of the cube's four side faces is two triangles, each crossed once.
        {"cube mid z", model(cube()), {5, 5, 5}, {0, 0, 1}, 8, 40},
        {"cube mid x", model(cube()), {5, 0, 0}, {1, 0, 0}, 8, 40},
        // The placement moves the cube: z = 12 lies inside [5, 15].
        {"moved cube", model(cube(), sliceTranslation(0, 0, 5)), {0, 0, 12}, {0, 0, 1}, 8, 40},
        // x = y runs along the cube's corner edges and the face diagonals: each edge lying
        // in the plane comes once from each of its two triangles.
        {"cube diagonal", model(cube()), {5, 5, 5}, {1 / std::sqrt(2.0), -1 / std::sqrt(2.0), 0}, 8, 4 * diag + 40},
        {"cube missed", model(cube()), {0, 0, 11}, {0, 0, 1}, 0, 0},
        {"moved cube missed", model(cube(), sliceTranslation(0, 0, 20)), {5, 5, 5}, {0, 0, 1}, 0, 0},
        // z = 5 through the tetrahedron: a triangle with sides 5, 5, 5·√2.
        {"tetrahedron mid", model(test::tetrahedron()), {0, 0, 5}, {0, 0, 1}, 3, 10 + 5 * std::sqrt(2.0)},
        {"tetrahedron missed", model(test::tetrahedron()), {0, 0, -1}, {0, 0, 1}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto segments = cutScanModels({c.model}, c.center, c.normal);
        EXPECT_EQ(segments.size(), c.segments);
        bool onPlane = false;
        EXPECT_NEAR(lengthOnPlane(segments, c.center, c.normal, onPlane), c.length, 1e-3);
        EXPECT_TRUE(onPlane);
    }
}

TEST(ScanSliceCut, VerticesOnThePlane)
{
    // z = 10 touches the tetrahedron only at its apex (0, 0, 10): each of the three faces
    // meeting there collects one point, so nothing is drawn.
    EXPECT_TRUE(cutScanModels({model(test::tetrahedron())}, {0, 0, 10}, {0, 0, 1}).empty());

    // x = 0 passes through the apex and two more corners: the face x = 0 lies in the
    // plane and gives its first edge; the faces beside it give their edges on the plane.
    const auto inPlane = cutScanModels({model(test::tetrahedron())}, {0, 0, 0}, {1, 0, 0});
    ASSERT_FALSE(inPlane.empty());
    for (const auto& s : inPlane) {
        EXPECT_EQ(s.start.x, 0.0f);
        EXPECT_EQ(s.end.x, 0.0f);
    }
    // The face (0, 3, 2) lies in the plane: its segment runs from its first to its second vertex.
    const auto face = *ScanMesh::build({{0, 0, 0}, {0, 0, 10}, {0, 10, 0}}, {}, std::nullopt, std::nullopt, {0, 1, 2});
    const auto flat = cutScanModels({model(face)}, {0, 0, 0}, {1, 0, 0});
    ASSERT_EQ(flat.size(), 1u);
    EXPECT_EQ(flat[0], (ContourSegment{{0, 0, 0}, {0, 0, 10}}));

    // The plane z = 5 through the tetrahedron with a vertex placed exactly on it.
    const auto through = *ScanMesh::build({{0, 0, 0}, {10, 0, 10}, {0, 10, 5}}, {}, std::nullopt, std::nullopt, {0, 1, 2});
    const auto cut = cutScanModels({model(through)}, {0, 0, 5}, {0, 0, 1});
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_EQ(cut[0].start, (Float3{5, 0, 5}));
    EXPECT_EQ(cut[0].end, (Float3{0, 10, 5}));
}

TEST(ScanSliceCut, EmptyInputsAndCancellation)
{
    ScanMesh withoutFaces = cube();
    withoutFaces.indices.clear();
    const IOSContourModel empty = model(std::move(withoutFaces));
    EXPECT_TRUE(cutScanModels({}, {5, 5, 5}, {0, 0, 1}).empty());
    EXPECT_TRUE(cutScanModels({empty}, {5, 5, 5}, {0, 0, 1}).empty());
    // Two models: the cut holds both, in order.
    const auto both = cutScanModels({model(cube()), model(cube(), sliceTranslation(20, 0, 0))}, {0, 0, 5}, {0, 0, 1});
    ASSERT_EQ(both.size(), 16u);
    EXPECT_LT(both.front().start.x, 11.0f);
    EXPECT_GE(both.back().start.x, 20.0f);

    int asked = 0;
    const auto cancelled = cutScanModels({model(cube())}, {5, 5, 5}, {0, 0, 1}, [&] { return ++asked > 0; });
    EXPECT_TRUE(cancelled.empty());
    EXPECT_EQ(asked, 1);
}

TEST(ScanSliceCut, KeyFollowsRoundedPlaneAndPlacements)
{
    const std::vector<IOSContourModel> one{model(cube(), sliceTranslation(1.5f, -2.25f, 3))};
    const auto key = contourCutKey(one, {1.00001, -2, 3}, {0, 0, 1});
    ASSERT_TRUE(key);
    EXPECT_EQ(*key, "10000:-20000:30000:0:0:100000:1:10000:10000:10000:15000:-22500:30000");
    // Below the rounding step: the same key, so no new cut.
    EXPECT_EQ(contourCutKey(one, {1.000014, -2.000004, 3}, {0, 0.000004, 1}), key);
    // A move of the plane, a turn, another model or a moved model change it.
    EXPECT_NE(contourCutKey(one, {1.0002, -2, 3}, {0, 0, 1}), key);
    EXPECT_NE(contourCutKey(one, {1, -2, 3}, {0, 0.00002, 1}), key);
    EXPECT_NE(contourCutKey({one[0], one[0]}, {1, -2, 3}, {0, 0, 1}), key);
    EXPECT_NE(contourCutKey({model(cube(), sliceTranslation(1.5f, -2.25f, 3.1f))}, {1, -2, 3}, {0, 0, 1}), key);
    // Half steps round away from zero.
    EXPECT_EQ(contourCutKey({}, {0.00005, -0.00005, 0}, {0.000005, 0, 1}), "1:-1:0:1:0:100000:0:");

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(contourCutKey(one, {nan, 0, 0}, {0, 0, 1}));
    EXPECT_FALSE(contourCutKey(one, {0, 0, 0}, {0, inf, 1}));
    EXPECT_FALSE(contourCutKey(one, {1e300, 0, 0}, {0, 0, 1}));
    EXPECT_FALSE(contourCutKey({model(cube(), sliceTranslation(std::numeric_limits<float>::infinity(), 0, 0))}, {0, 0, 0},
                               {0, 0, 1}));
}

} // namespace
} // namespace quor::scans
