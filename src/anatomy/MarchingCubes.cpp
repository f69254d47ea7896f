// SPDX-License-Identifier: LicenseRef-Quor
#include "anatomy/MarchingCubes.h"

#include "anatomy/AnatomyLog.h"
#include "core/Parallel.h"
#include "volume/Volume.h"
#include "volume/VolumeWorkCancellation.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quor::anatomy {
namespace {

constexpr std::int32_t kMissing = std::numeric_limits<std::int32_t>::min();
constexpr std::array<std::array<int, 3>, 8> kCornerOffsets{
    {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}}};
constexpr std::array<std::array<int, 2>, 12> kEdgeCorners{
    {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6}, {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}}};

bool cancelled(const volume::VolumeWorkCancellation* cancellation)
{
    return cancellation && cancellation->isCancelled();
}

std::int32_t saturate(double value)
{
    if (!(value > -2147483648.0))
        return kMissing;
    if (value >= 2147483647.0)
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(value);
}

/// The sampled and smoothed grid, index i + nx (j + ny k). Its values start
/// uninitialised: every pass writes each of them before anything reads it.
class SampleGrid {
public:
    SampleGrid(int sizeX, int sizeY, int sizeZ)
        : nx(sizeX), ny(sizeY), nz(sizeZ),
          count(static_cast<std::size_t>(sizeX) * static_cast<std::size_t>(sizeY) * static_cast<std::size_t>(sizeZ)),
          values(new std::int32_t[count])
    {
    }

    std::size_t index(int i, int j, int k) const
    {
        return static_cast<std::size_t>(i) + static_cast<std::size_t>(nx) * (static_cast<std::size_t>(j) +
                                                                             static_cast<std::size_t>(ny) * static_cast<std::size_t>(k));
    }
    std::int32_t at(int i, int j, int k) const
    {
        if (i < 0 || j < 0 || k < 0 || i >= nx || j >= ny || k >= nz)
            return kMissing;
        return values[index(i, j, k)];
    }
    std::int32_t* row(int j, int k) { return values.get() + index(0, j, k); }
    const std::int32_t* row(int j, int k) const { return values.get() + index(0, j, k); }

    int nx, ny, nz;
    std::size_t count;
    std::unique_ptr<std::int32_t[]> values;
};

/// Runs `body(k)` for every k-plane in parallel; false when cancelled first.
template <typename Body>
bool forEachPlane(int nz, const volume::VolumeWorkCancellation* cancellation, Body&& body)
{
    std::atomic<bool> stop{false};
    core::parallelFor(0, static_cast<std::size_t>(nz), [&](std::size_t k) {
        if (stop.load(std::memory_order_relaxed) || cancelled(cancellation)) {
            stop.store(true, std::memory_order_relaxed);
            return;
        }
        body(static_cast<int>(k));
    });
    return !stop.load();
}

bool fillGrid(const volume::Volume& volume, int step, SampleGrid& grid,
              const volume::VolumeWorkCancellation* cancellation)
{
    const std::size_t cols = static_cast<std::size_t>(volume.cols);
    const std::size_t sliceSize = volume.sliceSize();
    return forEachPlane(grid.nz, cancellation, [&](int k) {
        const auto z = static_cast<std::size_t>(k * step);
        const bool own = z < volume.sliceRescaleTransforms.size();
        const double slope = own ? volume.sliceRescaleTransforms[z].slope : volume.rescaleSlope;
        const double intercept = own ? volume.sliceRescaleTransforms[z].intercept : volume.rescaleIntercept;
        for (int j = 0; j < grid.ny; ++j)
            for (int i = 0; i < grid.nx; ++i) {
                const std::uint16_t stored =
                    volume.data[z * sliceSize + static_cast<std::size_t>(j * step) * cols + static_cast<std::size_t>(i * step)];
                const double raw = volume.pixelIsSigned ? static_cast<double>(static_cast<std::int16_t>(stored))
                                                        : static_cast<double>(stored);
                grid.values[grid.index(i, j, k)] = saturate(slope * raw + intercept);
            }
    });
}

