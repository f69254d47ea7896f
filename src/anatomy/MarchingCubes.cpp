// SPDX-License-Identifier: LicenseRef-Quor
#include "anatomy/MarchingCubes.h"

#include "anatomy/AnatomyLog.h"
#include "anatomy/MarchingCubesSampler.h"
#include "anatomy/VectorLanes.h"
#include "core/Parallel.h"
#include "volume/Volume.h"
#include "volume/VolumeWorkCancellation.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace quor::anatomy {
namespace {

using namespace detail;

constexpr std::array<std::array<int, 3>, 8> kCornerOffsets{
    {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}}};
constexpr std::array<std::array<int, 2>, 12> kEdgeCorners{
    {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6}, {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}}};

/// A cube edge as the grid edge it is: the corner it leaves from toward greater i, j or k
/// (its lower end) and the axis it runs along. Every cube sharing a grid edge reads the
/// same vertex, made once from the lower end.
struct EdgeStart {
    std::array<int, 3> offset;
    unsigned axis;
};
/// The number of set bits of 3-bit sets of edges (-O2 for the plain x86-64 target calls a
/// library function for std::popcount).
constexpr std::array<std::uint8_t, 8> kEdgeCount{0, 1, 1, 2, 1, 2, 2, 3};

constexpr std::array<EdgeStart, 12> kEdgeStarts = [] {
    std::array<EdgeStart, 12> starts{};
    for (std::size_t e = 0; e < 12; ++e) {
        const auto& a = kCornerOffsets[static_cast<std::size_t>(kEdgeCorners[e][0])];
        const auto& b = kCornerOffsets[static_cast<std::size_t>(kEdgeCorners[e][1])];
        for (unsigned axis = 0; axis < 3; ++axis)
            if (a[axis] != b[axis])
                starts[e] = {a[axis] < b[axis] ? a : b, axis};
    }
    return starts;
}();

bool meshingCancelled(const volume::VolumeWorkCancellation* cancellation)
{
    return cancellation && cancellation->isCancelled();
}

/// Openness by the count of dense points in the 3 x 3 x 3 block around a corner.
const std::array<float, 28>& opennessByDenseCount()
{
    static const std::array<float, 28> table = [] {
        std::array<float, 28> values{};
        for (std::size_t dense = 0; dense < values.size(); ++dense)
            values[dense] = std::pow(static_cast<float>(27 - static_cast<int>(dense)) / 27.0F, 0.7F);
        return values;
    }();
    return table;
}

/// Triangles per cube index.
const std::array<std::uint8_t, 256>& trianglesByCubeIndex()
{
    static const std::array<std::uint8_t, 256> table = [] {
        std::array<std::uint8_t, 256> counts{};
        const MarchingCubesTables& tables = marchingCubesTables();
        for (std::size_t index = 0; index < 256; ++index) {
            std::size_t n = 0;
            while (n < 16 && tables.triangles[index][n] >= 0)
                ++n;
            counts[index] = static_cast<std::uint8_t>(n / 3);
        }
        return counts;
    }();
    return table;
}

struct Corner {
    std::int32_t value;
    std::array<float, 3> normal;
    float openness;
};

/// Cubes per block along i, j and k: small enough that a block's smoothing stays in
/// the core's cache, large enough that the margins add little.
constexpr std::array<int, 3> kBlockCubes{64, 32, 32};

/// Writes to `vertices` the first vertex of each of `count` points' edge sets from `edges`
/// on, numbering crossings from `start` on; returns the number after the last.
std::uint32_t numberPoints(const std::uint8_t* edges, std::size_t count, std::uint32_t start, std::uint32_t* vertices)
{
    // The lanes shifted up by `s`, zeros coming in.
    const auto up = [](Uint8x16 v, auto s) {
        constexpr int n = decltype(s)::value;
        const Uint8x16 zero{};
        return __builtin_shufflevector(zero, v, 16 - n, 17 - n, 18 - n, 19 - n, 20 - n, 21 - n, 22 - n, 23 - n, 24 - n,
                                       25 - n, 26 - n, 27 - n, 28 - n, 29 - n, 30 - n, 31 - n);
    };
    const auto widened = [](Uint8x16 v, std::size_t quarter) {
        switch (quarter) {
        case 0: return __builtin_convertvector(__builtin_shufflevector(v, v, 0, 1, 2, 3), Uint32x4);
        case 1: return __builtin_convertvector(__builtin_shufflevector(v, v, 4, 5, 6, 7), Uint32x4);
        case 2: return __builtin_convertvector(__builtin_shufflevector(v, v, 8, 9, 10, 11), Uint32x4);
        default: return __builtin_convertvector(__builtin_shufflevector(v, v, 12, 13, 14, 15), Uint32x4);
        }
    };
    std::uint32_t vertex = start;
    std::size_t m = 0;
    // Sixteen at a time: the counts before each lane by prefix sums in doubling steps
    // (at most 48, so bytes hold them).
    for (; m + 16 <= count; m += 16) {
        const Uint8x16 sets = loadLanes<Uint8x16>(edges + m);
        const Uint8x16 counts = (sets & 1) + (sets >> 1 & 1) + (sets >> 2 & 1);
        Uint8x16 sums = counts + up(counts, std::integral_constant<int, 1>{});
        sums += up(sums, std::integral_constant<int, 2>{});
        sums += up(sums, std::integral_constant<int, 4>{});
        sums += up(sums, std::integral_constant<int, 8>{});
        const Uint8x16 before = sums - counts;
        for (std::size_t quarter = 0; quarter < 4; ++quarter)
            storeLanes(vertices + m + 4 * quarter, widened(before, quarter) + vertex);
        vertex += sums[15];
    }
    for (; m < count; ++m) {
        vertices[m] = vertex;
        vertex += kEdgeCount[edges[m]];
    }
    return vertex;
}

/// Whether the eight bytes from `at` on are all zero.
bool allZero8(const std::uint8_t* at)
{
    std::uint64_t word = 0;
    std::memcpy(&word, at, sizeof word);
    return word == 0;
}

/// The kind of a row of dense marks with both 0 and 1 among them.
constexpr std::uint8_t kMixedRow = 2;

