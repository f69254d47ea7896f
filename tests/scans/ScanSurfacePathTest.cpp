// SPDX-License-Identifier: LicenseRef-Quor
#include "scans/ScanSurfacePath.h"
#include "scans/ScanTriangleIndex.h"

#include "MeshFixtures.h"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <cmath>
#include <map>
#include <queue>
#include <random>
#include <set>

namespace quor::scans {
namespace {

using test::modelOf;
using test::plate;
using test::translation;

const std::atomic<bool> kNeverCancelled{false};

/// A floor (z = 0, y from 0 to 10) and a wall (y = 10, z from 0 to 10), 10 mm wide in x,
/// in 1 mm cells; the wall has its own copies of the vertices along the fold.
ScanMesh fold()
{
    std::vector<Float3> vertices;
    std::vector<std::uint32_t> indices;
    auto grid = [&](auto place) {
        const auto base = static_cast<std::uint32_t>(vertices.size());
        for (int j = 0; j <= 10; ++j)
            for (int i = 0; i <= 10; ++i)
                vertices.push_back(place(static_cast<float>(i), static_cast<float>(j)));
        const auto at = [base](int i, int j) { return base + static_cast<std::uint32_t>(j * 11 + i); };
        for (int j = 0; j < 10; ++j)
            for (int i = 0; i < 10; ++i)
                indices.insert(indices.end(), {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j), at(i + 1, j + 1), at(i, j + 1)});
    };
    grid([](float x, float y) { return Float3{x, y, 0}; });
    grid([](float x, float z) { return Float3{x, 10, z}; });
    return *ScanMesh::build(std::move(vertices), {}, std::nullopt, std::nullopt, std::move(indices));
}

/// Every path point lies on the model's surface.
void expectOnSurface(const ScanMeasurementEngine::SurfacePath& path, const LoadedScanModel& model)
{
    const ScanTriangleIndex surface(*model.mesh, model.transform);
    for (const Float3& p : path.points)
        EXPECT_LT(surface.distance(p, 1.0f), 1e-4f) << p.x << "," << p.y << "," << p.z;
    float length = 0.0f;
    for (std::size_t i = 0; i + 1 < path.points.size(); ++i)
        length += (path.points[i + 1] - path.points[i]).length();
    EXPECT_NEAR(path.length, length, 1e-4f);
}

/// A tube of `along` x `around` vertices closed around, with a third sheet along its first
/// row of edges (each of those edges has three faces), and a plate that meets the tube only
/// through coinciding copies of vertices (welded into one surface).
ScanMesh tubeWithFinAndPlate()
{
    std::vector<Float3> vertices;
    std::vector<std::uint32_t> indices;
    constexpr int along = 14, around = 9;
    for (int i = 0; i < along; ++i)
        for (int j = 0; j < around; ++j) {
            const float a = 6.2831853f * static_cast<float>(j) / around;
            const float r = 3.0f + 0.4f * std::sin(static_cast<float>(i) * 0.9f);
            vertices.push_back({static_cast<float>(i), r * std::cos(a), r * std::sin(a)});
        }
    const auto at = [](int i, int j) { return static_cast<std::uint32_t>(i * around + (j % around)); };
    for (int i = 0; i + 1 < along; ++i)
        for (int j = 0; j < around; ++j)
            indices.insert(indices.end(), {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j), at(i + 1, j + 1), at(i, j + 1)});
    // The fin stands out from the line j = 0 (y = r, z = 0) along +y, sharing its vertices.
    const auto fin = static_cast<std::uint32_t>(vertices.size());
    for (int i = 0; i < along; ++i)
        vertices.push_back({static_cast<float>(i), vertices[at(i, 0)].y + 2.0f, 0.7f});
    for (int i = 0; i + 1 < along; ++i) {
        const auto u = static_cast<std::uint32_t>(i);
        indices.insert(indices.end(), {at(i, 0), at(i + 1, 0), fin + u + 1, at(i, 0), fin + u + 1, fin + u});
    }
    // The plate hangs from the tube's last ring at its lowest point, with copies of that ring's
    // vertices j = 6 and j = 7 as its first row.
    const auto plateBase = static_cast<std::uint32_t>(vertices.size());
    const Float3 p6 = vertices[at(along - 1, 6)], p7 = vertices[at(along - 1, 7)];
    for (int k = 0; k < 4; ++k)
        for (const Float3& p : {p6, p7})
            vertices.push_back({p.x + 1.5f * static_cast<float>(k), p.y, p.z - 0.3f * static_cast<float>(k * k)});
    for (std::uint32_t k = 0; k + 1 < 4; ++k) {
        const std::uint32_t a = plateBase + 2 * k;
        indices.insert(indices.end(), {a, a + 2, a + 3, a, a + 3, a + 1});
    }
    return *ScanMesh::build(std::move(vertices), {}, std::nullopt, std::nullopt, std::move(indices));
}