/// The mean of a value and its present neighbours; a missing centre stays missing.
std::int32_t mean3(std::int32_t centre, const std::int32_t* before, const std::int32_t* after)
{
    if (centre == kMissing)
        return kMissing;
    std::int64_t sum = centre;
    std::int64_t count = 1;
    if (before && *before != kMissing) {
        sum += *before;
        ++count;
    }
    if (after && *after != kMissing) {
        sum += *after;
        ++count;
    }
    return static_cast<std::int32_t>(sum / count);
}

/// One 3-tap mean pass along `axis` (0 = i, 1 = j, 2 = k) from `source` into `grid`,
/// row by row so both grids are read and written in memory order.
bool smoothPass(const SampleGrid& source, SampleGrid& grid, int axis,
                const volume::VolumeWorkCancellation* cancellation)
{
    const int n = grid.nx;
    return forEachPlane(grid.nz, cancellation, [&](int k) {
        for (int j = 0; j < grid.ny; ++j) {
            const std::int32_t* centre = source.row(j, k);
            std::int32_t* out = grid.row(j, k);
            if (axis == 0) {
                for (int i = 0; i < n; ++i)
                    out[i] = mean3(centre[i], i > 0 ? centre + i - 1 : nullptr, i + 1 < n ? centre + i + 1 : nullptr);
                continue;
            }
            const bool alongJ = axis == 1;
            const int at = alongJ ? j : k;
            const int size = alongJ ? grid.ny : grid.nz;
            const std::int32_t* before = at > 0 ? (alongJ ? source.row(j - 1, k) : source.row(j, k - 1)) : nullptr;
            const std::int32_t* after = at + 1 < size ? (alongJ ? source.row(j + 1, k) : source.row(j, k + 1)) : nullptr;
            for (int i = 0; i < n; ++i)
                out[i] = mean3(centre[i], before ? before + i : nullptr, after ? after + i : nullptr);
        }
    });
}

struct Corner {
    std::int32_t value;
    std::array<float, 3> normal;
    float openness;
};

std::array<float, 3> cornerNormal(const SampleGrid& grid, int i, int j, int k)
{
    const auto difference = [](std::int32_t a, std::int32_t b) {
        return static_cast<float>(static_cast<std::int64_t>(a) - static_cast<std::int64_t>(b));
    };
    const float dx = difference(grid.at(i + 1, j, k), grid.at(i - 1, j, k));
    const float dy = difference(grid.at(i, j + 1, k), grid.at(i, j - 1, k));
    const float dz = difference(grid.at(i, j, k + 1), grid.at(i, j, k - 1));
    const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (!(length > 1e-6F))
        return {0.0F, 0.0F, 1.0F};
    return {-dx / length, -dy / length, -dz / length};
}

float cornerOpenness(const SampleGrid& grid, int i, int j, int k, std::int32_t iso)
{
    int dense = 0;
    for (int c = -1; c <= 1; ++c)
        for (int b = -1; b <= 1; ++b)
            for (int a = -1; a <= 1; ++a) {
                const std::int32_t value = grid.at(i + a, j + b, k + c);
                dense += value != kMissing && value >= iso ? 1 : 0;
            }
    return std::pow(static_cast<float>(27 - dense) / 27.0F, 0.7F);
}

/// The corner values of cube (i, j, k) and its case: bit c set when corner c is at or
/// above the iso level.
int cubeCase(const SampleGrid& grid, int i, int j, int k, std::int32_t iso, std::array<std::int32_t, 8>& values)
{
    int cubeIndex = 0;
    for (std::size_t c = 0; c < 8; ++c) {
        values[c] = grid.values[grid.index(i + kCornerOffsets[c][0], j + kCornerOffsets[c][1], k + kCornerOffsets[c][2])];
        cubeIndex |= values[c] >= iso ? (1 << c) : 0;
    }
    return cubeIndex;
}

bool crossesSurface(int cubeIndex)
{
    return cubeIndex != 0 && cubeIndex != 255 && marchingCubesTables().edges[static_cast<std::size_t>(cubeIndex)] != 0;
}