/// The kind of `count` dense marks (0 or 1 each) from `dense` on: 0 or 1 when all are
/// that, else kMixedRow.
std::uint8_t rowKind(const std::uint8_t* dense, std::size_t count)
{
    Uint8x16 any{};
    Uint8x16 all = Uint8x16{} + 1;
    std::size_t m = 0;
    for (; m + 16 <= count; m += 16) {
        const Uint8x16 marks = loadLanes<Uint8x16>(dense + m);
        any |= marks;
        all &= marks;
    }
    unsigned anyMark = 0;
    unsigned allMarks = 1;
    for (int lane = 0; lane < 16; ++lane) {
        anyMark |= any[lane];
        allMarks &= all[lane];
    }
    for (; m < count; ++m) {
        anyMark |= dense[m];
        allMarks &= dense[m];
    }
    return anyMark == 0 ? 0 : allMarks == 1 ? 1 : kMixedRow;
}

/// Bytes past a block's dense marks that may be read.
constexpr std::size_t kDensePadding = 16;

/// The crossed edges of `count` points' edge sets from `edges` on.
std::uint32_t crossingCount(const std::uint8_t* edges, std::size_t count)
{
    // A lane adds at most 3 per step, and rows have fewer than 16 x 85 points.
    static_assert(kBlockCubes[0] + 1 < 16 * 85);
    Uint8x16 lanes{};
    std::size_t m = 0;
    for (; m + 16 <= count; m += 16) {
        const Uint8x16 sets = loadLanes<Uint8x16>(edges + m);
        lanes += (sets & 1) + (sets >> 1 & 1) + (sets >> 2 & 1);
    }
    std::uint32_t total = 0;
    for (int lane = 0; lane < 16; ++lane)
        total += lanes[lane];
    for (; m < count; ++m)
        total += kEdgeCount[edges[m]];
    return total;
}

/// The vertices and triangles of blocks of cubes, one block at a time with buffers kept
/// from block to block. A block's samples are smoothed in a box two points wider than its
/// corners on every side inside the grid: one point for the neighbours of the normals and
/// the openness, one more so that the passes see every sample those read.
class BlockMesher {
public:
    BlockMesher(const Sampler& sampler, const RangeGrid& ranges, GridShape grid, std::int32_t iso,
                std::array<float, 3> cellMM)
        : m_sampler(sampler), m_ranges(ranges), m_grid(grid), m_iso(iso), m_cellMM(cellMM),
          m_planes(static_cast<std::size_t>(kBlockCubes[0] + 5) * static_cast<std::size_t>(kBlockCubes[1] + 5))
    {
        const auto largest = static_cast<std::size_t>(kBlockCubes[0] + 5) * static_cast<std::size_t>(kBlockCubes[1] + 5) *
                             static_cast<std::size_t>(kBlockCubes[2] + 5);
        m_samples.reset(new std::int32_t[largest]);
        // Zeroed and padded: the neighbour counts read a word, one byte past the last point.
        m_dense.reset(new std::uint8_t[largest + kDensePadding]());
        m_rowKinds.reset(new std::uint8_t[static_cast<std::size_t>(kBlockCubes[1] + 5) * static_cast<std::size_t>(kBlockCubes[2] + 5)]);
        const auto points = static_cast<std::size_t>(kBlockCubes[0] + 1) * static_cast<std::size_t>(kBlockCubes[1] + 1) *
                            static_cast<std::size_t>(kBlockCubes[2] + 1);
        m_pointVertex.reset(new std::uint32_t[points]);
        m_pointEdges.reset(new std::uint8_t[points]);
        m_rowCrossed.reset(new std::uint8_t[points / (kBlockCubes[0] + 1)]);
    }

    /// Samples, smooths and marks the dense points of the cubes ci x cj x ck; false when
    /// no surface can cross them.
    bool prepare(Span ci, Span cj, Span ck)
    {
        const Box near{widened({ci.lo, ci.hi + 1}, 1, m_grid.nx), widened({cj.lo, cj.hi + 1}, 1, m_grid.ny),
                       widened({ck.lo, ck.hi + 1}, 1, m_grid.nz)};
        // Smoothing only averages, so every smoothed corner lies within the range of the
        // samples around it: a block whose samples are all on one side has no surface.
        const auto [least, greatest] = m_ranges.range(near);
        if (least >= m_iso || greatest < m_iso)
            return false;
        // The range grid's cells reach up to five points past the box, so a block may pass
        // it with its surface only out there (one in six of those that pass, in a skull-sized
        // label volume). The box's own samples, read into the cache here for the smoothing,
        // show that before the smoothing is paid for.
        const auto [boxLeast, boxGreatest] = m_sampler.range(near);
        if (boxLeast >= m_iso || boxGreatest < m_iso)
            return false;
        m_cubes = {ci, cj, ck};
        m_box = {widened(near.x, 1, m_grid.nx), widened(near.y, 1, m_grid.ny), widened(near.z, 1, m_grid.nz)};
        const Box& box = m_box;
        smoothBoxByPlanes(
            box, m_planes, m_samples.get(),
            [&](int j, int k, std::int32_t* row) { return m_sampler.fillRow(box, box.y.lo + j, box.z.lo + k, row); },
            [&](int k, const std::int32_t* plane) {
                std::uint8_t* dense = m_dense.get() + box.index(box.x.lo, box.y.lo, box.z.lo + k);
                denseRow(dense, plane, box.planeSize(), m_iso);
                const auto rows = static_cast<std::size_t>(box.y.size());
                for (std::size_t j = 0; j < rows; ++j)
                    m_rowKinds[j + rows * static_cast<std::size_t>(k)] = rowKind(dense + j * box.rowSize(), box.rowSize());
            });
        return true;
    }

