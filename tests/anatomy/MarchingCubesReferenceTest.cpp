// SPDX-License-Identifier: LicenseRef-Quor
// The surface builder against a plain one-cube-at-a-time walk over full grids that
// writes every triangle's three vertices, on small volumes that still span several of
// the builder's work blocks: the builder's triangles, expanded through its indices,
// are the walk's bit for bit, and two corners share a vertex exactly when they lie on
// the same grid edge.
#include "anatomy/MarchingCubes.h"

#include "AnatomyFixtures.h"
#include "volume/Volume.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <set>

namespace quor::anatomy {
namespace {

constexpr std::int32_t kMissing = std::numeric_limits<std::int32_t>::min();
constexpr int kCorner[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
constexpr int kEdge[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6}, {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};

/// Where a grid edge's vertex is interpolated from: its lower end (toward smaller i, j,
/// k), as the builder does, or the first corner of the cube edge, as each cube did when
/// the builder wrote every triangle's vertices apart.
enum class Interpolation { fromLowerEnd, fromCubeEdge };

/// The grid edge of a triangle corner: its lower end's grid index times 3 plus its axis.
using EdgeKey = std::uint64_t;

/// The unshared triangles: 7 floats for each of the three corners of every triangle.
struct Triangles {
    std::vector<float> vertices;
    std::vector<EdgeKey> edges;
};

/// The straightforward builder: full grids, every cube in i, j, k order.
class ReferenceMesher {
public:
    ReferenceMesher(const volume::Volume& volume, std::int32_t iso, int step,
                    Interpolation interpolation = Interpolation::fromLowerEnd)
        : m_iso(iso), m_step(std::max(step, 1)), m_interpolation(interpolation)
    {
        m_n = {volume.cols / m_step, volume.rows / m_step, volume.slices / m_step};
        m_grid.resize(static_cast<std::size_t>(m_n[0]) * static_cast<std::size_t>(m_n[1]) * static_cast<std::size_t>(m_n[2]));
        for (int k = 0; k < m_n[2]; ++k)
            for (int j = 0; j < m_n[1]; ++j)
                for (int i = 0; i < m_n[0]; ++i)
                    m_grid[index(i, j, k)] = sample(volume, i * m_step, j * m_step, k * m_step);
        for (int axis = 0; axis < 3; ++axis)
            smooth(axis);
        m_cell = {static_cast<float>(m_step * volume.voxelSpacing.x), static_cast<float>(m_step * volume.voxelSpacing.y),
                  static_cast<float>(m_step * volume.voxelSpacing.z)};
    }

    Triangles triangles() const
    {
        Triangles out;
        for (int i = 0; i + 1 < m_n[0]; ++i)
            for (int j = 0; j + 1 < m_n[1]; ++j)
                for (int k = 0; k + 1 < m_n[2]; ++k)
                    cube(i, j, k, out);
        return out;
    }

private:
    std::size_t index(int i, int j, int k) const
    {
        return static_cast<std::size_t>(i) +
               static_cast<std::size_t>(m_n[0]) * (static_cast<std::size_t>(j) + static_cast<std::size_t>(m_n[1]) * static_cast<std::size_t>(k));
    }
    std::int32_t at(int i, int j, int k) const
    {
        if (i < 0 || j < 0 || k < 0 || i >= m_n[0] || j >= m_n[1] || k >= m_n[2])
            return kMissing;
        return m_grid[index(i, j, k)];
    }

    static std::int32_t sample(const volume::Volume& v, int x, int y, int z)
    {
        const std::uint16_t stored = v.data[static_cast<std::size_t>(z) * v.sliceSize() +
                                            static_cast<std::size_t>(y) * static_cast<std::size_t>(v.cols) + static_cast<std::size_t>(x)];
        const double raw = v.pixelIsSigned ? static_cast<std::int16_t>(stored) : stored;
        const auto& t = v.sliceRescaleTransforms[static_cast<std::size_t>(z)];
        const double value = t.slope * raw + t.intercept;
        if (!(value > -2147483648.0))
            return kMissing;
        if (value >= 2147483647.0)
            return std::numeric_limits<std::int32_t>::max();
        return static_cast<std::int32_t>(value);
    }

    void smooth(int axis)
    {
        std::vector<std::int32_t> next(m_grid.size());
        for (int k = 0; k < m_n[2]; ++k)
            for (int j = 0; j < m_n[1]; ++j)
                for (int i = 0; i < m_n[0]; ++i) {
                    const std::int32_t centre = at(i, j, k);
                    std::int64_t sum = centre;
                    std::int64_t count = 1;
                    for (int d : {-1, 1}) {
                        const std::int32_t side = at(i + (axis == 0 ? d : 0), j + (axis == 1 ? d : 0), k + (axis == 2 ? d : 0));
                        if (side != kMissing) {
                            sum += side;
                            ++count;
                        }
                    }
                    next[index(i, j, k)] = centre == kMissing ? kMissing : static_cast<std::int32_t>(sum / count);
                }
        m_grid = std::move(next);
    }

    std::array<float, 4> corner(int i, int j, int k) const
    {
        const auto diff = [](std::int32_t a, std::int32_t b) { return static_cast<float>(static_cast<std::int64_t>(a) - b); };
        const float dx = diff(at(i + 1, j, k), at(i - 1, j, k));
        const float dy = diff(at(i, j + 1, k), at(i, j - 1, k));
        const float dz = diff(at(i, j, k + 1), at(i, j, k - 1));
        const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
        int dense = 0;
        for (int c = -1; c <= 1; ++c)
            for (int b = -1; b <= 1; ++b)
                for (int a = -1; a <= 1; ++a) {
                    const std::int32_t value = at(i + a, j + b, k + c);
                    dense += value != kMissing && value >= m_iso ? 1 : 0;
                }
        const float openness = std::pow(static_cast<float>(27 - dense) / 27.0F, 0.7F);
        if (!(length > 1e-6F))
            return {0.0F, 0.0F, 1.0F, openness};
        return {-dx / length, -dy / length, -dz / length, openness};
    }

    void cube(int i, int j, int k, Triangles& out) const
    {
        int cubeIndex = 0;
        for (int c = 0; c < 8; ++c)
            cubeIndex |= at(i + kCorner[c][0], j + kCorner[c][1], k + kCorner[c][2]) >= m_iso ? 1 << c : 0;
        const MarchingCubesTables& tables = marchingCubesTables();
        const std::uint16_t edges = tables.edges[static_cast<std::size_t>(cubeIndex)];
        if (cubeIndex == 0 || cubeIndex == 255 || edges == 0)
            return;
        std::array<std::array<float, 7>, 12> points{};
        std::array<EdgeKey, 12> keys{};
        for (int e = 0; e < 12; ++e) {
            if (((edges >> e) & 1) == 0)
                continue;
            const int* pa = kCorner[kEdge[e][0]];
            const int* pb = kCorner[kEdge[e][1]];
            const bool reversed = pb[0] + pb[1] + pb[2] < pa[0] + pa[1] + pa[2];
            const int along = pa[0] != pb[0] ? 0 : pa[1] != pb[1] ? 1 : 2;
            const int* low = reversed ? pb : pa;
            keys[static_cast<std::size_t>(e)] = 3 * index(i + low[0], j + low[1], k + low[2]) + static_cast<EdgeKey>(along);
            if (reversed && m_interpolation == Interpolation::fromLowerEnd)
                std::swap(pa, pb);
            const std::int32_t va = at(i + pa[0], j + pa[1], k + pa[2]);
            const std::int32_t vb = at(i + pb[0], j + pb[1], k + pb[2]);
            const auto ca = corner(i + pa[0], j + pa[1], k + pa[2]);
            const auto cb = corner(i + pb[0], j + pb[1], k + pb[2]);
            const float t = va == vb ? 0.5F
                                     : static_cast<float>(m_iso - static_cast<double>(va)) /
                                           static_cast<float>(static_cast<double>(vb) - va);
            auto& p = points[static_cast<std::size_t>(e)];
            const int base[3] = {i, j, k};
            for (int axis = 0; axis < 3; ++axis) {
                const auto a = static_cast<float>(base[axis] + pa[axis]);
                const auto b = static_cast<float>(base[axis] + pb[axis]);
                p[static_cast<std::size_t>(axis)] = m_cell[static_cast<std::size_t>(axis)] * (a + t * (b - a));
            }
            float length = 0.0F;
            std::array<float, 3> n{};
            for (std::size_t axis = 0; axis < 3; ++axis) {
                n[axis] = (1.0F - t) * ca[axis] + t * cb[axis];
                length += n[axis] * n[axis];
            }
            length = std::sqrt(length);
            for (std::size_t axis = 0; axis < 3; ++axis)
                p[3 + axis] = length > 0.0F ? n[axis] / length : (axis == 2 ? 1.0F : 0.0F);
            p[6] = (1.0F - t) * ca[3] + t * cb[3];
        }
        const auto& row = tables.triangles[static_cast<std::size_t>(cubeIndex)];
        for (std::size_t n = 0; n < row.size() && row[n] >= 0; ++n) {
            const auto e = static_cast<std::size_t>(row[n]);
            out.vertices.insert(out.vertices.end(), points[e].begin(), points[e].end());
            out.edges.push_back(keys[e]);
        }
    }

    std::int32_t m_iso;
    int m_step;
    Interpolation m_interpolation;
    std::array<int, 3> m_n{};
    std::array<float, 3> m_cell{};
    std::vector<std::int32_t> m_grid;
};

/// Balls of bone in soft tissue with noise: every grid point differs a little.
volume::Volume noisyVolume(int cols, int rows, int slices)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> noise(-60.0, 60.0);
    return test::makeHUVolume(cols, rows, slices, {0.4, 0.5, 0.6}, [&](int x, int y, int z) {
        const bool bone = std::hypot(x - 30.0, y - 20.0, z - 18.0) < 14.0 || std::hypot(x - 62.0, y - 30.0, z - 30.0) < 9.0;
        return (bone ? 900.0 : 40.0) + noise(random);
    });
}

/// Two exact values only, as in a label volume: large regions of equal samples.
volume::Volume labelVolume(int cols, int rows, int slices)
{
    return test::makeHUVolume(cols, rows, slices, {0.3, 0.3, 0.3}, [](int x, int y, int z) {
        const bool inside = std::hypot(x - 40.0, y - 34.0, z - 30.0) < 26.0 && std::hypot(x - 28.0, y - 30.0, z - 34.0) > 8.0;
        const bool blob = std::abs(x - 70) < 4 && std::abs(y - 8) < 5 && z < 12;
        return inside || blob ? 1000.0 : 0.0;
    });
}

/// A label slab that fills whole rows of points beside rows of air along j and k, and a
/// ball that leaves rows partly filled: rows all dense next to rows all empty still cross.
volume::Volume slabVolume(int cols, int rows, int slices)
{
    return test::makeHUVolume(cols, rows, slices, {0.3, 0.3, 0.3}, [](int x, int y, int z) {
        const bool slab = y < 17 && z < 25;
        const bool ball = std::hypot(x - 50.0, y - 30.0, z - 20.0) < 9.0;
        return slab || ball ? 1000.0 : 0.0;
    });
}

/// Signed storage, slices with their own rescale (one reversed, one so steep that
/// samples saturate to Int32.max and Int32.min, the latter standing for missing).
volume::Volume mixedRescaleVolume()
{
    volume::Volume volume = noisyVolume(70, 40, 36);
    volume.pixelIsSigned = true;
    std::vector<std::uint16_t> voxels(volume.data.data(), volume.data.data() + volume.data.size());
    for (std::size_t n = 0; n < voxels.size(); n += 5)
        voxels[n] = static_cast<std::uint16_t>(static_cast<std::int16_t>(-static_cast<int>(voxels[n] % 700)));
    volume.data = volume::VoxelBuffer(std::move(voxels));
    for (std::size_t z = 0; z < volume.sliceRescaleTransforms.size(); ++z)
        volume.sliceRescaleTransforms[z] = {z % 3 == 0 ? 2.0 : 1.0, -1024.0 + static_cast<double>(z)};
    volume.sliceRescaleTransforms[9] = {-1.0, 1500.0};
    volume.sliceRescaleTransforms[20] = {4.0e6, 0.0};
    return volume;
}

/// The mesh's triangles expanded through its indices are the walk's bit for bit, and
/// corners share a vertex exactly when they share a grid edge, each vertex in use.
void expectSameTriangles(const AnatomyMesh& mesh, const Triangles& expected)
{
    ASSERT_FALSE(expected.edges.empty());
    ASSERT_EQ(mesh.indices.size(), expected.edges.size());
    ASSERT_EQ(mesh.vertices.size() % 7, 0U);
    const std::size_t vertexCount = mesh.vertices.size() / 7;
    std::map<EdgeKey, std::uint32_t> vertexOfEdge;
    std::set<std::uint32_t> used;
    for (std::size_t n = 0; n < mesh.indices.size(); ++n) {
        const std::uint32_t vertex = mesh.indices[n];
        ASSERT_LT(vertex, vertexCount) << "corner " << n;
        const auto [known, fresh] = vertexOfEdge.emplace(expected.edges[n], vertex);
        ASSERT_EQ(known->second, vertex) << "corner " << n << " has another vertex than its edge's earlier corners";
        ASSERT_TRUE(used.insert(vertex).second || !fresh) << "corner " << n << " shares the vertex of another edge";
        for (std::size_t f = 0; f < 7; ++f)
            if (std::memcmp(&mesh.vertices[7 * std::size_t{vertex} + f], &expected.vertices[7 * n + f], sizeof(float)) != 0) {
                ADD_FAILURE() << "corner " << n << " (vertex " << vertex << "), float " << f << ": "
                              << mesh.vertices[7 * std::size_t{vertex} + f] << " vs " << expected.vertices[7 * n + f];
                return;
            }
    }
    EXPECT_EQ(used.size(), vertexCount) << "vertices no triangle uses";
}

/// Each float of `mesh` expanded within a few units in the last place of `expected`'s.
void expectNearlySameTriangles(const AnatomyMesh& mesh, const Triangles& expected)
{
    ASSERT_EQ(mesh.indices.size() * 7, expected.vertices.size());
    for (std::size_t n = 0; n < expected.vertices.size(); ++n) {
        const float got = mesh.vertices[7 * std::size_t{mesh.indices[n / 7]} + n % 7];
        const float want = expected.vertices[n];
        ASSERT_NEAR(got, want, 1e-6F + 4e-7F * std::abs(want)) << "float " << n;
    }
}

TEST(MarchingCubesReferenceTest, SameTrianglesInTheSameOrderAsTheCubeByCubeWalk)
{
    struct Case {
        const char* name;
        volume::Volume volume;
        std::int32_t iso;
        int step;
    };
    const Case cases[] = {
        {"noisy", noisyVolume(75, 41, 37), 300, 1},
        {"noisy, step 2", noisyVolume(75, 41, 37), 300, 2},
        {"noisy, step 3", noisyVolume(75, 41, 37), 300, 3},
        {"noisy, a ball over the corner where eight blocks meet, three blocks along each axis",
         noisyVolume(131, 67, 69), 300, 1},
        {"noisy, iso in the soft tissue", noisyVolume(70, 36, 34), 60, 1},
        {"label", labelVolume(80, 70, 66), 500, 1},
        {"label slab over whole rows", slabVolume(75, 41, 37), 500, 1},
        {"signed, own rescale per slice, saturation", mixedRescaleVolume(), 400, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AnatomyMesh mesh = marchingCubesMesh(c.volume, c.iso, c.step);
        expectSameTriangles(mesh, ReferenceMesher(c.volume, c.iso, c.step).triangles());
        // Cubes once interpolated the edges they meet from the far end as well: the
        // same points but for rounding.
        expectNearlySameTriangles(mesh, ReferenceMesher(c.volume, c.iso, c.step, Interpolation::fromCubeEdge).triangles());
    }
}

/// A lone dense voxel in air: the only place a surface can be, so a block that
/// wrongly counts as surface-free loses the whole mesh.
TEST(MarchingCubesReferenceTest, LoneVoxelFoundAtGridEdgesAndBlockBorders)
{
    struct Case {
        const char* name;
        int x, y, z;
        int step;
    };
    const Case cases[] = {
        {"first grid point", 0, 0, 0, 1},
        {"last grid point", 74, 40, 36, 1},
        {"last point along i only", 74, 20, 18, 1},
        {"last point along j only", 30, 40, 18, 1},
        {"last point along k only", 30, 20, 36, 1},
        {"first point of the second block along each axis", 64, 32, 32, 1},
        {"last point of the first block along each axis", 63, 31, 31, 1},
        {"step 2, last grid point", 72, 38, 34, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const volume::Volume volume = test::makeHUVolume(75, 41, 37, {0.3, 0.3, 0.3}, [&](int x, int y, int z) {
            return x == c.x && y == c.y && z == c.z ? 1000.0 : 0.0;
        });
        expectSameTriangles(marchingCubesMesh(volume, 30, c.step), ReferenceMesher(volume, 30, c.step).triangles());
    }
}

} // namespace
} // namespace quor::anatomy