/// The cubes the surface crosses, as (j << 32 | k) per column i, each column in j, then
/// k order: the order in which the mesh lists its triangles. Found plane by plane, so
/// the walk reads the grid in memory order; only the few surface cubes are then
/// revisited column by column.
std::optional<std::vector<std::vector<std::uint64_t>>>
surfaceCubesByColumn(const SampleGrid& grid, std::int32_t iso, const volume::VolumeWorkCancellation* cancellation)
{
    const int planes = grid.nz - 1;
    std::vector<std::vector<std::uint64_t>> perPlane(static_cast<std::size_t>(planes)); // (j << 32 | i)
    const bool finished = forEachPlane(planes, cancellation, [&](int k) {
        std::array<std::int32_t, 8> values{};
        auto& found = perPlane[static_cast<std::size_t>(k)];
        for (int j = 0; j + 1 < grid.ny; ++j)
            for (int i = 0; i + 1 < grid.nx; ++i)
                if (crossesSurface(cubeCase(grid, i, j, k, iso, values)))
                    found.push_back(static_cast<std::uint64_t>(j) << 32 | static_cast<std::uint32_t>(i));
    });
    if (!finished)
        return std::nullopt;
    std::vector<std::vector<std::uint64_t>> columns(static_cast<std::size_t>(grid.nx - 1));
    for (int k = 0; k < planes; ++k)
        for (const std::uint64_t cube : perPlane[static_cast<std::size_t>(k)])
            columns[cube & 0xFFFFFFFFU].push_back((cube & ~std::uint64_t{0xFFFFFFFFU}) | static_cast<std::uint32_t>(k));
    // Within a column the cubes arrived in k order; sorting the (j, k) keys gives the
    // mesh's j-then-k order.
    core::parallelFor(0, columns.size(), [&](std::size_t i) { std::ranges::sort(columns[i]); });
    return columns;
}

/// Appends the triangles of cube (i, j, k).
void marchCube(const SampleGrid& grid, int i, int j, int k, std::int32_t iso, const std::array<float, 3>& cellMM,
               std::vector<float>& vertices)
{
    const MarchingCubesTables& tables = marchingCubesTables();
    std::array<std::int32_t, 8> values{};
    const int cubeIndex = cubeCase(grid, i, j, k, iso, values);
    const std::uint16_t edgeMask = tables.edges[static_cast<std::size_t>(cubeIndex)];
    std::array<Corner, 8> corners{};
    for (std::size_t c = 0; c < 8; ++c) {
        const int ci = i + kCornerOffsets[c][0];
        const int cj = j + kCornerOffsets[c][1];
        const int ck = k + kCornerOffsets[c][2];
        corners[c] = {values[c], cornerNormal(grid, ci, cj, ck), cornerOpenness(grid, ci, cj, ck, iso)};
    }
    std::array<std::array<float, 7>, 12> edgeVertices{};
    for (std::size_t e = 0; e < 12; ++e) {
        if (((edgeMask >> e) & 1U) == 0)
            continue;
        const auto a = static_cast<std::size_t>(kEdgeCorners[e][0]);
        const auto b = static_cast<std::size_t>(kEdgeCorners[e][1]);
        const Corner& ca = corners[a];
        const Corner& cb = corners[b];
        const float t = cb.value == ca.value ? 0.5F
                                             : static_cast<float>(iso - static_cast<double>(ca.value)) /
                                                   static_cast<float>(static_cast<double>(cb.value) - ca.value);
        auto& v = edgeVertices[e];
        const std::array<int, 3> base{i, j, k};
        for (std::size_t axis = 0; axis < 3; ++axis) {
            const auto pa = static_cast<float>(base[axis] + kCornerOffsets[a][axis]);
            const auto pb = static_cast<float>(base[axis] + kCornerOffsets[b][axis]);
            v[axis] = cellMM[axis] * (pa + t * (pb - pa));
        }
        std::array<float, 3> n{};
        float length = 0.0F;
        for (std::size_t axis = 0; axis < 3; ++axis) {
            n[axis] = (1.0F - t) * ca.normal[axis] + t * cb.normal[axis];
            length += n[axis] * n[axis];
        }
        length = std::sqrt(length);
        for (std::size_t axis = 0; axis < 3; ++axis)
            v[3 + axis] = length > 0.0F ? n[axis] / length : (axis == 2 ? 1.0F : 0.0F);
        v[6] = (1.0F - t) * ca.openness + t * cb.openness;
    }
    const auto& row = tables.triangles[static_cast<std::size_t>(cubeIndex)];
    for (std::size_t n = 0; n < row.size() && row[n] >= 0; ++n) {
        const auto& v = edgeVertices[static_cast<std::size_t>(row[n])];
        vertices.insert(vertices.end(), v.begin(), v.end());
    }
}

} // namespace