    /// For a prepared block that has triangles: the crossed edges of its points up to its
    /// far faces (not written for rows without crossings), and where the cubes' edges
    /// start among them.
    void prepareWriting()
    {
        const Span x = m_cubes.x;
        const auto count = static_cast<std::size_t>(x.size() + 1);
        for (int k = m_cubes.z.lo; k <= m_cubes.z.hi; ++k)
            for (int j = m_cubes.y.lo; j <= m_cubes.y.hi; ++j) {
                const std::size_t at = pointIndex(x.lo, j, k);
                // A row of points on one side, as are its next rows along j and k where the
                // grid has them, has no crossed edge.
                const std::uint8_t kind = rowKindAt(j, k);
                const bool sameSide = kind != kMixedRow && (j + 1 == m_grid.ny || rowKindAt(j + 1, k) == kind) &&
                                      (k + 1 == m_grid.nz || rowKindAt(j, k + 1) == kind);
                m_rowCrossed[at / count] = !sameSide && rowEdges(x.lo, j, k, count, m_pointEdges.get() + at) ? 1 : 0;
            }
        for (std::size_t e = 0; e < 12; ++e) {
            const auto [di, dj, dk] = kEdgeStarts[e].offset;
            m_edgeStartOffsets[e] = pointIndex(m_cubes.x.lo + di, m_cubes.y.lo + dj, m_cubes.z.lo + dk);
        }
    }

    /// A list the block's user keeps its surface cubes in, kept from block to block.
    std::vector<std::uint32_t>& surfaceCubes() { return m_surfaceCubes; }

    /// Calls `visit(i, j, k, cubeIndex, triangles)` for every cube of the prepared block
    /// that the surface crosses, k outermost, then j, then i.
    template <typename Visit>
    void forEachSurfaceCube(Visit&& visit) const
    {
        const auto& triangles = trianglesByCubeIndex();
        const Span ci = m_cubes.x;
        for (int k = m_cubes.z.lo; k < m_cubes.z.hi; ++k)
            for (int j = m_cubes.y.lo; j < m_cubes.y.hi; ++j) {
                // Cubes between four rows of points all on one side have no surface.
                if (const std::uint8_t kind = rowKindAt(j, k); kind != kMixedRow && rowKindAt(j + 1, k) == kind &&
                                                               rowKindAt(j, k + 1) == kind && rowKindAt(j + 1, k + 1) == kind)
                    continue;
                const std::uint8_t* d00 = m_dense.get() + m_box.index(ci.lo, j, k);
                const std::uint8_t* d10 = m_dense.get() + m_box.index(ci.lo, j + 1, k);
                const std::uint8_t* d01 = m_dense.get() + m_box.index(ci.lo, j, k + 1);
                const std::uint8_t* d11 = m_dense.get() + m_box.index(ci.lo, j + 1, k + 1);
                const auto cubeIndex = [&](std::size_t m) {
                    return d00[m] | d00[m + 1] << 1 | d10[m + 1] << 2 | d10[m] << 3 | d01[m] << 4 | d01[m + 1] << 5 |
                           d11[m + 1] << 6 | d11[m] << 7;
                };
                const auto n = static_cast<std::size_t>(ci.size());
                std::size_t m = 0;
                // Sixteen cubes at a time, looked at one by one only when the surface crosses one.
                for (; m + 16 <= n; m += 16) {
                    const Uint8x16 index = loadLanes<Uint8x16>(d00 + m) | loadLanes<Uint8x16>(d00 + m + 1) << 1 |
                                           loadLanes<Uint8x16>(d10 + m + 1) << 2 | loadLanes<Uint8x16>(d10 + m) << 3 |
                                           loadLanes<Uint8x16>(d01 + m) << 4 | loadLanes<Uint8x16>(d01 + m + 1) << 5 |
                                           loadLanes<Uint8x16>(d11 + m + 1) << 6 | loadLanes<Uint8x16>(d11 + m) << 7;
                    const Uint8x16 crossed = (index != 0) & (index != 255);
                    std::uint64_t halves[2];
                    std::memcpy(halves, &crossed, sizeof halves);
                    if ((halves[0] | halves[1]) == 0)
                        continue;
                    for (std::size_t lane = 0; lane < 16; ++lane)
                        if (const std::uint8_t count = triangles[index[lane]]; count != 0)
                            visit(ci.lo + static_cast<int>(m + lane), j, k, index[lane], count);
                }
                for (; m < n; ++m) {
                    const auto index = static_cast<std::uint8_t>(cubeIndex(m));
                    if (const std::uint8_t count = triangles[index]; count != 0)
                        visit(ci.lo + static_cast<int>(m), j, k, index, count);
                }
            }
    }

    /// The block's own points: its cubes' lower corners, and along an axis where it is the
    /// last block the grid's last points too. A point owns the grid edges that leave it
    /// toward greater i, j and k, and so the vertices on them.
    Span ownPoints(int axis) const
    {
        const Span cubes = axis == 0 ? m_cubes.x : axis == 1 ? m_cubes.y : m_cubes.z;
        const int points = axis == 0 ? m_grid.nx : axis == 1 ? m_grid.ny : m_grid.nz;
        return {cubes.lo, cubes.hi + (cubes.hi == points - 1 ? 1 : 0)};
    }

    /// After `prepareWriting`: the vertices (crossed edges) of each row of the block's own
    /// points, rows (j, k) numbered j fastest, as starts: element r is the count before
    /// row r and the last the block's total.
    std::vector<std::uint32_t> ownRowStarts() const
    {
        const Span x = ownPoints(0), y = ownPoints(1), z = ownPoints(2);
        std::vector<std::uint32_t> starts(static_cast<std::size_t>(y.size()) * static_cast<std::size_t>(z.size()) + 1, 0);
        const auto count = static_cast<std::size_t>(x.size());
        const auto rowPoints = static_cast<std::size_t>(m_cubes.x.size() + 1);
        std::size_t row = 0;
        for (int k = z.lo; k < z.hi; ++k)
            for (int j = y.lo; j < y.hi; ++j, ++row) {
                const std::size_t at = pointIndex(x.lo, j, k);
                const std::uint32_t crossings = m_rowCrossed[at / rowPoints] != 0 ? crossingCount(m_pointEdges.get() + at, count) : 0;
                starts[row + 1] = starts[row] + crossings;
            }
        return starts;
    }

    /// Whether an edge of row (j, k) of the block's points up to its far faces is crossed
    /// (after `prepareWriting`).
    bool rowCrossed(int j, int k) const
    {
        return m_rowCrossed[pointIndex(m_cubes.x.lo, j, k) / static_cast<std::size_t>(m_cubes.x.size() + 1)] != 0;
    }

