// SPDX-License-Identifier: LicenseRef-Quor
#include "anatomy/MarchingCubes.h"

#include "anatomy/AnatomyLog.h"
#include "anatomy/VectorLanes.h"
#include "core/Parallel.h"
#include "volume/Volume.h"
#include "volume/VolumeWorkCancellation.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace quor::anatomy {
namespace {

constexpr std::int32_t kMissing = std::numeric_limits<std::int32_t>::min();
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

std::int32_t saturate(double value)
{
    if (!(value > -2147483648.0))
        return kMissing;
    if (value >= 2147483647.0)
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(value);
}

/// Samples as far from zero as this keep sums of three exact in single precision
/// with a truncated quotient by 3 that is exact as well (the quotient's fraction,
/// 1/3 or 2/3, is far wider than its rounding).
constexpr std::int32_t kTameLimit = 1 << 20;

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

/// out[m] = mean3(centre[m], before[m], after[m]) for m < count, `before` or `after`
/// null where that neighbour does not exist. Tame rows take the exact shortcuts.
void meanRow(std::int32_t* out, const std::int32_t* centre, const std::int32_t* before, const std::int32_t* after,
             std::size_t count, bool tame)
{
    std::size_t m = 0;
    const std::int32_t* side = before ? before : after;
    if (tame && before && after) {
        for (; m + 4 <= count; m += 4) {
            const Int32x4 sum = loadLanes<Int32x4>(before + m) + loadLanes<Int32x4>(centre + m) + loadLanes<Int32x4>(after + m);
            // Times the float nearest 1/3, a hair above it: off the exact quotient by less than
            // 0.1 for tame sums, and never nearer zero than a whole one, so truncated the same.
            const Float32x4 quotient = __builtin_convertvector(sum, Float32x4) * (1.0F / 3.0F);
            storeLanes(out + m, __builtin_convertvector(quotient, Int32x4));
        }
    } else if (tame && side) {
        for (; m + 4 <= count; m += 4)
            storeLanes(out + m, (loadLanes<Int32x4>(centre + m) + loadLanes<Int32x4>(side + m)) / 2);
    } else if (tame) {
        std::copy_n(centre, count, out);
        return;
    }
    for (; m < count; ++m)
        out[m] = mean3(centre[m], before ? before + m : nullptr, after ? after + m : nullptr);
}

/// out[m] = the sum of centre[m] and of before[m] and after[m] where those exist.
void sumRow(std::uint8_t* out, const std::uint8_t* centre, const std::uint8_t* before, const std::uint8_t* after,
            std::size_t count)
{
    std::size_t m = 0;
    for (; m + 16 <= count; m += 16) {
        Uint8x16 sum = loadLanes<Uint8x16>(centre + m);
        if (before)
            sum += loadLanes<Uint8x16>(before + m);
        if (after)
            sum += loadLanes<Uint8x16>(after + m);
        storeLanes(out + m, sum);
    }
    for (; m < count; ++m)
        out[m] = static_cast<std::uint8_t>(centre[m] + (before ? before[m] : 0) + (after ? after[m] : 0));
}

/// out[m] = 1 when samples[m] is present and at or above the iso-level, else 0.
void denseRow(std::uint8_t* out, const std::int32_t* samples, std::size_t count, std::int32_t iso)
{
    std::size_t m = 0;
    for (; m + 4 <= count; m += 4) {
        const Int32x4 v = loadLanes<Int32x4>(samples + m);
        const Int32x4 dense = (v >= iso) & (v != kMissing) & 1;
        storeLanes(out + m, __builtin_convertvector(dense, Uint8x4));
    }
    for (; m < count; ++m)
        out[m] = samples[m] != kMissing && samples[m] >= iso ? 1 : 0;
}

/// The least and greatest of `count` 16-bit values, read signed or not.
std::pair<int, int> rowExtremes(const std::uint16_t* row, std::size_t count, bool isSigned)
{
    // Unsigned values with the top bit flipped order like signed ones, 32768 lower.
    const auto flip = static_cast<std::int16_t>(isSigned ? 0 : 0x8000);
    int low = std::numeric_limits<int>::max();
    int high = std::numeric_limits<int>::min();
    std::size_t m = 0;
    if (count >= 8) {
        Int16x8 least = loadLanes<Int16x8>(row) ^ flip;
        Int16x8 greatest = least;
        for (m = 8; m + 8 <= count; m += 8) {
            const Int16x8 v = loadLanes<Int16x8>(row + m) ^ flip;
            const Int16x8 below = v < least;
            const Int16x8 above = v > greatest;
            least = (v & below) | (least & ~below);
            greatest = (v & above) | (greatest & ~above);
        }
        for (int lane = 0; lane < 8; ++lane) {
            low = std::min(low, static_cast<int>(least[lane]));
            high = std::max(high, static_cast<int>(greatest[lane]));
        }
    }
    for (; m < count; ++m) {
        const int value = static_cast<std::int16_t>(static_cast<std::int16_t>(row[m]) ^ flip);
        low = std::min(low, value);
        high = std::max(high, value);
    }
    const int offset = isSigned ? 0 : 32768;
    return {low + offset, high + offset};
}

/// [lo, hi) along one grid axis.
struct Span {
    int lo = 0;
    int hi = 0;
    int size() const { return hi - lo; }
};

Span widened(Span span, int margin, int points)
{
    return {std::max(span.lo - margin, 0), std::min(span.hi + margin, points)};
}

/// A box of grid points stored as index (i - x.lo) + sx ((j - y.lo) + sy (k - z.lo)).
struct Box {
    Span x, y, z;