/// The shortest distance over the search graph from `from`, inside face `fromFace`, to `to`,
/// inside face `toFace`: nodes are the vertices (welded by equal positions), the edges'
/// midpoints and the two points, and any two nodes of one face are joined by a straight
/// step. Dijkstra in double over explicit adjacency lists.
double graphDistance(const ScanMesh& mesh, std::size_t fromFace, Float3 from, std::size_t toFace, Float3 to)
{
    std::map<std::array<float, 3>, int> weldOf;
    std::vector<int> welded;
    std::vector<Float3> positions;
    for (const Float3& v : mesh.vertices) {
        const auto [it, added] = weldOf.try_emplace({v.x, v.y, v.z}, static_cast<int>(positions.size()));
        if (added)
            positions.push_back(v);
        welded.push_back(it->second);
    }
    std::map<std::pair<int, int>, int> edgeNode;
    std::vector<std::set<int>> neighbours;
    const auto nodeOfEdge = [&](int a, int b) {
        const auto [it, added] = edgeNode.try_emplace({std::min(a, b), std::max(a, b)}, static_cast<int>(positions.size()));
        if (added)
            positions.push_back((positions[static_cast<std::size_t>(a)] + positions[static_cast<std::size_t>(b)]) * 0.5f);
        return it->second;
    };
    std::vector<std::vector<int>> faceNodes;
    for (std::size_t f = 0; f * 3 + 2 < mesh.indices.size(); ++f) {
        const int a = welded[mesh.indices[3 * f]], b = welded[mesh.indices[3 * f + 1]], c = welded[mesh.indices[3 * f + 2]];
        faceNodes.push_back({a, b, c, nodeOfEdge(a, b), nodeOfEdge(b, c), nodeOfEdge(a, c)});
    }
    const int start = static_cast<int>(positions.size()), end = start + 1;
    positions.push_back(from);
    positions.push_back(to);
    faceNodes[fromFace].push_back(start);
    faceNodes[toFace].push_back(end);
    neighbours.resize(positions.size());
    for (const auto& nodes : faceNodes)
        for (const int p : nodes)
            for (const int q : nodes)
                if (p != q)
                    neighbours[static_cast<std::size_t>(p)].insert(q);
    std::vector<double> best(positions.size(), std::numeric_limits<double>::infinity());
    using Open = std::pair<double, int>;
    std::priority_queue<Open, std::vector<Open>, std::greater<>> open;
    best[static_cast<std::size_t>(start)] = 0.0;
    open.push({0.0, start});
    while (!open.empty()) {
        const auto [d, p] = open.top();
        open.pop();
        if (d > best[static_cast<std::size_t>(p)])
            continue;
        for (const int q : neighbours[static_cast<std::size_t>(p)]) {
            const Float3 step = positions[static_cast<std::size_t>(q)] - positions[static_cast<std::size_t>(p)];
            const double next = d + std::sqrt(static_cast<double>(step.x) * step.x + static_cast<double>(step.y) * step.y +
                                              static_cast<double>(step.z) * step.z);
            if (next < best[static_cast<std::size_t>(q)]) {
                best[static_cast<std::size_t>(q)] = next;
                open.push({next, q});
            }
        }
    }
    return best[static_cast<std::size_t>(end)];
}

