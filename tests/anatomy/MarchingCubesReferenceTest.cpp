// SPDX-License-Identifier: LicenseRef-Quor
// The surface builder against a plain one-cube-at-a-time walk over full grids,
// on small volumes that still span several of the builder's work blocks.
#include "anatomy/MarchingCubes.h"

#include "AnatomyFixtures.h"
#include "volume/Volume.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace quor::anatomy {
namespace {

constexpr std::int32_t kMissing = std::numeric_limits<std::int32_t>::min();
constexpr int kCorner[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
constexpr int kEdge[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6}, {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};

/// The straightforward builder: full grids, every cube in i, j, k order.
class ReferenceMesher {
public:
    ReferenceMesher(const volume::Volume& volume, std::int32_t iso, int step) : m_iso(iso), m_step(std::max(step, 1))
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

    std::vector<float> vertices() const
    {
        std::vector<float> out;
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

    void cube(int i, int j, int k, std::vector<float>& out) const
    {
        int cubeIndex = 0;
        for (int c = 0; c < 8; ++c)
            cubeIndex |= at(i + kCorner[c][0], j + kCorner[c][1], k + kCorner[c][2]) >= m_iso ? 1 << c : 0;
        const MarchingCubesTables& tables = marchingCubesTables();
        const std::uint16_t edges = tables.edges[static_cast<std::size_t>(cubeIndex)];
        if (cubeIndex == 0 || cubeIndex == 255 || edges == 0)
            return;
        std::array<std::array<float, 7>, 12> points{};
        for (int e = 0; e < 12; ++e) {
            if (((edges >> e) & 1) == 0)
                continue;
            const int* pa = kCorner[kEdge[e][0]];
            const int* pb = kCorner[kEdge[e][1]];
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
        for (std::size_t n = 0; n < row.size() && row[n] >= 0; ++n)
            out.insert(out.end(), points[static_cast<std::size_t>(row[n])].begin(), points[static_cast<std::size_t>(row[n])].end());
    }

    std::int32_t m_iso;
    int m_step;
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

void expectSameVertices(const AnatomyMesh& mesh, const std::vector<float>& expected)
{
    ASSERT_FALSE(expected.empty());
    ASSERT_EQ(mesh.vertices.size(), expected.size());
    ASSERT_EQ(mesh.indices.size(), expected.size() / 7);
    for (std::size_t n = 0; n < expected.size(); ++n)
        if (std::memcmp(&mesh.vertices[n], &expected[n], sizeof(float)) != 0) {
            ADD_FAILURE() << "float " << n << " (vertex " << n / 7 << "): " << mesh.vertices[n] << " vs " << expected[n];
            return;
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
        {"noisy, iso in the soft tissue", noisyVolume(70, 36, 34), 60, 1},
        {"label", labelVolume(80, 70, 66), 500, 1},
        {"signed, own rescale per slice, saturation", mixedRescaleVolume(), 400, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectSameVertices(marchingCubesMesh(c.volume, c.iso, c.step), ReferenceMesher(c.volume, c.iso, c.step).vertices());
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
        expectSameVertices(marchingCubesMesh(volume, 30, c.step), ReferenceMesher(volume, 30, c.step).vertices());
    }
}

} // namespace
} // namespace quor::anatomy
