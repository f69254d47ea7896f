// SPDX-License-Identifier: LicenseRef-Quor
#include "scans/ScanMeasurementEngine.h"
#include "scans/ScanTriangleIndex.h"

#include "MeshFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <initializer_list>
#include <limits>
#include <vector>

namespace quor::scans {
namespace {

using test::plate;
using test::translation;

/// The queries that run on the wide tree, once with the processor's eight-lane instructions
/// (where it has them) and once four lanes at a time: both must give the same values.
class ScanTriangleIndexLanes : public testing::TestWithParam<bool> {
protected:
    void SetUp() override { ScanWideTree::allowWideInstructions(GetParam()); }
    void TearDown() override { ScanWideTree::allowWideInstructions(true); }
};

INSTANTIATE_TEST_SUITE_P(Widths, ScanTriangleIndexLanes, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& width) { return width.param ? "Wide" : "FourLanes"; });

/// A closed, bumpy ball of `rings` x `segments` quads around (0, 0, 0), radius about 10.
ScanMesh ball(int rings, int segments)
{
    std::vector<Float3> vertices;
    std::vector<std::uint32_t> indices;
    for (int r = 0; r <= rings; ++r) {
        const float polar = static_cast<float>(r) / static_cast<float>(rings) * 3.14159265f;
        for (int s = 0; s < segments; ++s) {
            const float around = static_cast<float>(s) / static_cast<float>(segments) * 6.2831853f;
            const float radius = 10.0f + std::sin(3.0f * around) * std::sin(2.0f * polar);
            vertices.push_back({radius * std::sin(polar) * std::cos(around), radius * std::sin(polar) * std::sin(around),
                                radius * std::cos(polar)});
        }
    }
    const auto at = [segments](int r, int s) { return static_cast<std::uint32_t>(r * segments + (s % segments)); };
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s)
            indices.insert(indices.end(), {at(r, s), at(r + 1, s), at(r + 1, s + 1), at(r, s), at(r + 1, s + 1), at(r, s + 1)});
    ScanMesh mesh;
    mesh.vertices = std::move(vertices);
    mesh.indices = std::move(indices);
    mesh.bounds = ScanMesh::boundsOf(mesh.vertices);
    return mesh;
}

TEST(ScanTriangleIndex, ClosestPointsAndDistancesWithinTheRadius)
{
    const ScanTriangleIndex index(plate(4, 5.0f), translation(0, 0, 10));
    struct Case {
        Float3 p;
        float radius;
        std::optional<Float3> closest;
    };
    const Case cases[] = {
        {{7, 7, 12}, 3, Float3{7, 7, 10}},   // above the inside: its foot
        {{21, 10, 10}, 3, Float3{20, 10, 10}}, // beside the plate: on the edge
        {{23, 23, 10}, 5, Float3{20, 20, 10}}, // beyond a corner: the corner
        {{7, 7, 13}, 3, Float3{7, 7, 10}},   // exactly at the radius: found
        {{7, 7, 14}, 3, std::nullopt},       // beyond the radius
        {{7, 7, 10}, 0, std::nullopt},       // no radius finds nothing
        {{7, 7, 10}, -1, std::nullopt},
        {{7, 7, 1e30f}, 1e20f, std::nullopt}, // squares overflow: still nothing beyond the radius
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p.x << "," << c.p.y << "," << c.p.z << " within " << c.radius);
        const auto got = index.closestPoint(c.p, c.radius);
        ASSERT_EQ(got.has_value(), c.closest.has_value());
        if (!got) {
            EXPECT_EQ(index.distance(c.p, c.radius), nextFloatAbove(c.radius));
        } else {
            EXPECT_NEAR((*got - *c.closest).length(), 0.0f, 1e-5f);
            EXPECT_NEAR(index.distance(c.p, c.radius), (*c.closest - c.p).length(), 1e-5f);
        }
    }
}

