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

/// The sampled and smoothed grid, index i + nx (j + ny k).
class SampleGrid {
public:
    SampleGrid(int sizeX, int sizeY, int sizeZ)
        : nx(sizeX), ny(sizeY), nz(sizeZ),
          values(static_cast<std::size_t>(sizeX) * static_cast<std::size_t>(sizeY) * static_cast<std::size_t>(sizeZ))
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

    int nx, ny, nz;
    std::vector<std::int32_t> values;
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

/// One 3-tap mean pass along `axis` (0 = i, 1 = j, 2 = k) from `source` into `grid`.
bool smoothPass(const SampleGrid& source, SampleGrid& grid, int axis,
                const volume::VolumeWorkCancellation* cancellation)
{
    const std::array<int, 3> d{axis == 0 ? 1 : 0, axis == 1 ? 1 : 0, axis == 2 ? 1 : 0};
    return forEachPlane(grid.nz, cancellation, [&](int k) {
        for (int j = 0; j < grid.ny; ++j)
            for (int i = 0; i < grid.nx; ++i) {
                const std::int32_t centre = source.at(i, j, k);
                if (centre == kMissing) {
                    grid.values[grid.index(i, j, k)] = kMissing;
                    continue;
                }
                std::int64_t sum = centre;
                std::int64_t count = 1;
                for (const int sign : {-1, 1}) {
                    const std::int32_t neighbour = source.at(i + sign * d[0], j + sign * d[1], k + sign * d[2]);
                    if (neighbour != kMissing) {
                        sum += neighbour;
                        ++count;
                    }
                }
                grid.values[grid.index(i, j, k)] = static_cast<std::int32_t>(sum / count);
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

/// Appends the triangles of every cube of column i, in j, k order.
void marchColumn(const SampleGrid& grid, int i, std::int32_t iso, const std::array<float, 3>& cellMM,
                 std::vector<float>& vertices)
{
    const MarchingCubesTables& tables = marchingCubesTables();
    for (int j = 0; j + 1 < grid.ny; ++j)
        for (int k = 0; k + 1 < grid.nz; ++k) {
            std::array<std::int32_t, 8> values{};
            int cubeIndex = 0;
            for (std::size_t c = 0; c < 8; ++c) {
                values[c] = grid.values[grid.index(i + kCornerOffsets[c][0], j + kCornerOffsets[c][1],
                                                   k + kCornerOffsets[c][2])];
                cubeIndex |= values[c] >= iso ? (1 << c) : 0;
            }
            const std::uint16_t edgeMask = tables.edges[static_cast<std::size_t>(cubeIndex)];
            if (cubeIndex == 0 || cubeIndex == 255 || edgeMask == 0)
                continue;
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
}

} // namespace

std::vector<std::int32_t> smoothMarchingCubesSamples(std::span<const std::int32_t> samples, int nx, int ny, int nz)
{
    SampleGrid grid(nx, ny, nz);
    if (grid.values.size() != samples.size())
        return {};
    std::copy(samples.begin(), samples.end(), grid.values.begin());
    SampleGrid scratch(nx, ny, nz);
    smoothPass(grid, scratch, 0, nullptr);
    smoothPass(scratch, grid, 1, nullptr);
    smoothPass(grid, scratch, 2, nullptr);
    return std::move(scratch.values);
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
    scratch.values = {};

    const std::size_t cubes = static_cast<std::size_t>(nx - 1) * static_cast<std::size_t>(ny - 1) *
                              static_cast<std::size_t>(nz - 1);
    anatomyLog("[MC] build start nx=" + std::to_string(nx) + " ny=" + std::to_string(ny) + " nz=" +
               std::to_string(nz) + " cubes=" + std::to_string(cubes) + " thresholdHU=" + std::to_string(isoLevelHU));
    const auto start = std::chrono::steady_clock::now();

    const std::array<float, 3> cellMM{static_cast<float>(s * volume.voxelSpacing.x),
                                      static_cast<float>(s * volume.voxelSpacing.y),
                                      static_cast<float>(s * volume.voxelSpacing.z)};
    std::vector<std::vector<float>> columns(static_cast<std::size_t>(nx - 1));
    std::atomic<bool> stop{false};
    core::parallelFor(0, columns.size(), [&](std::size_t i) {
        if (stop.load(std::memory_order_relaxed) || cancelled(cancellation)) {
            stop.store(true, std::memory_order_relaxed);
            return;
        }
        marchColumn(grid, static_cast<int>(i), isoLevelHU, cellMM, columns[i]);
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