std::vector<std::int32_t> smoothMarchingCubesSamples(std::span<const std::int32_t> samples, int nx, int ny, int nz)
{
    if (nx < 1 || ny < 1 || nz < 1)
        return {};
    SampleGrid grid(nx, ny, nz);
    if (grid.count != samples.size())
        return {};
    std::copy(samples.begin(), samples.end(), grid.values.get());
    SampleGrid scratch(nx, ny, nz);
    smoothPass(grid, scratch, 0, nullptr);
    smoothPass(scratch, grid, 1, nullptr);
    smoothPass(grid, scratch, 2, nullptr);
    return std::vector<std::int32_t>(scratch.values.get(), scratch.values.get() + scratch.count);
}

std::string marchingCubesEndLine(std::size_t vertices, std::size_t triangles, double seconds)
{
    char text[128];
    std::snprintf(text, sizeof text, "[MC] build end verts=%zu tris=%zu in %.2fs", vertices, triangles, seconds);
    return text;
}

AnatomyMesh marchingCubesMesh(const volume::Volume& volume, std::int32_t isoLevelHU, int step,
                              const volume::VolumeWorkCancellation* cancellation)
{
    const int s = std::max(step, 1);
    const int nx = volume.cols / s;
    const int ny = volume.rows / s;
    const int nz = volume.slices / s;
    if (nx < 2 || ny < 2 || nz < 2 || volume.data.size() != volume.voxelCount())
        return AnatomyMesh::empty();

    SampleGrid grid(nx, ny, nz);
    SampleGrid scratch(nx, ny, nz);
    if (!fillGrid(volume, s, grid, cancellation) || !smoothPass(grid, scratch, 0, cancellation) ||
        !smoothPass(scratch, grid, 1, cancellation) || !smoothPass(grid, scratch, 2, cancellation))
        return AnatomyMesh::empty();
    std::swap(grid, scratch);
    scratch.values.reset();

    const std::size_t cubes = static_cast<std::size_t>(nx - 1) * static_cast<std::size_t>(ny - 1) *
                              static_cast<std::size_t>(nz - 1);
    anatomyLog("[MC] build start nx=" + std::to_string(nx) + " ny=" + std::to_string(ny) + " nz=" +
               std::to_string(nz) + " cubes=" + std::to_string(cubes) + " thresholdHU=" + std::to_string(isoLevelHU));
    const auto start = std::chrono::steady_clock::now();

    const std::array<float, 3> cellMM{static_cast<float>(s * volume.voxelSpacing.x),
                                      static_cast<float>(s * volume.voxelSpacing.y),
                                      static_cast<float>(s * volume.voxelSpacing.z)};
    const auto surfaceCubes = surfaceCubesByColumn(grid, isoLevelHU, cancellation);
    if (!surfaceCubes)
        return AnatomyMesh::empty();
    std::vector<std::vector<float>> columns(static_cast<std::size_t>(nx - 1));
    std::atomic<bool> stop{false};
    core::parallelFor(0, columns.size(), [&](std::size_t i) {
        if (stop.load(std::memory_order_relaxed) || cancelled(cancellation)) {
            stop.store(true, std::memory_order_relaxed);
            return;
        }
        for (const std::uint64_t cube : (*surfaceCubes)[i])
            marchCube(grid, static_cast<int>(i), static_cast<int>(cube >> 32), static_cast<int>(cube & 0xFFFFFFFFU),
                      isoLevelHU, cellMM, columns[i]);
    });
    if (stop.load())
        return AnatomyMesh::empty();

    AnatomyMesh mesh;
    std::size_t floats = 0;
    for (const auto& column : columns)
        floats += column.size();
    mesh.vertices.reserve(floats);
    for (auto& column : columns) {
        mesh.vertices.insert(mesh.vertices.end(), column.begin(), column.end());
        column = {};
    }
    const std::size_t vertexCount = mesh.vertices.size() / 7;
    mesh.indices.resize(vertexCount);
    for (std::size_t n = 0; n < vertexCount; ++n)
        mesh.indices[n] = static_cast<std::uint32_t>(n);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    anatomyLog(marchingCubesEndLine(vertexCount, vertexCount / 3, seconds));
    return mesh;
}

} // namespace quor::anatomy