    std::size_t rowSize() const { return static_cast<std::size_t>(x.size()); }
    std::size_t planeSize() const { return rowSize() * static_cast<std::size_t>(y.size()); }
    std::size_t count() const { return planeSize() * static_cast<std::size_t>(z.size()); }
    std::size_t index(int i, int j, int k) const
    {
        return static_cast<std::size_t>(i - x.lo) + rowSize() * static_cast<std::size_t>(j - y.lo) +
               planeSize() * static_cast<std::size_t>(k - z.lo);
    }
};

/// Runs `row(offset, j, k)` for every row of the box, j and k counted from its corner.
template <typename Row>
void forEachRow(const Box& box, Row&& row)
{
    for (int k = 0; k < box.z.size(); ++k)
        for (int j = 0; j < box.y.size(); ++j)
            row(box.rowSize() * static_cast<std::size_t>(j) + box.planeSize() * static_cast<std::size_t>(k), j, k);
}

/// The pass along i over one row of `count` samples.
void meanAlongRow(std::int32_t* out, const std::int32_t* centre, std::size_t count, bool tame)
{
    if (count == 1) {
        out[0] = centre[0];
        return;
    }
    out[0] = mean3(centre[0], nullptr, centre + 1);
    meanRow(out + 1, centre + 1, centre, centre + 2, count - 2, tame);
    out[count - 1] = mean3(centre[count - 1], centre + count - 2, nullptr);
}

/// Buffers of the plane-by-plane smoothing, sized for a box's planes: one row, one plane
/// and a ring of three, so that the passes work in cache and only their result goes to
/// the box's buffer.
struct SmoothingPlanes {
    explicit SmoothingPlanes(std::size_t planeSize) : row(planeSize), alongI(planeSize), ring(3 * planeSize) {}
    std::vector<std::int32_t> row, alongI, ring;
};

/// The three 3-tap mean passes, along i, then j, then k, over the box into `out` (index
/// as the box's), the box's faces counting as the grid's: samples next to a face inside
/// the grid come out wrong, which is why boxes carry a margin. `fill(j, k, row)` writes
/// the samples of row (j, k), j and k counted from the box's corner, and says whether
/// they are tame; `done(j, k, row)` sees each smoothed row once written. Planes are made
/// one ahead of the pass along k, which reads three of them.
template <typename Fill, typename Done>
void smoothBoxByPlanes(const Box& box, SmoothingPlanes& planes, std::int32_t* out, Fill&& fill, Done&& done)
{
    const std::size_t sx = box.rowSize();
    const std::size_t plane = box.planeSize();
    const int sy = box.y.size();
    const int sz = box.z.size();
    std::array<bool, 3> tame{};
    const auto slot = [&](int k) { return planes.ring.data() + plane * static_cast<std::size_t>(k % 3); };
    const auto makePlane = [&](int k) {
        bool planeTame = true;
        for (int j = 0; j < sy; ++j) {
            const bool rowTame = fill(j, k, planes.row.data());
            meanAlongRow(planes.alongI.data() + sx * static_cast<std::size_t>(j), planes.row.data(), sx, rowTame);
            planeTame = planeTame && rowTame;
        }
        std::int32_t* target = slot(k);
        const std::int32_t* source = planes.alongI.data();
        for (int j = 0; j < sy; ++j) {
            const std::size_t at = sx * static_cast<std::size_t>(j);
            meanRow(target + at, source + at, j > 0 ? source + at - sx : nullptr, j + 1 < sy ? source + at + sx : nullptr, sx,
                    planeTame);
        }
        tame[static_cast<std::size_t>(k % 3)] = planeTame;
    };
    makePlane(0);
    for (int k = 0; k < sz; ++k) {
        if (k + 1 < sz)
            makePlane(k + 1);
        const std::int32_t* before = k > 0 ? slot(k - 1) : nullptr;
        const std::int32_t* after = k + 1 < sz ? slot(k + 1) : nullptr;
        const bool kTame = tame[static_cast<std::size_t>(k % 3)] && (!before || tame[static_cast<std::size_t>((k + 2) % 3)]) &&
                           (!after || tame[static_cast<std::size_t>((k + 1) % 3)]);
        for (int j = 0; j < sy; ++j) {
            const std::size_t at = sx * static_cast<std::size_t>(j);
            std::int32_t* row = out + plane * static_cast<std::size_t>(k) + at;
            meanRow(row, slot(k) + at, before ? before + at : nullptr, after ? after + at : nullptr, sx, kTame);
            done(j, k, row);
        }
    }
}

/// Sums of 3 neighbours along `axis` over the box, points beyond its faces counting 0.
void sumBox(const std::uint8_t* source, std::uint8_t* target, const Box& box, int axis)
{
    const std::size_t sx = box.rowSize();
    const std::size_t stride = axis == 1 ? sx : box.planeSize();
    forEachRow(box, [&](std::size_t offset, int j, int k) {
        const std::uint8_t* centre = source + offset;
        std::uint8_t* out = target + offset;
        if (axis != 0) {
            const int at = axis == 1 ? j : k;
            const int size = axis == 1 ? box.y.size() : box.z.size();
            sumRow(out, centre, at > 0 ? centre - stride : nullptr, at + 1 < size ? centre + stride : nullptr, sx);
        } else if (sx == 1) {
            out[0] = centre[0];
        } else {
            out[0] = static_cast<std::uint8_t>(centre[0] + centre[1]);
            sumRow(out + 1, centre + 1, centre, centre + 2, sx - 2);
            out[sx - 1] = static_cast<std::uint8_t>(centre[sx - 2] + centre[sx - 1]);
        }
    });
}

/// Grid samples read from the volume: grid point (i, j, k) is voxel (s i, s j, s k),
/// rescaled with its own slice's slope and intercept.
class Sampler {
public:
    Sampler(const volume::Volume& volume, int step) : m_volume(volume), m_step(static_cast<std::size_t>(step)) {}

