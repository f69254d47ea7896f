// SPDX-License-Identifier: LicenseRef-Quor
#include "anatomy/MarchingCubes.h"

#include "AnatomyFixtures.h"
#include "support/TempDir.h"
#include "volume/VolumeWorkCancellation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <tuple>

namespace quor::anatomy {
namespace {

// Checks the marching cubes surface from its lookup tables up to whole meshes, then the smoothing
// of samples and the log line. The mesh tests share this sphere of 1500 HU in -1000 HU, so a
// threshold of 300 has a surface and one of 2000 has none. The radius counts voxels, while mesh
// positions are in millimetres at 0.5 mm a voxel. Tests that read the log point XDG_DATA_HOME at a
// temporary folder before the build. Meshes hold seven floats per vertex: position, normal and a
// value from 0 to 1.
volume::Volume sphereVolume(int side, double radius)
{
    // Side 40 puts the centre at 19.5, between voxels 19 and 20, so the sphere is symmetric on
    // each axis.
    const double c = (side - 1) / 2.0;
    return test::makeHUVolume(side, side, side, {0.5, 0.5, 0.5}, [=](int x, int y, int z) {
        return std::hypot(x - c, y - c, z - c) <= radius ? 1500.0 : -1000.0;
    });
}

using Point = std::tuple<float, float, float>;

// Vertex 2 starts at float 14. Nothing checks the range here, so callers keep the index below
// vertices.size() / 7.
Point vertexAt(const AnatomyMesh& mesh, std::size_t vertex)
{
    return {mesh.vertices[7 * vertex], mesh.vertices[7 * vertex + 1], mesh.vertices[7 * vertex + 2]};
}

TEST(MarchingCubesTablesTest, CornerCasesFollowTheNumbering)
{
    const MarchingCubesTables& tables = marchingCubesTables();
    const std::array<std::int8_t, 16> onlyCorner0{0, 8, 3, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    EXPECT_EQ(tables.triangles[1], onlyCorner0);
    // Bits 0, 3 and 8 stand for the three edges of the triangle above: 1 + 8 + 256 = 0x109.
    EXPECT_EQ(tables.edges[1], 0x109);
    EXPECT_EQ(tables.edges[0], 0);
    // With all eight corners on the same side no edge is crossed, so case 255 is as empty as case
    // 0.
    EXPECT_EQ(tables.edges[255], 0);
    EXPECT_EQ(tables.triangles[0][0], -1);
    // Corners 0 and 2 (opposite on the bottom face) stay apart: two single triangles.
    EXPECT_EQ(tables.triangles[5][6], -1);
    EXPECT_GE(tables.triangles[5][5], 0);
    // Rebuilds each edge mask from the triangle list, so the two tables cannot drift apart. Five
    // triangles fill at most 15 entries, which leaves entry 15 as an end mark in every row.
    for (std::size_t index = 0; index < 256; ++index) {
        std::uint16_t used = 0;
        for (std::size_t n = 0; n < 15 && tables.triangles[index][n] >= 0; ++n)
            used = static_cast<std::uint16_t>(used | (1U << tables.triangles[index][n]));
        EXPECT_EQ(used, tables.edges[index]) << "cube index " << index;
        EXPECT_EQ(tables.triangles[index][15], -1);
    }
}

TEST(MarchingCubesTest, SphereIsAClosedOutwardFacingSurface)
{
    const quor::test::TempDir dir;
    ::setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
    const AnatomyMesh mesh = marchingCubesMesh(sphereVolume(40, 12.0), 300, 1);
    ::unsetenv("XDG_DATA_HOME");
    ASSERT_FALSE(mesh.isEmpty());
    ASSERT_EQ(mesh.vertices.size() % 7, 0U);
    ASSERT_EQ(mesh.indices.size() % 3, 0U);
    const std::size_t vertexCount = mesh.vertices.size() / 7;
    const std::size_t triangleCount = mesh.indices.size() / 3;

    // Vertices are shared: a closed genus-0 surface has every edge in two triangles
    // and V - E + F = 2 over the indices themselves, with no welding.
    std::map<std::pair<std::uint32_t, std::uint32_t>, int> edgeUse;
    const double centre = 19.5 * 0.5;
    for (std::size_t t = 0; t < triangleCount; ++t) {
        const std::array<std::uint32_t, 3> id{mesh.indices[3 * t], mesh.indices[3 * t + 1], mesh.indices[3 * t + 2]};
        for (std::size_t c = 0; c < 3; ++c) {
            // Guards the vertexAt reads below, which would run past the array on a bad index.
            ASSERT_LT(id[c], vertexCount);
            // Neighbouring triangles walk a shared edge in opposite directions; ordering the pair
            // counts 5-9 and 9-5 under one key.
            ++edgeUse[std::minmax(id[c], id[(c + 1) % 3])];
        }

        // The winding's normal points into the sphere, the vertex normals out of it.
        const auto [x0, y0, z0] = vertexAt(mesh, id[0]);
        const auto [x1, y1, z1] = vertexAt(mesh, id[1]);
        const auto [x2, y2, z2] = vertexAt(mesh, id[2]);
        const core::Vec3 a{x0, y0, z0}, b{x1, y1, z1}, c{x2, y2, z2};
        const core::Vec3 faceNormal = (b - a).cross(c - a);
        const core::Vec3 outward = (a + b + c) / 3.0 - core::Vec3{centre, centre, centre};
        // The strict comparison also fails a triangle without area, whose zero normal gives a
        // product of 0.
        EXPECT_LT(faceNormal.dot(outward), 0.0) << "triangle " << t;
        for (const std::uint32_t v : id) {
            const core::Vec3 normal{mesh.vertices[7 * v + 3], mesh.vertices[7 * v + 4], mesh.vertices[7 * v + 5]};
            EXPECT_NEAR(normal.length(), 1.0, 1e-5);
            EXPECT_GT(normal.dot(outward), 0.0);
            EXPECT_GE(mesh.vertices[7 * v + 6], 0.0F);
            EXPECT_LE(mesh.vertices[7 * v + 6], 1.0F);
        }
        // EXPECT does not end the test, so this stops at the first bad triangle instead of
        // reporting thousands.
        if (HasFailure())
            return;
    }
    // An edge used once borders a hole; one used three times or more joins several sheets.
    for (const auto& [edge, uses] : edgeUse)
        ASSERT_EQ(uses, 2) << edge.first << "-" << edge.second;
    // V - E is negative on its own (2 - F), hence the signed counts.
    EXPECT_EQ(static_cast<long>(vertexCount) - static_cast<long>(edgeUse.size()) + static_cast<long>(triangleCount), 2);

    // Every vertex lies near the sphere (radius 12 voxels of 0.5 mm, smoothed).
    for (std::size_t v = 0; v < vertexCount; ++v) {
        const auto [x, y, z] = vertexAt(mesh, v);
        EXPECT_NEAR(std::hypot(x - centre, y - centre, z - centre), 6.0, 0.6);
    }
    const std::string log = quor::test::TempDir::read(dir / "Marbelquist2" / "anatomy.log");
    // Forty points per axis make 39 cubes per axis, and 39 * 39 * 39 = 59319.
    EXPECT_NE(log.find("[MC] build start nx=40 ny=40 nz=40 cubes=59319 thresholdHU=300\n"), std::string::npos) << log;
    // The text stops before the seconds, which differ from run to run.
    EXPECT_NE(log.find("[MC] build end verts=" + std::to_string(vertexCount) + " tris=" +
                       std::to_string(triangleCount) + " in "),
              std::string::npos);
}

TEST(MarchingCubesTest, StepSamplesEveryNthVoxel)
{
    const AnatomyMesh fine = marchingCubesMesh(sphereVolume(40, 12.0), 300, 0);
    const AnatomyMesh coarse = marchingCubesMesh(sphereVolume(40, 12.0), 300, 2);
    ASSERT_FALSE(coarse.isEmpty());
    // A step of 0 must give as many vertices as a step of 1.
    EXPECT_EQ(fine.vertices.size(), marchingCubesMesh(sphereVolume(40, 12.0), 300, 1).vertices.size());
    // Half the grid points per axis: about a quarter of the surface triangles.
    const double ratio = static_cast<double>(fine.indices.size()) / static_cast<double>(coarse.indices.size());
    EXPECT_GT(ratio, 3.0);
    EXPECT_LT(ratio, 5.5);
    // Grid point (i, j, k) is voxel (2i, 2j, 2k): positions stay in millimetres.
    float largest = 0.0F;
    for (std::size_t v = 0; v < coarse.vertices.size(); v += 7)
        largest = std::max(largest, coarse.vertices[v]);
    // The sphere's far side is at 9.75 + 6 = 15.75 mm. Positions left in unscaled grid steps would
    // end near half of that.
    EXPECT_NEAR(largest, 9.75 + 6.0, 0.8);
}

TEST(MarchingCubesTest, TooFewGridPointsNoSurfaceOrCancellationGiveTheEmptyMesh)
{
    const quor::test::TempDir dir;
    ::setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
    // Step 3 over five voxels leaves at most voxels 0 and 3 on an axis. Such a call must not even
    // create the log, which is checked before later builds use the same folder.
    EXPECT_TRUE(marchingCubesMesh(sphereVolume(5, 2.0), 300, 3).isEmpty());
    EXPECT_FALSE(std::filesystem::exists(dir / "Marbelquist2" / "anatomy.log"));
    EXPECT_TRUE(marchingCubesMesh(sphereVolume(40, 12.0), 2000, 1).isEmpty()) << "no sample reaches the level";
    volume::VolumeWorkCancellation cancellation;
    cancellation.cancel();
    // Cancelled before it starts, the build returns the empty mesh, not a partial one.
    EXPECT_TRUE(marchingCubesMesh(sphereVolume(40, 12.0), 300, 1, &cancellation).isEmpty());
    ::unsetenv("XDG_DATA_HOME");
}

TEST(MarchingCubesTest, SmoothingAveragesExistingNeighboursWithTruncation)
{
    // End samples have one neighbour and divide by two: (0 + 300) / 2 = 150, while the middle
    // gives 300 / 3 = 100.
    EXPECT_EQ(smoothMarchingCubesSamples(std::vector<std::int32_t>{0, 300, 0}, 3, 1, 1),
              (std::vector<std::int32_t>{150, 100, 150}));
    // The lowest integer marks a missing sample. It stays missing and counts in no mean: -7 has no
    // other neighbour and is kept, while 10 and 0 give 5.
    constexpr std::int32_t missing = std::numeric_limits<std::int32_t>::min();
    EXPECT_EQ(smoothMarchingCubesSamples(std::vector<std::int32_t>{-7, missing, 10, 0}, 4, 1, 1),
              (std::vector<std::int32_t>{-7, missing, 5, 5}));
    // -3 / 2 goes to -1, toward zero; rounding down would give -2.
    EXPECT_EQ(smoothMarchingCubesSamples(std::vector<std::int32_t>{-3, 0}, 2, 1, 1),
              (std::vector<std::int32_t>{-1, -1}));
    // Passes run along i, then j, then k, each on the previous result.
    EXPECT_EQ(smoothMarchingCubesSamples(std::vector<std::int32_t>{0, 0, 0, 90}, 2, 2, 1),
              (std::vector<std::int32_t>{22, 22, 22, 22}));
    // With one sample along i that pass changes nothing. Along j, 90 and 0 become 45 and 45, then
    // along k (0 + 45) / 2 truncates to 22.
    EXPECT_EQ(smoothMarchingCubesSamples(std::vector<std::int32_t>{0, 0, 90, 0}, 1, 2, 2),
              (std::vector<std::int32_t>{22, 22, 22, 22}));
}

TEST(MarchingCubesTest, SmoothingOfTameRowsTruncatesAsIntegerDivision)
{
    // Rows along i of samples up to the tame limit, both signs: every mean of three must
    // be the integer quotient truncated toward zero, multiples of 3 included.
    constexpr std::int32_t limit = 1 << 20;
    std::vector<std::vector<std::int32_t>> rows{
        {limit, limit, limit, limit, limit, limit, limit, limit},
        {-limit, -limit, -limit, -limit, -limit, -limit, -limit, -limit},
        {3, 0, 0, -3, 0, 0, 6, -9, 3, 1, -1, 2, -2, 5, -5, 7},
    };
    std::vector<std::int32_t> mixed;
    // A fixed start value gives the same row on every run, so a failure can be repeated.
    std::uint32_t state = 12345;
    for (int n = 0; n < 4099; ++n) {
        state = state * 1664525U + 1013904223U;
        // The remainder runs from 0 to 2 * limit, so the samples cover -limit to limit with both
        // ends included.
        mixed.push_back(static_cast<std::int32_t>(state % (2U * limit + 1U)) - limit);
    }
    rows.push_back(mixed);
    for (const std::vector<std::int32_t>& row : rows) {
        const auto n = row.size();
        std::vector<std::int32_t> expected(n);
        for (std::size_t i = 0; i < n; ++i) {
            // The plain reference: a 64-bit sum and C++ division, which truncates toward zero. In
            // the third row -9, 3, 1 sum to -5 and give -1, where rounding down would give -2.
            std::int64_t sum = row[i];
            std::int64_t count = 1;
            if (i > 0) {
                sum += row[i - 1];
                ++count;
            }
            if (i + 1 < n) {
                sum += row[i + 1];
                ++count;
            }
            expected[i] = static_cast<std::int32_t>(sum / count);
        }
        // The whole row lies along i, so the passes along j and k find no neighbours and leave the
        // first pass's result as it is.
        EXPECT_EQ(smoothMarchingCubesSamples(row, static_cast<int>(n), 1, 1), expected) << n;
    }
}

TEST(MarchingCubesTest, EndLineFormatsSecondsWithTwoDecimals)
{
    EXPECT_EQ(marchingCubesEndLine(12, 4, 0.034), "[MC] build end verts=12 tris=4 in 0.03s");
}

} // namespace
} // namespace quor::anatomy