    /// Numbers the crossed edges of row (j, k) of the block's points up to its far faces
    /// (after `ownRowStarts`), the rows and points there belonging to the blocks after it.
    /// `start` is the vertex of the row's first own crossing, `nextStart` that of the
    /// last point when the block after along i owns it.
    void numberRow(int j, int k, std::uint32_t start, std::uint32_t nextStart)
    {
        const Span x = m_cubes.x;
        const std::size_t at = pointIndex(x.lo, j, k);
        const auto count = static_cast<std::size_t>(x.size() + 1);
        if (m_rowCrossed[at / count] == 0)
            return;
        const std::size_t before = count - 1;
        const std::uint32_t vertex = numberPoints(m_pointEdges.get() + at, before, start, m_pointVertex.get() + at);
        m_pointVertex[at + before] = x.hi != m_grid.nx - 1 ? nextStart : vertex;
    }

    /// Writes the vertices of the block's own crossed edges, numbered by `numberRow`.
    /// Corners are worked out where used rather than kept for the block: a table of them
    /// all is larger than the core's cache, and each would be a miss. Along a row, the far
    /// corner of a point's edge along i is the next point's own.
    void writeVertices(float* vertices) const
    {
        const Span x = ownPoints(0), y = ownPoints(1), z = ownPoints(2);
        const auto rowPoints = static_cast<std::size_t>(m_cubes.x.size() + 1);
        const std::array<std::size_t, 3> strides{1, m_box.rowSize(), m_box.planeSize()};
        for (int k = z.lo; k < z.hi; ++k)
            for (int j = y.lo; j < y.hi; ++j) {
                const std::size_t first = pointIndex(x.lo, j, k);
                if (m_rowCrossed[first / rowPoints] == 0)
                    continue;
                Corner next{};
                int nextI = -1;
                for (int i = x.lo; i < x.hi; ++i) {
                    const std::size_t at = first + static_cast<std::size_t>(i - x.lo);
                    // Most points of a crossed row have no crossing: passed over eight at a time.
                    if (i + 8 <= x.hi && allZero8(m_pointEdges.get() + at)) {
                        i += 7;
                        continue;
                    }
                    const unsigned edges = m_pointEdges[at];
                    if (edges == 0)
                        continue;
                    const std::size_t index = m_box.index(i, j, k);
                    const Corner here = nextI == i ? next : corner(index, i, j, k);
                    std::uint32_t vertex = m_pointVertex[at];
                    for (unsigned axis = 0; axis < 3; ++axis) {
                        if (((edges >> axis) & 1U) == 0)
                            continue;
                        const Corner there = corner(index + strides[axis], i + (axis == 0 ? 1 : 0), j + (axis == 1 ? 1 : 0),
                                                    k + (axis == 2 ? 1 : 0));
                        edgeVertex(here, there, {i, j, k}, axis, vertices + std::size_t{7} * vertex++);
                        if (axis == 0) {
                            next = there;
                            nextI = i + 1;
                        }
                    }
                }
            }
    }

    /// Writes the vertex indices of the triangles of cube (i, j, k) of the prepared and
    /// numbered block, of index `cubeIndex`, from `target` on; returns the end.
    std::uint32_t* writeCube(int i, int j, int k, std::uint8_t cubeIndex, std::uint32_t* target) const
    {
        const std::size_t at = pointIndex(i, j, k);
        const auto& row = m_tables.triangles[static_cast<std::size_t>(cubeIndex)];
        for (std::size_t n = 0; n < row.size() && row[n] >= 0; ++n) {
            const EdgeStart& edge = kEdgeStarts[static_cast<std::size_t>(row[n])];
            const std::size_t point = at + m_edgeStartOffsets[static_cast<std::size_t>(row[n])];
            *target++ = m_pointVertex[point] + kEdgeCount[m_pointEdges[point] & ((1U << edge.axis) - 1U)];
        }
        return target;
    }

private:
    /// The dense points among grid point (i, j, k), stored at `index` of the box, and its
    /// grid neighbours in the 3 x 3 x 3 block around it (all in the box). Counted for the
    /// corners in use only: a few in a hundred of the box's points.
    int denseAround(std::size_t index, int i, int j, int k) const
    {
        const auto sx = static_cast<std::ptrdiff_t>(m_box.rowSize());
        const auto plane = static_cast<std::ptrdiff_t>(m_box.planeSize());
        const int i0 = i > 0 ? -1 : 0, i1 = i + 1 < m_grid.nx ? 1 : 0;
        const int j0 = j > 0 ? -1 : 0, j1 = j + 1 < m_grid.ny ? 1 : 0;
        const int k0 = k > 0 ? -1 : 0, k1 = k + 1 < m_grid.nz ? 1 : 0;
        if (i0 + j0 + k0 == -3 && i1 + j1 + k1 == 3)
            return denseAroundInside(index);
        int count = 0;
        for (int c = k0; c <= k1; ++c)
            for (int b = j0; b <= j1; ++b) {
                const std::uint8_t* row = m_dense.get() + static_cast<std::ptrdiff_t>(index) + c * plane + b * sx;
                for (int a = i0; a <= i1; ++a)
                    count += row[a];
            }
        return count;
    }

    /// The kind of the box's row (j, k) of dense marks.
    std::uint8_t rowKindAt(int j, int k) const
    {
        const auto rows = static_cast<std::size_t>(m_box.y.size());
        return m_rowKinds[static_cast<std::size_t>(j - m_box.y.lo) + rows * static_cast<std::size_t>(k - m_box.z.lo)];
    }

    /// `denseAround` for a point with all its neighbours in the grid: the nine rows of three
    /// read as words, whose bytes (0 or 1 each) add up without carries.
    int denseAroundInside(std::size_t index) const
    {
        const std::size_t sx = m_box.rowSize();
        const std::size_t plane = m_box.planeSize();
        const std::uint8_t* first = m_dense.get() + (index - 1 - plane - sx);
        std::uint32_t bytes = 0;
        for (std::size_t c = 0; c < 3; ++c)
            for (std::size_t b = 0; b < 3; ++b) {
                std::uint32_t word = 0;
                std::memcpy(&word, first + c * plane + b * sx, sizeof word);
                bytes += word;
            }
        // The fourth byte of every word is the point after the three: dropped.
        return static_cast<int>((bytes & 0xFFU) + (bytes >> 8 & 0xFFU) + (bytes >> 16 & 0xFFU));
    }