TEST(ScanSurfacePath, TheSearchFindsAShortestPathOverTheGraph)
{
    // Random pairs of points well inside random faces (so that each lies on its face alone,
    // or on it and its repeat): the length of the node path the search returns is the graph's
    // shortest distance, over borders, a seam of coinciding vertices, repeated faces and edges
    // of three faces alike.
    const auto bumpyPlate = [](int cells, float step) {
        ScanMesh mesh = plate(cells, step);
        for (auto& v : mesh.vertices)
            v.z = 0.8f * std::sin(v.x * 0.9f) * std::cos(v.y * 0.6f);
        return *ScanMesh::build(mesh.vertices, {}, std::nullopt, std::nullopt, mesh.indices);
    };
    const ScanMesh bumpy = bumpyPlate(12, 1.0f);
    // The same plate with a strip of its faces given twice, once turned over: each copy
    // shares its corners and edges with the face it repeats.
    std::vector<std::uint32_t> repeated = bumpy.indices;
    for (std::size_t f = 40; f < 64; ++f) {
        const std::uint32_t* corner = &bumpy.indices[3 * f];
        repeated.insert(repeated.end(), f % 2 == 0 ? std::initializer_list<std::uint32_t>{corner[0], corner[1], corner[2]}
                                                   : std::initializer_list<std::uint32_t>{corner[2], corner[1], corner[0]});
    }
    const ScanMesh twice = *ScanMesh::build(bumpy.vertices, {}, std::nullopt, std::nullopt, std::move(repeated));
    const ScanMesh tube = tubeWithFinAndPlate();
    // The tube's faces come first, then the fin's 26 (whose edges along the tube have three
    // faces each), then the plate's 6.
    const std::size_t tubeFaces = tube.indices.size() / 3 - 32;
    const struct {
        const char* name;
        ScanMesh mesh;
        std::size_t fromFirst, fromCount; ///< the faces the first point is taken in; 0: all
    } cases[] = {{"bumpy plate", bumpy, 0, 0},
                 // Over 5000 vertices: the graph is built in several runs of vertices.
                 {"bumpy plate over several runs", bumpyPlate(72, 0.25f), 0, 0},
                 {"plate with repeated faces", twice, 0, 0},
                 {"fold", fold(), 0, 0},
                 {"tube with fin and plate", tube, 0, 0},
                 {"from the fin to the tube", tube, tubeFaces, 26}};
    std::mt19937 random(55);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto model = modelOf(c.mesh, ScanModelRole::lower);
        const std::size_t faces = c.mesh.indices.size() / 3;
        const auto inside = [&](std::size_t f) {
            std::uniform_real_distribution<float> share(0.1f, 0.8f);
            const float u = share(random), v = share(random) * (1.0f - u);
            const auto corner = [&](int k) { return c.mesh.vertices[c.mesh.indices[3 * f + static_cast<std::size_t>(k)]]; };
            return corner(0) * (1.0f - u - v) + corner(1) * u + corner(2) * v;
        };
        for (int pair = 0; pair < 16; ++pair) {
            const std::size_t fa = c.fromCount == 0 ? random() % faces : c.fromFirst + random() % c.fromCount;
            const std::size_t fb = c.fromCount == 0 ? random() % faces : random() % tubeFaces;
            if (fa == fb)
                continue;
            const Float3 a = inside(fa), b = inside(fb);
            const auto points = surfaceGraphPath(model, a, b, kNeverCancelled);
            ASSERT_TRUE(points) << pair;
            EXPECT_LT((points->front() - a).length(), 1e-5f);
            EXPECT_LT((points->back() - b).length(), 1e-5f);
            double length = 0.0;
            for (std::size_t i = 0; i + 1 < points->size(); ++i)
                length += static_cast<double>(((*points)[i + 1] - (*points)[i]).length());
            const double shortest = graphDistance(c.mesh, fa, a, fb, b);
            EXPECT_NEAR(length, shortest, 1e-5 * shortest) << pair;
            // Straightening only shortens the search's path.
            const auto path = surfacePath(model, a, b, kNeverCancelled);
            ASSERT_TRUE(path);
            EXPECT_LE(path->length, static_cast<float>(length) * (1.0f + 1e-6f)) << pair;
        }
    }
}

/// A strip 10 mm wide (y) bent into a U: two straight arms 20 mm long (x from 0 to 20), one at
/// z = 5 and one at z = -5, joined round x = 0 by a half cylinder of radius 5; `along` cells
/// over its length and 40 across, with a little ripple so that few lengths tie.
ScanMesh uStrip(int along)
{
    constexpr float arm = 20.0f, radius = 5.0f, width = 10.0f;
    const float bend = 3.14159265f * radius, total = 2.0f * arm + bend;
    std::vector<Float3> vertices;
    std::vector<std::uint32_t> indices;
    constexpr int across = 40;
    for (int i = 0; i <= along; ++i) {
        const float s = total * static_cast<float>(i) / static_cast<float>(along);
        for (int j = 0; j <= across; ++j) {
            const float y = width * static_cast<float>(j) / across;
            const float r = radius + 0.05f * std::sin(s * 1.3f + y * 0.7f);
            if (s <= arm)
                vertices.push_back({arm - s, y, r});
            else if (s <= arm + bend) {
                const float a = (s - arm) / radius;
                vertices.push_back({-r * std::sin(a), y, r * std::cos(a)});
            } else
                vertices.push_back({s - arm - bend, y, -r});
        }
    }
    const auto at = [](int i, int j) { return static_cast<std::uint32_t>(i * (across + 1) + j); };
    for (int i = 0; i < along; ++i)
        for (int j = 0; j < across; ++j)
            indices.insert(indices.end(),
                           {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j), at(i + 1, j + 1), at(i, j + 1)});
    return *ScanMesh::build(std::move(vertices), {}, std::nullopt, std::nullopt, std::move(indices));
}