    /// Writes the samples of the box's row (j, k) to `out`; true when none is missing and
    /// all lie within the tame limit.
    bool fillRow(const Box& box, int j, int k, std::int32_t* out) const
    {
        const auto [slope, intercept] = rescale(k);
        prefetchAhead(box, j, k);
        const std::uint16_t* stored = row(j, k) + static_cast<std::size_t>(box.x.lo) * m_step;
        // The usual rescale, slope 1 and a whole intercept, adds exactly in integers, and
        // its samples are tame.
        if (m_step == 1 && slope == 1.0 && std::abs(intercept) <= kTameLimit / 2 && intercept == std::trunc(intercept)) {
            shiftRow(stored, out, box.rowSize(), static_cast<std::int32_t>(intercept));
            return true;
        }
        return rescaleRow(stored, out, box.rowSize(), slope, intercept);
    }

private:
    /// Rows of the volume read ahead of the one in use.
    static constexpr int kRowsAhead = 8;

    /// Asks for the stored row kRowsAhead rows after row (j, k) of the box, rows in the
    /// order the box is read: a box's rows lie a volume row or more apart, a stride the
    /// processor does not follow, so each row read would otherwise wait for memory.
    void prefetchAhead(const Box& box, int j, int k) const
    {
        int aheadJ = j + kRowsAhead;
        int aheadK = k;
        while (aheadJ >= box.y.hi) {
            aheadJ -= box.y.size();
            ++aheadK;
        }
        if (aheadK >= box.z.hi)
            return;
        const auto* first = reinterpret_cast<const char*>(row(aheadJ, aheadK) + static_cast<std::size_t>(box.x.lo) * m_step);
        const auto* last = reinterpret_cast<const char*>(row(aheadJ, aheadK) + static_cast<std::size_t>(box.x.hi - 1) * m_step);
        for (const char* line = first; line < last; line += 64)
            __builtin_prefetch(line);
        __builtin_prefetch(last);
    }