    /// The corner at grid point (i, j, k), stored at `index` of the box. The box holds
    /// the grid's points next to it (its margin).
    Corner corner(std::size_t index, int i, int j, int k) const
    {
        const auto difference = [](std::int32_t a, std::int32_t b) {
            return static_cast<float>(static_cast<std::int64_t>(a) - static_cast<std::int64_t>(b));
        };
        Corner corner{m_samples[index], {0.0F, 0.0F, 1.0F},
                      opennessByDenseCount()[static_cast<std::size_t>(denseAround(index, i, j, k))]};
        const std::int32_t* samples = m_samples.get();
        const auto sx = static_cast<std::ptrdiff_t>(m_box.rowSize());
        const auto plane = static_cast<std::ptrdiff_t>(m_box.planeSize());
        const auto at = [&](bool inGrid, std::ptrdiff_t offset) {
            return inGrid ? samples[static_cast<std::ptrdiff_t>(index) + offset] : kMissing;
        };
        const float dx = difference(at(i + 1 < m_grid.nx, 1), at(i > 0, -1));
        const float dy = difference(at(j + 1 < m_grid.ny, sx), at(j > 0, -sx));
        const float dz = difference(at(k + 1 < m_grid.nz, plane), at(k > 0, -plane));
        const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
        if (length > 1e-6F)
            corner.normal = {-dx / length, -dy / length, -dz / length};
        return corner;
    }

    /// Writes the crossed edges leaving the `count` points of row (j, k) from i on to
    /// `edges`: bit a for the edge to the next point along axis a, when that point is in
    /// the grid. False when none is crossed. The box holds the next points.
    bool rowEdges(int i, int j, int k, std::size_t count, std::uint8_t* edges) const
    {
        const std::uint8_t* dense = m_dense.get() + m_box.index(i, j, k);
        const std::size_t alongJ = j + 1 < m_grid.ny ? m_box.rowSize() : 0;
        const std::size_t alongK = k + 1 < m_grid.nz ? m_box.planeSize() : 0;
        Uint8x16 any{};
        std::size_t m = 0;
        // Without a next point along j or k, the point itself stands in: no crossing.
        for (; m + 16 <= count; m += 16) {
            const Uint8x16 here = loadLanes<Uint8x16>(dense + m);
            // Past the grid's last point along i lies whatever the buffer holds: masked below.
            const Uint8x16 bits = ((here ^ loadLanes<Uint8x16>(dense + m + 1)) & 1) |
                                  (here ^ loadLanes<Uint8x16>(dense + m + alongJ)) << 1 |
                                  (here ^ loadLanes<Uint8x16>(dense + m + alongK)) << 2;
            storeLanes(edges + m, bits);
            any |= bits;
        }
        unsigned tail = 0;
        for (; m < count; ++m) {
            const std::uint8_t here = dense[m];
            edges[m] = static_cast<std::uint8_t>(((here ^ dense[m + 1]) & 1) | (here ^ dense[m + alongJ]) << 1 |
                                                 (here ^ dense[m + alongK]) << 2);
            tail |= edges[m];
        }
        // The grid's last point has no edge along i. The answer may then say crossed for a
        // row whose one crossing was that edge: it only spares looking at rows.
        if (i + static_cast<int>(count) == m_grid.nx)
            edges[count - 1] = static_cast<std::uint8_t>(edges[count - 1] & ~1U);
        std::uint64_t halves[2];
        std::memcpy(halves, &any, sizeof halves);
        return (halves[0] | halves[1] | tail) != 0;
    }

    /// Point (i, j, k)'s place among the block's points up to its far faces.
    std::size_t pointIndex(int i, int j, int k) const
    {
        const auto px = static_cast<std::size_t>(m_cubes.x.size() + 1);
        const auto py = static_cast<std::size_t>(m_cubes.y.size() + 1);
        return static_cast<std::size_t>(i - m_cubes.x.lo) +
               px * (static_cast<std::size_t>(j - m_cubes.y.lo) + py * static_cast<std::size_t>(k - m_cubes.z.lo));
    }

    /// The 7 floats of the vertex where the edge from grid point `p`, corner `ca`, along
    /// `axis` to the next point, corner `cb`, meets the surface, written to `v`. In named
    /// floats rather than arrays: a vector load of floats just stored one by one waits
    /// for the stores to retire.
    void edgeVertex(const Corner& ca, const Corner& cb, std::array<int, 3> p, unsigned axis, float* v) const
    {
        const float t = cb.value == ca.value ? 0.5F
                                             : static_cast<float>(m_iso - static_cast<double>(ca.value)) /
                                                   static_cast<float>(static_cast<double>(cb.value) - ca.value);
        for (std::size_t a = 0; a < 3; ++a) {
            const auto pa = static_cast<float>(p[a]);
            const auto pb = static_cast<float>(p[a] + (a == axis ? 1 : 0));
            v[a] = m_cellMM[a] * (pa + t * (pb - pa));
        }
        const float nx = (1.0F - t) * ca.normal[0] + t * cb.normal[0];
        const float ny = (1.0F - t) * ca.normal[1] + t * cb.normal[1];
        const float nz = (1.0F - t) * ca.normal[2] + t * cb.normal[2];
        const float length = std::sqrt(nx * nx + ny * ny + nz * nz);
        if (length > 0.0F) {
            v[3] = nx / length;
            v[4] = ny / length;
            v[5] = nz / length;
        } else {
            v[3] = 0.0F;
            v[4] = 0.0F;
            v[5] = 1.0F;
        }
        v[6] = (1.0F - t) * ca.openness + t * cb.openness;
    }

    const Sampler& m_sampler;
    /// Asked for once: the tables are made on first use behind a guard every call passes.
    const MarchingCubesTables& m_tables = marchingCubesTables();
    const RangeGrid& m_ranges;
    GridShape m_grid;
    std::int32_t m_iso;
    std::array<float, 3> m_cellMM;
    Box m_cubes;
    Box m_box;
    std::unique_ptr<std::int32_t[]> m_samples;
    SmoothingPlanes m_planes;
    std::unique_ptr<std::uint8_t[]> m_dense;
    /// Per row of the box: whether its dense marks are all 0, all 1 or mixed (`rowKind`).
    std::unique_ptr<std::uint8_t[]> m_rowKinds;
    /// Per point up to the far faces: its first vertex and its crossed edges.
    std::unique_ptr<std::uint32_t[]> m_pointVertex;
    std::unique_ptr<std::uint8_t[]> m_pointEdges;
    /// Per row of points up to the far faces: whether an edge of it is crossed.
    std::unique_ptr<std::uint8_t[]> m_rowCrossed;
    /// Per cube edge: how far its lower end lies from the cube's first corner in points.
    std::array<std::size_t, 12> m_edgeStartOffsets{};
    std::vector<std::uint32_t> m_surfaceCubes;
};