TEST_P(ScanTriangleIndexLanes, AgreesWithASearchOfEveryTriangle)
{
    const ScanMesh mesh = ball(40, 60);
    const Float4x4 placement = translation(3, -2, 5);
    const ScanTriangleIndex index(mesh, placement);
    LoadedScanModel model;
    model.mesh = std::make_shared<const ScanMesh>(mesh);
    model.transform = placement;
    const std::atomic<bool> running{false};
    int within = 0;
    for (int i = 0; i < 300; ++i) {
        // Points inside, on and outside the ball.
        const float t = static_cast<float>(i);
        const Float3 p = Float3{std::sin(t * 1.7f), std::cos(t * 0.9f), std::sin(t * 2.3f + 1.0f)}
                * (4.0f + static_cast<float>(i % 9) * 1.2f)
            + Float3{3, -2, 5};
        const auto brute = ScanMeasurementEngine::closestSurfacePoint(model, p, running);
        ASSERT_TRUE(brute);
        const float radius = 3.0f;
        const float d = index.distance(p, radius);
        if (brute->distance <= radius - 1e-4f) {
            ++within;
            EXPECT_NEAR(d, brute->distance, 1e-4f) << i;
            const auto q = index.closestPoint(p, radius);
            ASSERT_TRUE(q);
            EXPECT_NEAR((*q - p).length(), brute->distance, 1e-4f);
        } else if (brute->distance > radius + 1e-4f) {
            EXPECT_EQ(d, nextFloatAbove(radius)) << i;
        }
    }
    EXPECT_GT(within, 50); // the table reaches both sides of the radius
}

TEST(ScanTriangleIndex, DropsUnusableTrianglesAndAnswersNothingWithoutNodes)
{
    // Degenerate, out of range, and two trailing indices: no triangle is left.
    ScanMesh mesh;
    mesh.vertices = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}};
    mesh.indices = {0, 1, 2, 0, 1, 9, 0, 1};
    mesh.bounds = ScanMesh::boundsOf(mesh.vertices);
    const ScanTriangleIndex empty(mesh, {});
    EXPECT_TRUE(empty.triangles().empty());
    EXPECT_TRUE(empty.nodes().empty());
    EXPECT_FALSE(empty.closestPoint({0, 0, 0}, 5));
    EXPECT_EQ(empty.distance({0, 0, 0}, 5), nextFloatAbove(5));
    EXPECT_FALSE(empty.depthAlong({0, 0, -1}, {0, 0, 1}));
    EXPECT_EQ(empty.signedDistance({0, 0, -1}, Float3{0, 0, 1}, 5), nextFloatAbove(5));

    // A cross product of squared length exactly 1e-12 is dropped, one just above it kept.
    float side = 1e-6f;
    while (side * side < 1e-12f)
        side = std::nextafter(side, 1.0f);
    while (side * side > 1e-12f)
        side = std::nextafter(side, 0.0f);
    ASSERT_EQ(side * side, 1e-12f);
    const float bigger = std::nextafter(side, 1.0f);
    ASSERT_GT(bigger * bigger, 1e-12f);
    ScanMesh thin;
    thin.vertices = {{0, 0, 0}, {1, 0, 0}, {0, side, 0}, {0, bigger, 0}};
    thin.indices = {0, 1, 2, 0, 1, 3};
    thin.bounds = ScanMesh::boundsOf(thin.vertices);
    EXPECT_EQ(ScanTriangleIndex(thin, {}).triangles().size(), 1u);
}

TEST(ScanTriangleIndex, NextFloatAboveIsTheSuccessor)
{
    EXPECT_EQ(nextFloatAbove(0.0f), std::numeric_limits<float>::denorm_min());
    EXPECT_EQ(nextFloatAbove(-0.0f), std::numeric_limits<float>::denorm_min());
    EXPECT_EQ(nextFloatAbove(3.0f), std::nextafter(3.0f, 4.0f));
    EXPECT_EQ(nextFloatAbove(-3.0f), std::nextafter(-3.0f, 0.0f));
    EXPECT_EQ(nextFloatAbove(std::numeric_limits<float>::infinity()), std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isnan(nextFloatAbove(std::numeric_limits<float>::quiet_NaN())));
    EXPECT_EQ(nextFloatAbove(-std::numeric_limits<float>::infinity()), -std::numeric_limits<float>::max());
}