    void shiftRow(const std::uint16_t* stored, std::int32_t* target, std::size_t count, std::int32_t intercept) const
    {
        std::size_t m = 0;
        for (; m + 8 <= count; m += 8) {
            const Int16x8 v = loadLanes<Int16x8>(stored + m);
            Int32x4 low = {v[0], v[1], v[2], v[3]};
            Int32x4 high = {v[4], v[5], v[6], v[7]};
            if (!m_volume.pixelIsSigned) {
                low &= 0xFFFF;
                high &= 0xFFFF;
            }
            storeLanes(target + m, low + intercept);
            storeLanes(target + m + 4, high + intercept);
        }
        for (; m < count; ++m)
            target[m] = (m_volume.pixelIsSigned ? static_cast<std::int16_t>(stored[m]) : stored[m]) + intercept;
    }

    bool rescaleRow(const std::uint16_t* stored, std::int32_t* target, std::size_t count, double slope, double intercept) const
    {
        bool tame = true;
        for (std::size_t m = 0; m < count; ++m) {
            const std::uint16_t value = stored[m * m_step];
            const double raw = m_volume.pixelIsSigned ? static_cast<double>(static_cast<std::int16_t>(value))
                                                      : static_cast<double>(value);
            const std::int32_t sample = saturate(slope * raw + intercept);
            tame = tame && sample >= -kTameLimit && sample <= kTameLimit;
            target[m] = sample;
        }
        return tame;
    }

public:
    std::size_t step() const { return m_step; }
    bool isSigned() const { return m_volume.pixelIsSigned; }

    std::pair<double, double> rescale(int k) const
    {
        const std::size_t z = static_cast<std::size_t>(k) * m_step;
        if (z < m_volume.sliceRescaleTransforms.size())
            return {m_volume.sliceRescaleTransforms[z].slope, m_volume.sliceRescaleTransforms[z].intercept};
        return {m_volume.rescaleSlope, m_volume.rescaleIntercept};
    }

    /// The stored values of grid row (j, k), grid point i at i x step.
    const std::uint16_t* row(int j, int k) const
    {
        return m_volume.data.data() + static_cast<std::size_t>(k) * m_step * m_volume.sliceSize() +
               static_cast<std::size_t>(j) * m_step * static_cast<std::size_t>(m_volume.cols);
    }