int blocksAlong(int cubes, int perBlock)
{
    return (cubes + perBlock - 1) / perBlock;
}

Span blockSpan(int block, int perBlock, int cubes)
{
    return {block * perBlock, std::min((block + 1) * perBlock, cubes)};
}

/// Until the blocks' places in the mesh are known, a triangle corner names its vertex by
/// the block that owns it, relative to the corner's own block: the top bits say which of
/// the block and the blocks after it along i (1), j (2) and k (4) owns it; then, for the
/// block itself, the vertex among its own, for the others the row of their own points
/// and the crossed edge within that row (a row has at most 3 (kBlockCubes[0] + 1)).
constexpr unsigned kOwnerShift = 29;
constexpr unsigned kRowShift = 8;
static_assert(3 * (kBlockCubes[0] + 1) < (1 << kRowShift));

/// One block's part of the mesh, kept from the pass over the blocks until the mesh is
/// laid out: its own vertices, and its triangles line by line (lines in i, then j order)
/// with corners coded as above. Empty for a block without triangles.
struct BlockPart {
    std::vector<std::uint16_t> lineCounts;
    /// Own vertices before each row of own points; the last is their count.
    std::vector<std::uint32_t> rowStarts;
    std::unique_ptr<float[]> vertices;
    std::unique_ptr<std::uint32_t[]> indices;

    bool empty() const { return lineCounts.empty(); }
};

/// The blocks of cubes and where their vertices and triangles go in the mesh. Triangles
/// keep the order of cube i outermost, then j, then k: each block counts its triangles
/// per line of cubes along k (a line: one i, one j), and the lines' starts follow from
/// the counts. Vertices go block by block, within a block by rows (j, k) of its own
/// points, j fastest, then by point i and axis. Each block is sampled and smoothed once:
/// it writes its part aside, and the parts are copied into place once all are counted.
class BlockLayout {
public:
    explicit BlockLayout(GridShape grid)
        : m_grid(grid), m_blocks{blocksAlong(grid.nx - 1, kBlockCubes[0]), blocksAlong(grid.ny - 1, kBlockCubes[1]),
                                 blocksAlong(grid.nz - 1, kBlockCubes[2])},
          m_parts(static_cast<std::size_t>(m_blocks[0]) * static_cast<std::size_t>(m_blocks[1]) *
                  static_cast<std::size_t>(m_blocks[2]))
    {
    }

    std::size_t blockCount() const { return m_parts.size(); }

    /// The block built at turn `turn` of the walk over the blocks: i-range fastest, so that
    /// a thread's next block is the one after along i, whose box shares the cache lines
    /// at the ends of this one's rows (a row of a box is a few lines long).
    std::size_t blockOfTurn(std::size_t turn) const
    {
        const auto bx = static_cast<std::size_t>(m_blocks[0]);
        const auto by = static_cast<std::size_t>(m_blocks[1]);
        return blockAt(static_cast<int>(turn % bx), static_cast<int>(turn / bx % by), static_cast<int>(turn / (bx * by)));
    }

    /// The cubes of block (x by + y) bz + z: the blocks of one i-range are neighbours.
    Box cubes(std::size_t block) const
    {
        const auto [x, y, z] = position(block);
        return {blockSpan(x, kBlockCubes[0], m_grid.nx - 1), blockSpan(y, kBlockCubes[1], m_grid.ny - 1),
                blockSpan(z, kBlockCubes[2], m_grid.nz - 1)};
    }

    /// The part of a prepared block.
    void build(std::size_t block, BlockMesher& mesher)
    {
        const Box box = cubes(block);
        std::vector<std::uint16_t> counts(static_cast<std::size_t>(box.x.size()) * static_cast<std::size_t>(box.y.size()), 0);
        std::size_t triangles = 0;
        // Cubes as their offsets in the block (7, 6 and 6 bits) and cube index (8 bits).
        static_assert(kBlockCubes[0] <= 128 && kBlockCubes[1] <= 64 && kBlockCubes[2] <= 64);
        std::vector<std::uint32_t>& surface = mesher.surfaceCubes();
        surface.clear();
        mesher.forEachSurfaceCube([&](int i, int j, int k, std::uint8_t cubeIndex, std::uint8_t n) {
            counts[lineIndex(box, i, j)] = static_cast<std::uint16_t>(counts[lineIndex(box, i, j)] + n);
            triangles += n;
            surface.push_back(static_cast<std::uint32_t>(i - box.x.lo) | static_cast<std::uint32_t>(j - box.y.lo) << 7 |
                                static_cast<std::uint32_t>(k - box.z.lo) << 13 | static_cast<std::uint32_t>(cubeIndex) << 19);
        });
        // A block without triangles owns no crossed edge either: each edge its points own
        // is an edge of one of its cubes.
        if (triangles == 0)
            return;
        BlockPart& part = m_parts[block];
        mesher.prepareWriting();
        part.rowStarts = mesher.ownRowStarts();
        const std::array<Box, 8> owners = ownerCubes(block);
        for (int k = box.z.lo; k <= box.z.hi; ++k)
            for (int j = box.y.lo; j <= box.y.hi; ++j) {
                if (!mesher.rowCrossed(j, k))
                    continue;
                // Rows on the far faces inside the grid belong to the blocks after this one.
                const int nextJ = j == box.y.hi && box.y.hi != m_grid.ny - 1 ? 1 : 0;
                const int nextK = k == box.z.hi && box.z.hi != m_grid.nz - 1 ? 1 : 0;
                const auto owner = static_cast<unsigned>(2 * nextJ + 4 * nextK);
                const std::uint32_t start = rowCode(part, owner, owners[owner], j, k);
                const std::uint32_t next = box.x.hi == m_grid.nx - 1 ? 0 : rowCode(part, owner | 1U, owners[owner | 1U], j, k);
                mesher.numberRow(j, k, start, next);
            }
        part.vertices.reset(new float[std::size_t{7} * part.rowStarts.back()]);
        mesher.writeVertices(part.vertices.get());
        std::vector<std::size_t> cursor(counts.size());
        for (std::size_t l = 0, at = 0; l < counts.size(); at += std::size_t{3} * counts[l], ++l)
            cursor[l] = at;
        part.indices.reset(new std::uint32_t[3 * triangles]);
        std::uint32_t* indices = part.indices.get();
        for (const std::uint32_t cube : surface) {
            const int i = box.x.lo + static_cast<int>(cube & 127U);
            const int j = box.y.lo + static_cast<int>(cube >> 7 & 63U);
            const int k = box.z.lo + static_cast<int>(cube >> 13 & 63U);
            std::size_t& at = cursor[lineIndex(box, i, j)];
            at = static_cast<std::size_t>(mesher.writeCube(i, j, k, static_cast<std::uint8_t>(cube >> 19), indices + at) - indices);
        }
        part.lineCounts = std::move(counts);
    }