TEST(ScanTriangleIndex, TwelveTrianglesMakeOneLeafAndThirteenTwoLeavesOfSixAndSeven)
{
    auto strip = [](int triangles) {
        ScanMesh mesh;
        for (int i = 0; i <= triangles; ++i) {
            mesh.vertices.push_back({static_cast<float>(i), 0, 0});
            mesh.vertices.push_back({static_cast<float>(i), 1, 0});
        }
        for (int t = 0; t < triangles; ++t) {
            const auto base = static_cast<std::uint32_t>(t / 2 * 2);
            if (t % 2 == 0)
                mesh.indices.insert(mesh.indices.end(), {base, base + 2, base + 3});
            else
                mesh.indices.insert(mesh.indices.end(), {base, base + 3, base + 1});
        }
        mesh.bounds = ScanMesh::boundsOf(mesh.vertices);
        return mesh;
    };
    const ScanTriangleIndex twelve(strip(12), {});
    ASSERT_EQ(twelve.nodes().size(), 1u);
    EXPECT_EQ(twelve.nodes()[0].count, 12);
    EXPECT_EQ(twelve.nodes()[0].left, -1);

    const ScanTriangleIndex thirteen(strip(13), {});
    ASSERT_EQ(thirteen.nodes().size(), 3u);
    const auto& root = thirteen.nodes()[0];
    EXPECT_EQ(root.count, 0);
    ASSERT_EQ(root.left, 1);
    ASSERT_EQ(root.right, 2);
    const auto& left = thirteen.nodes()[1];
    const auto& right = thirteen.nodes()[2];
    EXPECT_EQ(left.start, 0);
    EXPECT_EQ(left.count, 6);
    EXPECT_EQ(right.start, 6);
    EXPECT_EQ(right.count, 7);
    // The left half holds the six triangles with the smallest centroids along x.
    for (std::int64_t i = 0; i < 6; ++i)
        EXPECT_LT(thirteen.triangles()[static_cast<std::size_t>(thirteen.order()[static_cast<std::size_t>(i)])].centroid.x,
                  thirteen.triangles()[static_cast<std::size_t>(thirteen.order()[6])].centroid.x + 1e-6f);
}

TEST_P(ScanTriangleIndexLanes, DepthAlongADirectionReportsOverlapOnly)
{
    const ScanTriangleIndex index(plate(10, 1.0f), {});
    const Float3 up{0, 0, 1};
    struct Case {
        Float3 p;
        std::optional<float> depth;
        float signedValue;
    };
    const float nothing = nextFloatAbove(0.15f);
    const Case cases[] = {
        {{5.5f, 5.2f, -0.3f}, 0.3f, -0.3f},    // below the plate: the plate lies 0.3 beyond along +z
        {{5.5f, 5.2f, 0.0f}, std::nullopt, 0.0f}, // on the surface: no depth, distance 0
        {{5.5f, 5.2f, 0.1f}, std::nullopt, 0.1f}, // above: the root box reaches nothing beyond
        {{5.5f, 5.2f, 2.0f}, std::nullopt, nothing},
        {{20.0f, 5.0f, -0.3f}, std::nullopt, nothing}, // beside the plate: the ray misses it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p.x << "," << c.p.y << "," << c.p.z);
        const auto depth = index.depthAlong(c.p, up);
        ASSERT_EQ(depth.has_value(), c.depth.has_value());
        if (depth) {
            EXPECT_NEAR(*depth, *c.depth, 1e-4f);
        }
        EXPECT_NEAR(index.signedDistance(c.p, up, 0.15f), c.signedValue, 1e-4f);
    }
    // Without a direction the signed distance is the plain distance.
    EXPECT_NEAR(index.signedDistance({5.5f, 5.2f, -0.1f}, std::nullopt, 0.15f), 0.1f, 1e-5f);
    // A direction that is not a number gives no depth.
    EXPECT_FALSE(index.depthAlong({5, 5, -1}, {std::nanf(""), 0, 1}));
}