TEST(ScanSurfacePath, BetweenTheTipsOfAUThePathGoesRoundTheBend)
{
    // The ends lie 10 mm apart across the gap between the arms, a far shorter line than any
    // path on the surface (about 55.7 mm round the bend): the search must not cut the region
    // it looks in to anything the straight line suggests. Its node path is the graph's
    // shortest; the straightened path is the length round the bend.
    const ScanMesh mesh = uStrip(240);
    const auto model = modelOf(mesh, ScanModelRole::lower);
    const std::size_t faces = mesh.indices.size() / 3;
    const auto centre = [&](std::size_t f) {
        return (mesh.vertices[mesh.indices[3 * f]] + mesh.vertices[mesh.indices[3 * f + 1]] +
                mesh.vertices[mesh.indices[3 * f + 2]]) /
               3.0f;
    };
    // The first cells of the first row and the middle cells of the last row: the two tips.
    for (const auto& [fa, fb] :
         {std::pair<std::size_t, std::size_t>{1, faces - 40}, {30, faces - 2}, {41, faces - 61}}) {
        const Float3 a = centre(fa), b = centre(fb);
        ASSERT_LT((a - b).length(), 12.0f);
        const auto points = surfaceGraphPath(model, a, b, kNeverCancelled);
        ASSERT_TRUE(points);
        double length = 0.0;
        for (std::size_t i = 0; i + 1 < points->size(); ++i)
            length += static_cast<double>(((*points)[i + 1] - (*points)[i]).length());
        const double shortest = graphDistance(mesh, fa, a, fb, b);
        EXPECT_NEAR(length, shortest, 1e-5 * shortest) << fa;
        const auto path = surfacePath(model, a, b, kNeverCancelled);
        ASSERT_TRUE(path);
        EXPECT_GT(path->length, 2.0f * 20.0f + 3.14159265f * 4.9f - 1.0f);
        EXPECT_LT(path->length, 2.0f * 20.0f + 3.14159265f * 5.1f + 2.0f);
        expectOnSurface(*path, model);
    }
}