    /// The least and greatest stored value of the row's points x.
    std::pair<int, int> extremes(const std::uint16_t* row, Span x) const
    {
        if (m_step == 1)
            return rowExtremes(row + x.lo, static_cast<std::size_t>(x.size()), m_volume.pixelIsSigned);
        int low = std::numeric_limits<int>::max();
        int high = std::numeric_limits<int>::min();
        for (int i = x.lo; i < x.hi; ++i) {
            const std::uint16_t stored = row[static_cast<std::size_t>(i) * m_step];
            const int value = m_volume.pixelIsSigned ? static_cast<std::int16_t>(stored) : stored;
            low = std::min(low, value);
            high = std::max(high, value);
        }
        return {low, high};
    }

private:
    const volume::Volume& m_volume;
    std::size_t m_step;
};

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

struct GridShape {
    int nx, ny, nz;
};

/// Grid points per side of a cell of the range grid.
constexpr int kRangeCell = 8;

/// The least and greatest sample of every cell of kRangeCell^3 grid points, made in one
/// pass that reads the volume in its own order: the blocks' range checks then read a few
/// cells rather than their rows, which lie a volume row apart and wait on memory, and
/// no volume row is read twice for them (blocks overlap by their margins).
class RangeGrid {
public:
    RangeGrid(const Sampler& sampler, GridShape grid)
        : m_cells{cellsAlong(grid.nx), cellsAlong(grid.ny), cellsAlong(grid.nz)},
          m_least(static_cast<std::size_t>(m_cells[0]) * static_cast<std::size_t>(m_cells[1]) *
                      static_cast<std::size_t>(m_cells[2]),
                  std::numeric_limits<std::int32_t>::max()),
          m_greatest(m_least.size(), kMissing)
    {
        core::parallelFor(0, static_cast<std::size_t>(m_cells[2]),
                          [&](std::size_t c) { fillSlab(sampler, grid, static_cast<int>(c)); });
    }

    /// The least and greatest sample of the cells the box touches: a range holding the box's.
    std::pair<std::int32_t, std::int32_t> range(const Box& box) const
    {
        std::int32_t least = std::numeric_limits<std::int32_t>::max();
        std::int32_t greatest = kMissing;
        for (int c = box.z.lo / kRangeCell; c <= (box.z.hi - 1) / kRangeCell; ++c)
            for (int b = box.y.lo / kRangeCell; b <= (box.y.hi - 1) / kRangeCell; ++b)
                for (int a = box.x.lo / kRangeCell; a <= (box.x.hi - 1) / kRangeCell; ++a) {
                    least = std::min(least, m_least[cell(a, b, c)]);
                    greatest = std::max(greatest, m_greatest[cell(a, b, c)]);
                }
        return {least, greatest};
    }

private:
    static int cellsAlong(int points) { return (points + kRangeCell - 1) / kRangeCell; }
    std::size_t cell(int a, int b, int c) const
    {
        return static_cast<std::size_t>(a) +
               static_cast<std::size_t>(m_cells[0]) * (static_cast<std::size_t>(b) +
                                                       static_cast<std::size_t>(m_cells[1]) * static_cast<std::size_t>(c));
    }

    /// The cells of slab c, slice by slice (each slice has its own rescale, monotonic in
    /// the stored value). Without a step, eight points of a row are one cell's: they are
    /// kept lane by lane over the cell's rows and gathered once per cell and slice.
    void fillSlab(const Sampler& sampler, GridShape grid, int c)
    {
        const auto cellsX = static_cast<std::size_t>(m_cells[0]);
        const int vectorCells = sampler.step() == 1 ? grid.nx / kRangeCell : 0;
        // Unsigned values with the top bit flipped order like signed ones, 32768 lower.
        const auto flip = static_cast<std::int16_t>(sampler.isSigned() ? 0 : 0x8000);
        const int offset = sampler.isSigned() ? 0 : 32768;
        std::vector<Int16x8> laneLow(cellsX), laneHigh(cellsX);
        std::vector<int> low(cellsX), high(cellsX);
        for (int k = c * kRangeCell; k < std::min((c + 1) * kRangeCell, grid.nz); ++k) {
            const auto [slope, intercept] = sampler.rescale(k);
            for (int b = 0; b < m_cells[1]; ++b) {
                std::fill(laneLow.begin(), laneLow.end(), Int16x8{} + std::numeric_limits<std::int16_t>::max());
                std::fill(laneHigh.begin(), laneHigh.end(), Int16x8{} + std::numeric_limits<std::int16_t>::min());
                std::fill(low.begin(), low.end(), std::numeric_limits<int>::max());
                std::fill(high.begin(), high.end(), std::numeric_limits<int>::min());
                for (int j = b * kRangeCell; j < std::min((b + 1) * kRangeCell, grid.ny); ++j) {
                    const std::uint16_t* row = sampler.row(j, k);
                    for (int a = 0; a < vectorCells; ++a) {
                        const Int16x8 v = loadLanes<Int16x8>(row + static_cast<std::size_t>(a) * kRangeCell) ^ flip;
                        Int16x8& least = laneLow[static_cast<std::size_t>(a)];
                        Int16x8& greatest = laneHigh[static_cast<std::size_t>(a)];
                        const Int16x8 below = v < least;
                        const Int16x8 above = v > greatest;
                        least = (v & below) | (least & ~below);
                        greatest = (v & above) | (greatest & ~above);
                    }
                    for (int a = vectorCells; a < m_cells[0]; ++a) {
                        const auto [rowLow, rowHigh] =
                            sampler.extremes(row, {a * kRangeCell, std::min((a + 1) * kRangeCell, grid.nx)});
                        low[static_cast<std::size_t>(a)] = std::min(low[static_cast<std::size_t>(a)], rowLow);
                        high[static_cast<std::size_t>(a)] = std::max(high[static_cast<std::size_t>(a)], rowHigh);
                    }
                }
                for (int a = 0; a < m_cells[0]; ++a) {
                    const auto at = static_cast<std::size_t>(a);
                    for (int lane = 0; lane < 8 && a < vectorCells; ++lane) {
                        low[at] = std::min(low[at], laneLow[at][lane] + offset);
                        high[at] = std::max(high[at], laneHigh[at][lane] + offset);
                    }
                    const std::int32_t s0 = saturate(slope * low[at] + intercept);
                    const std::int32_t s1 = saturate(slope * high[at] + intercept);
                    m_least[cell(a, b, c)] = std::min({m_least[cell(a, b, c)], s0, s1});
                    m_greatest[cell(a, b, c)] = std::max({m_greatest[cell(a, b, c)], s0, s1});
                }
            }
        }
    }