/// The depth along d beyond p by a cast over every triangle of the index (the outermost
/// crossing of the ray from beyond the root box back towards p), as the index defines it.
std::optional<float> bruteDepthAlong(const ScanTriangleIndex& index, Float3 p, Float3 d)
{
    const auto& root = index.nodes().front();
    const Float3 centre = (root.minimum + root.maximum) * 0.5f, half = (root.maximum - root.minimum) * 0.5f;
    const float reach = d.dot(centre - p) + std::abs(d.x) * half.x + std::abs(d.y) * half.y + std::abs(d.z) * half.z;
    if (!(reach > 1e-4f))
        return std::nullopt;
    const float tMax = reach + 1e-4f;
    const Float3 o = p + d * tMax, r = -d;
    float closest = tMax;
    for (const auto& t : index.triangles()) {
        const Float3 e1 = t.b - t.a, e2 = t.c - t.a, pv = r.cross(e2);
        const float det = e1.dot(pv);
        if (std::abs(det) <= 1e-8f)
            continue;
        const Float3 tv = o - t.a, qv = tv.cross(e1);
        const float u = tv.dot(pv) / det, v = r.dot(qv) / det, hit = e2.dot(qv) / det;
        if (u >= -1e-5f && u <= 1.00001f && v >= -1e-5f && u + v <= 1.00001f && hit >= 0.0f && hit < closest)
            closest = hit;
    }
    if (tMax - closest > 1e-4f)
        return tMax - closest;
    return std::nullopt;
}