    /// Once every block is built: the start of every line in triangles and of every block
    /// in vertices; returns the totals of triangles and of vertices.
    std::pair<std::size_t, std::size_t> place()
    {
        const std::size_t lines = static_cast<std::size_t>(m_grid.nx - 1) * static_cast<std::size_t>(m_grid.ny - 1);
        m_lineStarts.assign(lines + 1, 0);
        core::parallelFor(0, static_cast<std::size_t>(m_blocks[0]), [&](std::size_t x) {
            for (std::size_t block = x * perRange(); block < (x + 1) * perRange(); ++block) {
                if (m_parts[block].empty())
                    continue;
                const Box box = cubes(block);
                for (int j = box.y.lo; j < box.y.hi; ++j)
                    for (int i = box.x.lo; i < box.x.hi; ++i)
                        m_lineStarts[line(i, j) + 1] += m_parts[block].lineCounts[lineIndex(box, i, j)];
            }
        });
        for (std::size_t n = 0; n < lines; ++n)
            m_lineStarts[n + 1] += m_lineStarts[n];
        m_vertexStarts.assign(blockCount() + 1, 0);
        for (std::size_t block = 0; block < blockCount(); ++block)
            m_vertexStarts[block + 1] = m_vertexStarts[block] + (m_parts[block].empty() ? 0 : m_parts[block].rowStarts.back());
        return {m_lineStarts.back(), m_vertexStarts.back()};
    }

    /// Copies the block's part into place (after `place`) and frees its buffers.
    void assemble(std::size_t block, float* vertices, std::uint32_t* indices)
    {
        BlockPart& part = m_parts[block];
        if (part.empty())
            return;
        std::copy_n(part.vertices.get(), std::size_t{7} * part.rowStarts.back(), vertices + 7 * m_vertexStarts[block]);
        part.vertices.reset();
        const Box box = cubes(block);
        const auto [x, y, z] = position(block);
        std::array<std::size_t, 8> owners{};
        for (unsigned owner = 0; owner < 8; ++owner)
            owners[owner] = blockAt(std::min(x + static_cast<int>(owner & 1U), m_blocks[0] - 1),
                                    std::min(y + static_cast<int>(owner >> 1 & 1U), m_blocks[1] - 1),
                                    std::min(z + static_cast<int>(owner >> 2), m_blocks[2] - 1));
        const auto vertexOf = [&](std::uint32_t code) {
            const unsigned owner = code >> kOwnerShift;
            if (owner == 0)
                return static_cast<std::uint32_t>(m_vertexStarts[block] + code);
            const std::size_t other = owners[owner];
            const std::uint32_t row = (code & ((1U << kOwnerShift) - 1U)) >> kRowShift;
            return static_cast<std::uint32_t>(m_vertexStarts[other] + m_parts[other].rowStarts[row] +
                                              (code & ((1U << kRowShift) - 1U)));
        };
        const std::uint32_t* from = part.indices.get();
        for (int j = box.y.lo; j < box.y.hi; ++j)
            for (int i = box.x.lo; i < box.x.hi; ++i) {
                const std::size_t count = std::size_t{3} * part.lineCounts[lineIndex(box, i, j)];
                if (count == 0)
                    continue;
                // Within a line, the blocks before this one along k come first.
                std::size_t start = m_lineStarts[line(i, j)];
                for (std::size_t before = block - static_cast<std::size_t>(z); before < block; ++before)
                    if (!m_parts[before].empty())
                        start += m_parts[before].lineCounts[lineIndex(box, i, j)];
                std::uint32_t* to = indices + 3 * start;
                for (std::size_t n = 0; n < count; ++n)
                    to[n] = vertexOf(from[n]);
                from += count;
            }
        part.indices.reset();
    }

private:
    std::array<int, 3> position(std::size_t block) const
    {
        const auto bz = static_cast<std::size_t>(m_blocks[2]);
        const auto by = static_cast<std::size_t>(m_blocks[1]);
        return {static_cast<int>(block / (bz * by)), static_cast<int>(block / bz % by), static_cast<int>(block % bz)};
    }
    std::size_t blockAt(int x, int y, int z) const
    {
        return (static_cast<std::size_t>(x) * static_cast<std::size_t>(m_blocks[1]) + static_cast<std::size_t>(y)) *
                   static_cast<std::size_t>(m_blocks[2]) +
               static_cast<std::size_t>(z);
    }
    /// The cubes of the block and of those after it along i (owner bit 1), j (2) and k (4),
    /// by owner; past the grid's last block, that block's own.
    std::array<Box, 8> ownerCubes(std::size_t block) const
    {
        const auto [x, y, z] = position(block);
        std::array<Box, 8> owners{};
        for (unsigned owner = 0; owner < 8; ++owner)
            owners[owner] = cubes(blockAt(std::min(x + static_cast<int>(owner & 1U), m_blocks[0] - 1),
                                          std::min(y + static_cast<int>(owner >> 1 & 1U), m_blocks[1] - 1),
                                          std::min(z + static_cast<int>(owner >> 2), m_blocks[2] - 1)));
        return owners;
    }