TEST(ScanSurfacePath, ThePathDoesNotDependOnTheThreads)
{
    // The search spreads its work over the processors: on one thread, on a few and on all of
    // them, the same path comes out, over a flat grid (where many paths tie to the last bit)
    // and round the U's bend.
    const struct {
        const char* name;
        ScanMesh mesh;
        Float3 from, to;
    } cases[] = {{"flat grid", plate(120, 0.1f), {0.33f, 0.71f, 0}, {11.62f, 9.47f, 0}},
                 {"flat grid along a row", plate(120, 0.1f), {0.35f, 6.05f, 0}, {11.85f, 6.05f, 0}},
                 {"U", uStrip(240), {19.5f, 2.1f, 5.0f}, {19.4f, 8.3f, -5.0f}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto model = modelOf(c.mesh, ScanModelRole::lower);
        const auto on = [&](int threads) {
            std::optional<std::vector<Float3>> points;
            tbb::task_arena arena(threads);
            arena.execute([&] { points = surfaceGraphPath(model, c.from, c.to, kNeverCancelled); });
            return points;
        };
        const auto one = on(1);
        ASSERT_TRUE(one);
        ASSERT_GT(one->size(), 50u);
        for (const int threads : {3, tbb::task_arena::automatic, tbb::task_arena::automatic}) {
            const auto more = on(threads);
            ASSERT_TRUE(more);
            EXPECT_EQ(*more, *one) << threads;
        }
    }
}

TEST(ScanSurfacePath, TheTopologyListsEveryVertexsCornersInFaceOrder)
{
    // Enough faces for the corners to be sorted out over several threads: the order they come
    // in must not depend on them (the graph's numbering, and with it the path, follows it).
    const auto model = modelOf(plate(200, 0.05f), ScanModelRole::lower);
    const auto t = SurfaceTopology::make(model, {1, 1, 0}, {9, 9, 0}, kNeverCancelled);
    ASSERT_TRUE(t);
    ASSERT_EQ(t->faces.size(), 80000u);
    ASSERT_EQ(t->cornerStart.size(), t->vertices.size() + 1);
    EXPECT_EQ(t->cornerStart.back(), static_cast<std::int32_t>(3 * t->faces.size()));
    ASSERT_EQ(t->corners.size(), 3 * t->faces.size());
    for (std::size_t v = 0; v < t->vertices.size(); ++v)
        for (std::int32_t i = t->cornerStart[v]; i < t->cornerStart[v + 1]; ++i) {
            const std::int32_t corner = t->corners[static_cast<std::size_t>(i)];
            ASSERT_EQ(t->faces[static_cast<std::size_t>(corner / 3)][static_cast<std::size_t>(corner % 3)], static_cast<std::int32_t>(v));
            if (i > t->cornerStart[v]) {
                ASSERT_LT(t->corners[static_cast<std::size_t>(i - 1)], corner) << v;
            }
        }
}

TEST(ScanSurfacePath, OverAFoldTheLengthIsTheUnfoldedDistance)
{
    // The fold's two sheets share no vertex index: only welding joins them across the seam.
    const auto model = modelOf(fold(), ScanModelRole::upper, translation(5, 0, 0));
    const auto path = surfacePath(model, {10.3f, 2.0f, 0.0f}, {12.1f, 10.0f, 7.4f}, kNeverCancelled);
    ASSERT_TRUE(path);
    // Unfolded, the wall continues the floor: from (5.3, 2) to (7.1, 10 + 7.4). No path on the
    // surface is shorter; the vertices the path keeps make it at most a little longer.
    const float geodesic = std::hypot(1.8f, 15.4f);
    EXPECT_GE(path->length, geodesic - 1e-3f);
    EXPECT_LE(path->length, geodesic * 1.02f);
    EXPECT_NEAR((path->points.front() - Float3{10.3f, 2.0f, 0.0f}).length(), 0.0f, 1e-5f);
    EXPECT_NEAR((path->points.back() - Float3{12.1f, 10.0f, 7.4f}).length(), 0.0f, 1e-5f);
    expectOnSurface(*path, model);
}

TEST(ScanSurfacePath, ATriangleSoupWeldsIntoTheIndexedMesh)
{
    // Every triangle with its own three corners, as a binary STL gives them: welded, it is the
    // same surface, and the path and its length come out the same.
    ScanMesh bumpy = plate(16, 1.0f);
    for (auto& v : bumpy.vertices)
        v.z = 0.6f * std::sin(v.x * 0.7f) * std::cos(v.y * 0.5f);
    const ScanMesh indexed = *ScanMesh::build(bumpy.vertices, {}, std::nullopt, std::nullopt, bumpy.indices);
    std::vector<Float3> corners;
    std::vector<std::uint32_t> order;
    for (const std::uint32_t i : indexed.indices) {
        order.push_back(static_cast<std::uint32_t>(corners.size()));
        corners.push_back(indexed.vertices[i]);
    }
    const ScanMesh soup = *ScanMesh::build(std::move(corners), {}, std::nullopt, std::nullopt, std::move(order));
    const Float3 a{1.3f, 2.1f, 0.5f}, b{14.2f, 12.7f, -0.4f};
    const auto fromIndexed = surfacePath(modelOf(indexed, ScanModelRole::lower), a, b, kNeverCancelled);
    const auto fromSoup = surfacePath(modelOf(soup, ScanModelRole::lower), a, b, kNeverCancelled);
    ASSERT_TRUE(fromIndexed);
    ASSERT_TRUE(fromSoup);
    EXPECT_EQ(fromSoup->points, fromIndexed->points);
    EXPECT_EQ(fromSoup->length, fromIndexed->length);
    EXPECT_GT(fromIndexed->length, (b - a).length() * 0.9f);
}

TEST(ScanSurfacePath, OnAFlatSheetThePathIsNearlyStraight)
{
    const auto model = modelOf(plate(20, 1.0f), ScanModelRole::lower);
    const Float3 a{1.2f, 3.7f, 0}, b{17.9f, 12.4f, 0};
    const auto path = surfacePath(model, a, b, kNeverCancelled);
    ASSERT_TRUE(path);
    EXPECT_GE(path->length, (b - a).length() - 1e-4f);
    EXPECT_LE(path->length, (b - a).length() * 1.01f);
    expectOnSurface(*path, model);
}

TEST(ScanSurfacePath, EndsOnTheSurfaceAndWithinOneTriangleGoesStraight)
{
    const auto model = modelOf(plate(4, 5.0f), ScanModelRole::upper);
    // Both over the first triangle (below the diagonal x = y of the first cell).
    const auto same = surfacePath(model, {3, 1, 4}, {4, 2, -6}, kNeverCancelled);
    ASSERT_TRUE(same);
    ASSERT_EQ(same->points.size(), 2u);
    EXPECT_NEAR((same->points[0] - Float3{3, 1, 0}).length(), 0.0f, 1e-5f);
    EXPECT_NEAR((same->points[1] - Float3{4, 2, 0}).length(), 0.0f, 1e-5f);
    EXPECT_NEAR(same->length, std::sqrt(2.0f), 1e-5f);

    // A point far off the sheet starts the path at its closest surface point.
    const auto far = surfacePath(model, {-10, 2, 30}, {18, 17, 0}, kNeverCancelled);
    ASSERT_TRUE(far);
    EXPECT_NEAR((far->points.front() - Float3{0, 2, 0}).length(), 0.0f, 1e-5f);
    EXPECT_NEAR(far->length, (Float3{18, 17, 0} - Float3{0, 2, 0}).length(), 0.2f);
}

TEST(ScanSurfacePath, NoPathBetweenShellsWithoutTrianglesOrWhenCancelled)
{
    // Two plates 5 mm apart: one point on each.
    ScanMesh two = plate(4, 1.0f);
    const ScanMesh other = plate(4, 1.0f, 5.0f);
    const auto offset = static_cast<std::uint32_t>(two.vertices.size());
    std::vector<Float3> vertices = two.vertices;
    vertices.insert(vertices.end(), other.vertices.begin(), other.vertices.end());
    std::vector<std::uint32_t> indices = two.indices;
    for (std::uint32_t i : other.indices)
        indices.push_back(i + offset);
    const auto shells = modelOf(*ScanMesh::build(vertices, {}, std::nullopt, std::nullopt, indices), ScanModelRole::upper);
    EXPECT_FALSE(surfacePath(shells, {1, 1, 0}, {3, 3, 5}, kNeverCancelled));
    EXPECT_TRUE(surfacePath(shells, {1, 1, 0}, {3, 3.5f, 0}, kNeverCancelled));

    // Only degenerate triangles: no face for the ends.
    ScanMesh flat;
    flat.vertices = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    flat.indices = {0, 1, 2};
    flat.bounds = ScanMesh::boundsOf(flat.vertices);
    EXPECT_FALSE(surfacePath(modelOf(flat, ScanModelRole::upper), {0, 0, 0}, {2, 0, 0}, kNeverCancelled));

    const std::atomic<bool> cancelled{true};
    EXPECT_FALSE(surfacePath(modelOf(plate(20, 1.0f), ScanModelRole::upper), {1, 1, 0}, {18, 18, 0}, cancelled));
}

TEST(ScanSurfacePath, OverARidgeThePathCrossesTheCrestOnTheSurface)
{
    // A ridge: the path must cross the crest line, whose points slide along their edges.
    ScanMesh roof = plate(12, 1.0f);
    for (auto& v : roof.vertices)
        v.z = 6.0f - std::abs(v.x - 6.0f);
    roof = *ScanMesh::build(roof.vertices, {}, std::nullopt, std::nullopt, roof.indices);
    const auto model = modelOf(roof, ScanModelRole::upper);
    const Float3 a{1.3f, 2.2f, 1.3f}, b{10.6f, 9.1f, 6.0f - 4.6f};
    const auto path = surfacePath(model, a, b, kNeverCancelled);
    ASSERT_TRUE(path);
    expectOnSurface(*path, model);
    // Unfolded about the crest x = 6 the two slopes make one plane: lengths across x scale by √2.
    const float across = (6.0f - 1.3f + 10.6f - 6.0f) * std::sqrt(2.0f);
    const float geodesic = std::hypot(across, 9.1f - 2.2f);
    EXPECT_GE(path->length, geodesic - 1e-3f);
    EXPECT_LE(path->length, geodesic * 1.02f);
}

} // namespace
} // namespace quor::scans