TEST_P(ScanTriangleIndexLanes, DepthAlongIsTheOutermostCrossingOfAllTriangles)
{
    // Points in, on and around a bumpy ball, along the axes (two or one slab parallel to the
    // ray) and oblique directions: the traversal must not pass over a crossing.
    const ScanMesh mesh = ball(40, 60);
    const ScanTriangleIndex index(mesh, translation(3, -2, 5));
    const Float3 directions[] = {{0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {0, -1, 0},
                                 Float3{1, 1, 0}.normalized(), Float3{0.3f, -0.5f, 0.8f}.normalized()};
    int deep = 0, none = 0;
    for (int i = 0; i < 400; ++i) {
        const float t = static_cast<float>(i);
        const Float3 p = Float3{std::sin(t * 1.7f), std::cos(t * 0.9f), std::sin(t * 2.3f + 1.0f)}
                * (3.0f + static_cast<float>(i % 11) * 0.8f)
            + Float3{3, -2, 5};
        const Float3 d = directions[static_cast<std::size_t>(i) % std::size(directions)];
        const auto expected = bruteDepthAlong(index, p, d);
        const auto got = index.depthAlong(p, d);
        ASSERT_EQ(got.has_value(), expected.has_value()) << i;
        if (got) {
            EXPECT_EQ(*got, *expected) << i;
            ++deep;
        } else {
            ++none;
        }
    }
    EXPECT_GT(deep, 100);
    EXPECT_GT(none, 50);
}

/// A grid plate (rays along its edges and through its corners), two walls parallel to the
/// rays, a sliver barely above the kept area, a degenerate triple the index drops, and one
/// large square whose edges the crossing test's tolerance reaches a millimetre fraction beyond.
ScanMesh grazingScene()
{
    ScanMesh mesh = plate(8, 1.0f);
    const auto add = [&mesh](std::initializer_list<Float3> corners) {
        for (const Float3& c : corners) {
            mesh.indices.push_back(static_cast<std::uint32_t>(mesh.vertices.size()));
            mesh.vertices.push_back(c);
        }
    };
    add({{3.5f, 0, -1}, {3.5f, 8, -1}, {3.5f, 0, 1}});   // the plane x = 3.5
    add({{0, 4, -1}, {0, 4, 1}, {8, 4, 1}});             // the plane y = 4
    add({{0, 0, 0.5f}, {8, 0, 0.5f}, {0, 2e-7f, 0.5f}}); // a sliver along y = 0
    add({{1, 1, 2}, {2, 2, 2}, {3, 3, 2}});              // collinear: dropped
    add({{0, 0, -2}, {100, 0, -2}, {100, 100, -2}});
    add({{0, 0, -2}, {100, 100, -2}, {0, 100, -2}});
    mesh.bounds = ScanMesh::boundsOf(mesh.vertices);
    return mesh;
}

TEST_P(ScanTriangleIndexLanes, DepthAlongGrazingRaysIsTheOutermostCrossingOfAllTriangles)
{
    const ScanTriangleIndex index(grazingScene(), {});
    const Float3 directions[] = {{0, 0, 1}, {0, 0, -1}, Float3{1, 1, 1}.normalized(), Float3{0, 1, 1}.normalized(),
                                 Float3{1, 0, 1e-9f}.normalized()};
    std::vector<Float3> points;
    // Through the plate's corners, along its edges (and its diagonals at the half steps), and
    // in the walls' planes.
    for (int i = -1; i <= 17; ++i)
        for (int j = -1; j <= 17; ++j)
            points.push_back({static_cast<float>(i) * 0.5f, static_cast<float>(j) * 0.5f, -5.0f});
    // Beside the sliver, and just outside the large square's edges within the tolerance.
    for (const float y : {0.0f, 1e-7f, 2e-7f, -1e-7f})
        points.push_back({2.0f, y, -5.0f});
    for (const float off : {1e-4f, 3e-4f, 5e-4f, 2e-3f}) {
        points.push_back({-off, 50.0f, -5.0f});
        points.push_back({100.0f + off, 50.0f, -5.0f});
        points.push_back({50.0f, -off, -5.0f});
    }
    int deep = 0;
    for (const Float3& d : directions)
        for (const Float3& p : points) {
            SCOPED_TRACE(testing::Message() << p.x << "," << p.y << "," << p.z << " along " << d.x << "," << d.y << "," << d.z);
            // From below or above the scene, depending on the direction.
            const Float3 from = d.z < 0 ? Float3{p.x, p.y, 5.0f} : p;
            const auto expected = bruteDepthAlong(index, from, d);
            const auto got = index.depthAlong(from, d);
            ASSERT_EQ(got.has_value(), expected.has_value());
            if (got) {
                EXPECT_EQ(*got, *expected);
                ++deep;
            }
            const float signedValue = index.signedDistance(from, d, 0.15f);
            EXPECT_EQ(signedValue, expected ? -*expected : index.distance(from, 0.15f));
        }
    EXPECT_GT(deep, 1000);
}

TEST_P(ScanTriangleIndexLanes, DistanceIsTheLeastOverAllTrianglesAndMatchesTheClosestPoint)
{
    // Points at and around shared corners and edges (where several triangles are equally
    // near), on the walls and off the sliver: the distance is the exact least of every
    // triangle's, and the closest point (searched in its own order) lies at that distance.
    const ScanMesh mesh = grazingScene();
    const ScanTriangleIndex index(mesh, {});
    int found = 0;
    for (int i = -2; i <= 18; ++i)
        for (int j = -2; j <= 18; ++j)
            for (const float z : {-0.1f, 0.0f, 0.05f, 0.3f, 0.55f}) {
                const Float3 p{static_cast<float>(i) * 0.5f, static_cast<float>(j) * 0.5f, z};
                float least = std::numeric_limits<float>::max();
                for (const auto& t : index.triangles())
                    least = std::min(least, (ScanMeasurementEngine::closestPointOnTriangle(p, t.a, t.b, t.c) - p).lengthSquared());
                const float radius = 0.2f;
                const float d = index.distance(p, radius);
                const auto q = index.closestPoint(p, radius);
                SCOPED_TRACE(testing::Message() << p.x << "," << p.y << "," << p.z);
                if (std::sqrt(least) <= radius) {
                    ++found;
                    EXPECT_EQ(d, std::sqrt(least));
                    ASSERT_TRUE(q);
                    EXPECT_EQ((*q - p).length(), d);
                } else {
                    EXPECT_EQ(d, nextFloatAbove(radius));
                    EXPECT_FALSE(q);
                }
            }
    EXPECT_GT(found, 500);
}

/// The nearest crossing of a ray with any triangle of a placed mesh that `accept` takes
/// (given the point and whether the triangle faces the ray), by a walk over every triangle.
std::optional<float> bruteFirstHit(const ScanMesh& mesh, const Float4x4& placement, Float3 o, Float3 d,
                                   const std::function<bool(Float3, bool)>& accept)
{
    std::optional<float> best;
    for (std::size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
        const Float3 a = transformPoint(mesh.vertices[mesh.indices[i]], placement);
        const Float3 b = transformPoint(mesh.vertices[mesh.indices[i + 1]], placement);
        const Float3 c = transformPoint(mesh.vertices[mesh.indices[i + 2]], placement);
        const Float3 n = (b - a).cross(c - a);
        const float along = n.dot(d);
        if (std::abs(along) < 1e-12f)
            continue;
        const float t = n.dot(a - o) / along;
        const Float3 p = o + d * t;
        // Inside when p lies on the inner side of all three edges.
        const bool inside = (b - a).cross(p - a).dot(n) >= 0 && (c - b).cross(p - b).dot(n) >= 0
            && (a - c).cross(p - c).dot(n) >= 0;
        if (t > 0 && inside && (!best || t < *best) && accept(p, along < 0))
            best = t;
    }
    return best;
}

TEST(ScanTriangleIndex, FirstHitIsTheNearestCrossingTheTestTakes)
{
    const ScanMesh mesh = ball(30, 40);
    const Float4x4 placement = translation(3, -2, 5);
    const ScanTriangleIndex index(mesh, placement);
    using Accept = std::function<bool(Float3, bool)>;
    const std::pair<const char*, Accept> tests[] = {
        {"any", [](Float3, bool) { return true; }},
        {"facing", [](Float3, bool facing) { return facing; }},
        {"from behind", [](Float3, bool facing) { return !facing; }},
        {"above z = 5", [](Float3 p, bool) { return p.z >= 5.0f; }},
    };
    int hits = 0;
    for (int i = 0; i < 120; ++i) {
        const float t = static_cast<float>(i);
        const Float3 from = Float3{std::sin(t * 1.3f), std::cos(t * 0.7f), std::sin(t * 2.1f + 0.5f)} * 40.0f;
        const Float3 towards = Float3{std::sin(t), std::cos(t * 1.9f), 0.3f} * 4.0f + Float3{3, -2, 5};
        const Float3 d = (towards - from).normalized();
        for (const auto& [name, accept] : tests) {
            const auto expected = bruteFirstHit(mesh, placement, from, d, accept);
            const auto got = index.firstHit(from, d, [&accept](const ScanTriangleIndex::RayHit& h) {
                return accept(h.point, h.frontFacing);
            });
            ASSERT_EQ(got.has_value(), expected.has_value()) << name << " ray " << i;
            if (!got)
                continue;
            ++hits;
            EXPECT_NEAR(got->t, *expected, 1e-3f) << name << " ray " << i;
            EXPECT_NEAR((got->point - (from + d * got->t)).length(), 0.0f, 1e-3f);
        }
    }
    EXPECT_GT(hits, 300);
    // From the centre the ray leaves the ball once: refusing that crossing leaves nothing.
    const Float3 centre{3, -2, 5};
    const auto outwards = index.firstHit(centre, {1, 0, 0}, [](const auto&) { return true; });
    ASSERT_TRUE(outwards);
    EXPECT_FALSE(index.firstHit(centre, {1, 0, 0}, [&](const ScanTriangleIndex::RayHit& h) {
        return h.frontFacing != outwards->frontFacing;
    }));
    EXPECT_FALSE(ScanTriangleIndex().firstHit(centre, {1, 0, 0}, [](const auto&) { return true; }));
}

} // namespace
} // namespace quor::scans