    /// The code of the first crossed edge of row (j, k) of the own points of the owner's
    /// block, of cubes `box`, which is `part`'s block when `owner` is 0.
    std::uint32_t rowCode(const BlockPart& part, unsigned owner, const Box& box, int j, int k) const
    {
        const int rowsJ = box.y.size() + (box.y.hi == m_grid.ny - 1 ? 1 : 0);
        const auto row = static_cast<std::uint32_t>(j - box.y.lo) +
                         static_cast<std::uint32_t>(rowsJ) * static_cast<std::uint32_t>(k - box.z.lo);
        return owner == 0 ? part.rowStarts[row] : owner << kOwnerShift | row << kRowShift;
    }
    std::size_t perRange() const { return static_cast<std::size_t>(m_blocks[1]) * static_cast<std::size_t>(m_blocks[2]); }
    static std::size_t lineIndex(const Box& box, int i, int j)
    {
        return static_cast<std::size_t>(i - box.x.lo) + box.rowSize() * static_cast<std::size_t>(j - box.y.lo);
    }
    std::size_t line(int i, int j) const
    {
        return static_cast<std::size_t>(i) * static_cast<std::size_t>(m_grid.ny - 1) + static_cast<std::size_t>(j);
    }

    GridShape m_grid;
    std::array<int, 3> m_blocks;
    std::vector<BlockPart> m_parts;
    std::vector<std::size_t> m_lineStarts;
    std::vector<std::size_t> m_vertexStarts;
};

/// Meshers lent to the runs of blocks of one call: their buffers are made once per
/// thread rather than once per run, as fresh memory costs a page fault per page.
class MesherPool {
public:
    explicit MesherPool(std::function<BlockMesher()> make) : m_make(std::move(make)) {}

    std::unique_ptr<BlockMesher> take()
    {
        const std::scoped_lock lock(m_mutex);
        if (m_free.empty())
            return std::make_unique<BlockMesher>(m_make());
        std::unique_ptr<BlockMesher> mesher = std::move(m_free.back());
        m_free.pop_back();
        return mesher;
    }
    void give(std::unique_ptr<BlockMesher> mesher)
    {
        const std::scoped_lock lock(m_mutex);
        m_free.push_back(std::move(mesher));
    }

private:
    std::function<BlockMesher()> m_make;
    std::mutex m_mutex;
    std::vector<std::unique_ptr<BlockMesher>> m_free;
};

/// Runs `body(mesher, block)` over the blocks in parallel; false when cancelled first.
template <typename Body>
bool forEachBlock(std::size_t blocks, const volume::VolumeWorkCancellation* cancellation, MesherPool& pool, Body&& body)
{
    std::atomic<bool> stop{false};
    core::parallelForRange(0, blocks, [&](std::size_t first, std::size_t last) {
        std::unique_ptr<BlockMesher> mesher = pool.take();
        for (std::size_t block = first; block < last; ++block) {
            if (stop.load(std::memory_order_relaxed) || meshingCancelled(cancellation)) {
                stop.store(true, std::memory_order_relaxed);
                break;
            }
            body(*mesher, block);
        }
        pool.give(std::move(mesher));
    });
    return !stop.load();
}

} // namespace

std::vector<std::int32_t> smoothMarchingCubesSamples(std::span<const std::int32_t> samples, int nx, int ny, int nz)
{
    if (nx < 1 || ny < 1 || nz < 1)
        return {};
    const Box box{{0, nx}, {0, ny}, {0, nz}};
    if (box.count() != samples.size())
        return {};
    std::vector<std::int32_t> smoothed(samples.size());
    SmoothingPlanes planes(box.planeSize());
    smoothBoxByPlanes(
        box, planes, smoothed.data(),
        [&](int j, int k, std::int32_t* row) {
            const auto first = samples.begin() + static_cast<std::ptrdiff_t>(box.index(0, j, k));
            std::copy_n(first, box.rowSize(), row);
            return std::all_of(row, row + box.rowSize(), [](std::int32_t v) { return v >= -kTameLimit && v <= kTameLimit; });
        },
        [](int, const std::int32_t*) {});
    return smoothed;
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
    const GridShape grid{volume.cols / s, volume.rows / s, volume.slices / s};
    if (grid.nx < 2 || grid.ny < 2 || grid.nz < 2 || volume.data.size() != volume.voxelCount() || meshingCancelled(cancellation))
        return AnatomyMesh::empty();

    const std::size_t cubes = static_cast<std::size_t>(grid.nx - 1) * static_cast<std::size_t>(grid.ny - 1) *
                              static_cast<std::size_t>(grid.nz - 1);
    anatomyLog("[MC] build start nx=" + std::to_string(grid.nx) + " ny=" + std::to_string(grid.ny) + " nz=" +
               std::to_string(grid.nz) + " cubes=" + std::to_string(cubes) + " thresholdHU=" + std::to_string(isoLevelHU));
    const auto start = std::chrono::steady_clock::now();

    const std::array<float, 3> cellMM{static_cast<float>(s * volume.voxelSpacing.x),
                                      static_cast<float>(s * volume.voxelSpacing.y),
                                      static_cast<float>(s * volume.voxelSpacing.z)};
    const Sampler sampler(volume, s);
    const RangeGrid ranges(sampler, grid);
    MesherPool meshers([&] { return BlockMesher(sampler, ranges, grid, isoLevelHU, cellMM); });
    BlockLayout layout(grid);
    const bool built = forEachBlock(layout.blockCount(), cancellation, meshers, [&](BlockMesher& mesher, std::size_t turn) {
        const std::size_t block = layout.blockOfTurn(turn);
        const Box part = layout.cubes(block);
        if (mesher.prepare(part.x, part.y, part.z))
            layout.build(block, mesher);
    });
    if (!built)
        return AnatomyMesh::empty();
    const auto [triangles, vertices] = layout.place();
    if (vertices > std::numeric_limits<std::uint32_t>::max() || meshingCancelled(cancellation))
        return AnatomyMesh::empty();
    // Grown without a write: the copies touch every page first, in parallel.
    AnatomyMesh mesh;
    mesh.vertices.resize(vertices * 7);
    mesh.indices.resize(triangles * 3);
    core::parallelFor(0, layout.blockCount(),
                      [&](std::size_t block) { layout.assemble(block, mesh.vertices.data(), mesh.indices.data()); });
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    anatomyLog(marchingCubesEndLine(vertices, triangles, seconds));
    return mesh;
}

} // namespace quor::anatomy