    std::array<int, 3> m_cells;
    std::vector<std::int32_t> m_least;
    std::vector<std::int32_t> m_greatest;
};

/// Cubes per block along i, j and k: small enough that a block's smoothing stays in
/// the core's cache, large enough that the margins add little.
constexpr std::array<int, 3> kBlockCubes{64, 32, 32};

/// The triangles of blocks of cubes, one block at a time with buffers kept from block to
/// block. A block's samples are smoothed in a box two points wider than its corners on
/// every side inside the grid: one point for the neighbours of the normals and the
/// openness, one more so that the passes see every sample those read (finding the
/// surface cubes needs the corners alone, and one point).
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
        m_denseScratch.reset(new std::uint8_t[largest]);
        m_dense.reset(new std::uint8_t[largest]);
        m_denseAround.reset(new std::uint8_t[largest]);
        m_corners.reset(new Corner[largest]);
        m_cornerReady.reset(new std::uint8_t[largest]);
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
        m_cubes = {ci, cj, ck};
        m_box = {widened(near.x, 1, m_grid.nx), widened(near.y, 1, m_grid.ny), widened(near.z, 1, m_grid.nz)};
        const Box& box = m_box;
        smoothBoxByPlanes(
            box, m_planes, m_samples.get(),
            [&](int j, int k, std::int32_t* row) { return m_sampler.fillRow(box, box.y.lo + j, box.z.lo + k, row); },
            [&](int j, int k, const std::int32_t* row) {
                denseRow(m_dense.get() + box.index(box.x.lo, box.y.lo + j, box.z.lo + k), row, box.rowSize(), m_iso);
            });
        return true;
    }

    /// For a prepared block that has triangles: what writing them needs besides (the
    /// dense counts around every corner).
    void prepareWriting()
    {
        countDenseAround();
        std::fill_n(m_cornerReady.get(), m_box.count(), 0);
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

    /// First pass: the vertices (crossed edges) of each row of the block's own points,
    /// rows (j, k) numbered j fastest, as starts: element r is the count before row r and
    /// the last the block's total.
    std::vector<std::uint32_t> ownRowStarts() const
    {
        const Span x = ownPoints(0), y = ownPoints(1), z = ownPoints(2);
        std::vector<std::uint32_t> starts(static_cast<std::size_t>(y.size()) * static_cast<std::size_t>(z.size()) + 1, 0);
        std::array<std::uint8_t, kBlockCubes[0] + 1> edges{};
        const auto count = static_cast<std::size_t>(x.size());
        std::size_t row = 0;
        for (int k = z.lo; k < z.hi; ++k)
            for (int j = y.lo; j < y.hi; ++j, ++row) {
                std::uint32_t crossings = 0;
                if (rowEdges(x.lo, j, k, count, edges.data()))
                    for (std::size_t m = 0; m < count; ++m)
                        crossings += kEdgeCount[edges[m]];
                starts[row + 1] = starts[row] + crossings;
            }
        return starts;
    }

    /// Second pass: numbers the crossed edges of row (j, k) of the block's points up to
    /// its far faces, the rows and points there belonging to the blocks after it.
    /// `start` is the vertex of the row's first own crossing, `nextStart` that of the
    /// last point when the block after along i owns it.
    void numberRow(int j, int k, std::uint32_t start, std::uint32_t nextStart)
    {
        const Span x = m_cubes.x;
        const std::size_t at = pointIndex(x.lo, j, k);
        const auto count = static_cast<std::size_t>(x.size() + 1);
        const bool crossed = rowEdges(x.lo, j, k, count, m_pointEdges.get() + at);
        m_rowCrossed[at / count] = crossed ? 1 : 0;
        if (!crossed)
            return;
        std::uint32_t vertex = start;
        for (std::size_t m = 0; m < count; ++m) {
            if (m + 1 == count && x.hi != m_grid.nx - 1)
                vertex = nextStart;
            m_pointVertex[at + m] = vertex;
            vertex += kEdgeCount[m_pointEdges[at + m]];
        }
    }

    /// Writes the vertices of the block's own crossed edges, numbered by `numberRow`.
    void writeVertices(float* vertices)
    {
        const Span x = ownPoints(0), y = ownPoints(1), z = ownPoints(2);
        const auto rowPoints = static_cast<std::size_t>(m_cubes.x.size() + 1);
        for (int k = z.lo; k < z.hi; ++k)
            for (int j = y.lo; j < y.hi; ++j) {
                const std::size_t first = pointIndex(x.lo, j, k);
                if (m_rowCrossed[first / rowPoints] == 0)
                    continue;
                for (int i = x.lo; i < x.hi; ++i) {
                    const std::size_t at = first + static_cast<std::size_t>(i - x.lo);
                    const unsigned edges = m_pointEdges[at];
                    if (edges == 0)
                        continue;
                    std::uint32_t vertex = m_pointVertex[at];
                    for (unsigned axis = 0; axis < 3; ++axis)
                        if (((edges >> axis) & 1U) != 0)
                            edgeVertex(m_box.index(i, j, k), {i, j, k}, axis, vertices + std::size_t{7} * vertex++);
                }
            }
    }

    /// Writes the vertex indices of the triangles of cube (i, j, k) of the prepared and
    /// numbered block, of index `cubeIndex`, from `target` on; returns the end.
    std::uint32_t* writeCube(int i, int j, int k, std::uint8_t cubeIndex, std::uint32_t* target) const
    {
        const MarchingCubesTables& tables = marchingCubesTables();
        const std::size_t at = pointIndex(i, j, k);
        const auto& row = tables.triangles[static_cast<std::size_t>(cubeIndex)];
        for (std::size_t n = 0; n < row.size() && row[n] >= 0; ++n) {
            const EdgeStart& edge = kEdgeStarts[static_cast<std::size_t>(row[n])];
            const std::size_t point = at + m_edgeStartOffsets[static_cast<std::size_t>(row[n])];
            *target++ = m_pointVertex[point] + kEdgeCount[m_pointEdges[point] & ((1U << edge.axis) - 1U)];
        }
        return target;
    }

private:
    /// Counts the dense points over each point's 3 x 3 x 3 block.
    void countDenseAround()
    {
        std::uint8_t* scratch = m_denseScratch.get();
        sumBox(m_dense.get(), m_denseAround.get(), m_box, 0);
        sumBox(m_denseAround.get(), scratch, m_box, 1);
        sumBox(scratch, m_denseAround.get(), m_box, 2);
    }

    /// The corner at grid point (i, j, k), stored at `index` of the box, worked out once
    /// per block. The box holds the grid's points next to it (its margin).
    const Corner& corner(std::size_t index, int i, int j, int k)
    {
        Corner& corner = m_corners[index];
        if (m_cornerReady[index])
            return corner;
        m_cornerReady[index] = 1;
        const auto difference = [](std::int32_t a, std::int32_t b) {
            return static_cast<float>(static_cast<std::int64_t>(a) - static_cast<std::int64_t>(b));
        };
        corner = {m_samples[index], {0.0F, 0.0F, 1.0F}, opennessByDenseCount()[m_denseAround[index]]};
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

    /// The 7 floats of the vertex where the edge from grid point `p` (stored at `index`
    /// of the box) along `axis` meets the surface, written to `v`.
    void edgeVertex(std::size_t index, std::array<int, 3> p, unsigned axis, float* v)
    {
        const std::array<std::size_t, 3> strides{1, m_box.rowSize(), m_box.planeSize()};
        std::array<int, 3> q = p;
        ++q[axis];
        const Corner& ca = corner(index, p[0], p[1], p[2]);
        const Corner& cb = corner(index + strides[axis], q[0], q[1], q[2]);
        const float t = cb.value == ca.value ? 0.5F
                                             : static_cast<float>(m_iso - static_cast<double>(ca.value)) /
                                                   static_cast<float>(static_cast<double>(cb.value) - ca.value);
        for (std::size_t a = 0; a < 3; ++a) {
            const auto pa = static_cast<float>(p[a]);
            const auto pb = static_cast<float>(q[a]);
            v[a] = m_cellMM[a] * (pa + t * (pb - pa));
        }
        std::array<float, 3> n{};
        float length = 0.0F;
        for (std::size_t a = 0; a < 3; ++a) {
            n[a] = (1.0F - t) * ca.normal[a] + t * cb.normal[a];
            length += n[a] * n[a];
        }
        length = std::sqrt(length);
        for (std::size_t a = 0; a < 3; ++a)
            v[3 + a] = length > 0.0F ? n[a] / length : (a == 2 ? 1.0F : 0.0F);
        v[6] = (1.0F - t) * ca.openness + t * cb.openness;
    }

    const Sampler& m_sampler;
    const RangeGrid& m_ranges;
    GridShape m_grid;
    std::int32_t m_iso;
    std::array<float, 3> m_cellMM;
    Box m_cubes;
    Box m_box;
    std::unique_ptr<std::int32_t[]> m_samples;
    std::unique_ptr<std::uint8_t[]> m_denseScratch;
    SmoothingPlanes m_planes;
    std::unique_ptr<std::uint8_t[]> m_dense;
    std::unique_ptr<std::uint8_t[]> m_denseAround;
    std::unique_ptr<Corner[]> m_corners;
    std::unique_ptr<std::uint8_t[]> m_cornerReady;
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
        part.rowStarts = mesher.ownRowStarts();
        mesher.prepareWriting();
        const auto [x, y, z] = position(block);
        for (int k = box.z.lo; k <= box.z.hi; ++k)
            for (int j = box.y.lo; j <= box.y.hi; ++j) {
                // Rows on the far faces inside the grid belong to the blocks after this one.
                const int nextJ = j == box.y.hi && box.y.hi != m_grid.ny - 1 ? 1 : 0;
                const int nextK = k == box.z.hi && box.z.hi != m_grid.nz - 1 ? 1 : 0;
                const auto owner = static_cast<unsigned>(2 * nextJ + 4 * nextK);
                const std::uint32_t start = rowCode(part, owner, blockAt(x, y + nextJ, z + nextK), j, k);
                const std::uint32_t next =
                    box.x.hi == m_grid.nx - 1 ? 0 : rowCode(part, owner | 1U, blockAt(x + 1, y + nextJ, z + nextK), j, k);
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
    /// The code of the first crossed edge of row (j, k) of the own points of `other`,
    /// which is `part`'s block when `owner` is 0.
    std::uint32_t rowCode(const BlockPart& part, unsigned owner, std::size_t other, int j, int k) const
    {
        const Box box = cubes(other);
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
        [](int, int, const std::int32_t*) {});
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
    const bool built = forEachBlock(layout.blockCount(), cancellation, meshers, [&](BlockMesher& mesher, std::size_t block) {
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
