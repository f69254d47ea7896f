// SPDX-License-Identifier: LicenseRef-Quor
// The samples marching cubes works on: boxes of grid points, the volume's samples read
// into them, the smoothing passes and the grid of each cell's sample range. Used by
// MarchingCubes.cpp alone.
#pragma once

#include "anatomy/VectorLanes.h"
#include "core/Parallel.h"
#include "volume/Volume.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace quor::anatomy::detail {

constexpr std::int32_t kMissing = std::numeric_limits<std::int32_t>::min();

inline std::int32_t saturate(double value)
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
inline std::int32_t mean3(std::int32_t centre, const std::int32_t* before, const std::int32_t* after)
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
    // By constants, which the compiler turns into multiplications (a division by a count
    // held in a register takes tens of cycles, and every row ends in a few of these).
    return static_cast<std::int32_t>(count == 3 ? sum / 3 : count == 2 ? sum / 2 : sum);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
/// Whether the processor has AVX2, asked once: the tame means, most of the smoothing's
/// work, then run eight lanes at a time. The eight-lane vectors never cross a function's
/// boundary, whose convention the plain x86-64 target fixes for them otherwise.
inline bool hasEightLanes()
{
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}

/// The tame three-way means of `meanRow` eight at a time; returns how many it wrote (all
/// but fewer than eight).
__attribute__((target("avx2"))) inline std::size_t meanRowEightLanes(std::int32_t* out, const std::int32_t* centre,
                                                                    const std::int32_t* before, const std::int32_t* after,
                                                                    std::size_t count)
{
    using Int32x8 = std::int32_t __attribute__((vector_size(32)));
    using Float32x8 = float __attribute__((vector_size(32)));
    std::size_t m = 0;
    for (; m + 8 <= count; m += 8) {
        Int32x8 b, c, a;
        std::memcpy(&b, before + m, sizeof b);
        std::memcpy(&c, centre + m, sizeof c);
        std::memcpy(&a, after + m, sizeof a);
        const Int32x8 sum = b + c + a;
        // As in meanRow's four lanes: the same float steps, lane by lane.
        const Float32x8 quotient = __builtin_convertvector(sum, Float32x8) * (1.0F / 3.0F);
        const Int32x8 mean = __builtin_convertvector(quotient, Int32x8);
        std::memcpy(out + m, &mean, sizeof mean);
    }
    return m;
}
#endif

/// out[m] = mean3(centre[m], before[m], after[m]) for m < count, `before` or `after`
/// null where that neighbour does not exist. Tame rows take the exact shortcuts.
inline void meanRow(std::int32_t* out, const std::int32_t* centre, const std::int32_t* before, const std::int32_t* after,
             std::size_t count, bool tame)
{
    std::size_t m = 0;
    const std::int32_t* side = before ? before : after;
    if (tame && before && after) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
        if (hasEightLanes())
            m = meanRowEightLanes(out, centre, before, after, count);
#endif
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

/// out[m] = 1 when samples[m] is present and at or above the iso-level, else 0.
inline void denseRow(std::uint8_t* out, const std::int32_t* samples, std::size_t count, std::int32_t iso)
{
    const auto dense = [iso](const std::int32_t* at) {
        const Int32x4 v = loadLanes<Int32x4>(at);
        return (v >= iso) & (v != kMissing);
    };
    std::size_t m = 0;
    // Sixteen at a time: the lanes' masks (0 or -1 in every byte) narrowed by taking every
    // other half, then every other byte.
    for (; m + 16 <= count; m += 16) {
        const Int16x8 low = __builtin_shufflevector(reinterpret_cast<Int16x8>(dense(samples + m)),
                                                    reinterpret_cast<Int16x8>(dense(samples + m + 4)), 0, 2, 4, 6, 8, 10, 12, 14);
        const Int16x8 high = __builtin_shufflevector(reinterpret_cast<Int16x8>(dense(samples + m + 8)),
                                                     reinterpret_cast<Int16x8>(dense(samples + m + 12)), 0, 2, 4, 6, 8, 10, 12, 14);
        const Uint8x16 bytes = __builtin_shufflevector(reinterpret_cast<Uint8x16>(low), reinterpret_cast<Uint8x16>(high), 0, 2, 4,
                                                       6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
        storeLanes(out + m, bytes & 1);
    }
    for (; m < count; ++m)
        out[m] = samples[m] != kMissing && samples[m] >= iso ? 1 : 0;
}

/// The least and greatest of `count` 16-bit values, read signed or not.
inline std::pair<int, int> rowExtremes(const std::uint16_t* row, std::size_t count, bool isSigned)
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
            // As selections, which the compiler makes single minimum and maximum instructions.
            least = v < least ? v : least;
            greatest = v > greatest ? v : greatest;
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

inline Span widened(Span span, int margin, int points)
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

/// Buffers of the plane-by-plane smoothing, sized for a box's planes: the samples of a
/// plane, the plane passed along i and a ring of three passed along j, so that the passes
/// work in cache and only their result goes to the box's buffer.
struct SmoothingPlanes {
    explicit SmoothingPlanes(std::size_t planeSize) : samples(planeSize), alongI(planeSize), ring(3 * planeSize) {}
    std::vector<std::int32_t> samples, alongI, ring;
};

/// The three 3-tap mean passes, along i, then j, then k, over the box into `out` (index
/// as the box's), the box's faces counting as the grid's: samples next to a face inside
/// the grid come out wrong, which is why boxes carry a margin. `fill(j, k, row)` writes
/// the samples of row (j, k), j and k counted from the box's corner, and says whether
/// they are tame; `done(k, plane)` sees each smoothed plane once written. Planes are made
/// one ahead of the pass along k, which reads three of them. Each pass runs over a
/// plane's rows as one: the rows lie end to end, and the ends of rows, where a pass
/// along i would read the next row, are made again on their own.
template <typename Fill, typename Done>
void smoothBoxByPlanes(const Box& box, SmoothingPlanes& planes, std::int32_t* out, Fill&& fill, Done&& done)
{
    const std::size_t sx = box.rowSize();
    const std::size_t plane = box.planeSize();
    const auto sy = static_cast<std::size_t>(box.y.size());
    const int sz = box.z.size();
    std::array<bool, 3> tame{};
    const auto slot = [&](int k) { return planes.ring.data() + plane * static_cast<std::size_t>(k % 3); };
    const auto makePlane = [&](int k) {
        bool planeTame = true;
        std::int32_t* samples = planes.samples.data();
        for (std::size_t j = 0; j < sy; ++j)
            planeTame = fill(static_cast<int>(j), k, samples + sx * j) && planeTame;
        std::int32_t* alongI = planes.alongI.data();
        if (sx == 1) {
            std::copy_n(samples, plane, alongI);
        } else {
            meanRow(alongI + 1, samples + 1, samples, samples + 2, plane - 2, planeTame);
            // A tame plane has no missing sample: its rows' ends are plain means of two.
            for (std::size_t row = 0; row < plane && planeTame; row += sx) {
                alongI[row] = (samples[row] + samples[row + 1]) / 2;
                alongI[row + sx - 1] = (samples[row + sx - 2] + samples[row + sx - 1]) / 2;
            }
            for (std::size_t row = 0; row < plane && !planeTame; row += sx) {
                alongI[row] = mean3(samples[row], nullptr, samples + row + 1);
                alongI[row + sx - 1] = mean3(samples[row + sx - 1], samples + row + sx - 2, nullptr);
            }
        }
        std::int32_t* target = slot(k);
        if (sy == 1) {
            std::copy_n(alongI, plane, target);
        } else {
            const std::size_t last = plane - sx;
            meanRow(target, alongI, nullptr, alongI + sx, sx, planeTame);
            meanRow(target + sx, alongI + sx, alongI, alongI + 2 * sx, last - sx, planeTame);
            meanRow(target + last, alongI + last, alongI + last - sx, nullptr, sx, planeTame);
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
        std::int32_t* result = out + plane * static_cast<std::size_t>(k);
        meanRow(result, slot(k), before, after, plane, kTame);
        done(k, static_cast<const std::int32_t*>(result));
    }
}

/// Grid samples read from the volume: grid point (i, j, k) is voxel (s i, s j, s k),
/// rescaled with its own slice's slope and intercept.
class Sampler {
public:
    Sampler(const volume::Volume& volume, int step)
        : m_volume(volume), m_step(static_cast<std::size_t>(step)), m_sliceSize(volume.sliceSize())
    {
    }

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
        // Widened by halves through the compiler's vector conversions (lane by lane
        // construction goes through the scalar unit).
        for (; m + 8 <= count; m += 8) {
            Int32x4 low, high;
            if (m_volume.pixelIsSigned) {
                const Int16x8 v = loadLanes<Int16x8>(stored + m);
                low = __builtin_convertvector(__builtin_shufflevector(v, v, 0, 1, 2, 3), Int32x4);
                high = __builtin_convertvector(__builtin_shufflevector(v, v, 4, 5, 6, 7), Int32x4);
            } else {
                const Uint16x8 v = loadLanes<Uint16x8>(stored + m);
                low = __builtin_convertvector(__builtin_shufflevector(v, v, 0, 1, 2, 3), Int32x4);
                high = __builtin_convertvector(__builtin_shufflevector(v, v, 4, 5, 6, 7), Int32x4);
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
        return m_volume.data.data() + static_cast<std::size_t>(k) * m_step * m_sliceSize +
               static_cast<std::size_t>(j) * m_step * static_cast<std::size_t>(m_volume.cols);
    }

    /// The least and greatest sample of the box, read from the volume.
    std::pair<std::int32_t, std::int32_t> range(const Box& box) const
    {
        std::int32_t least = std::numeric_limits<std::int32_t>::max();
        std::int32_t greatest = kMissing;
        for (int k = box.z.lo; k < box.z.hi; ++k) {
            int low = std::numeric_limits<int>::max();
            int high = std::numeric_limits<int>::min();
            for (int j = box.y.lo; j < box.y.hi; ++j) {
                prefetchAhead(box, j, k);
                const auto [rowLow, rowHigh] = extremes(row(j, k), box.x);
                low = std::min(low, rowLow);
                high = std::max(high, rowHigh);
            }
            // Each slice's rescale is monotonic in the stored value.
            const auto [slope, intercept] = rescale(k);
            const std::int32_t s0 = saturate(slope * low + intercept);
            const std::int32_t s1 = saturate(slope * high + intercept);
            least = std::min({least, s0, s1});
            greatest = std::max({greatest, s0, s1});
        }
        return {least, greatest};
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
    /// The volume's, kept: its function lies in another library, and every row asks.
    std::size_t m_sliceSize;
};

struct GridShape {
    int nx, ny, nz;
};

/// Grid points per side of a cell of the range grid; cell c holds points c x kRangeCell - 1
/// up to c x kRangeCell + kRangeCell - 2 along each axis. Set one point back, the cells fit
/// the blocks' boxes, which start one point before a multiple of 8, so that a box reaches
/// into fewer cells past its faces.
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
        for (int c = cellOf(box.z.lo); c <= cellOf(box.z.hi - 1); ++c)
            for (int b = cellOf(box.y.lo); b <= cellOf(box.y.hi - 1); ++b)
                for (int a = cellOf(box.x.lo); a <= cellOf(box.x.hi - 1); ++a) {
                    least = std::min(least, m_least[cell(a, b, c)]);
                    greatest = std::max(greatest, m_greatest[cell(a, b, c)]);
                }
        return {least, greatest};
    }

private:
    static int cellOf(int point) { return (point + 1) / kRangeCell; }
    static int cellsAlong(int points) { return cellOf(points - 1) + 1; }
    /// The points of cell `n` along an axis of `points`.
    static Span cellPoints(int n, int points) { return {std::max(n * kRangeCell - 1, 0), std::min((n + 1) * kRangeCell - 1, points)}; }
    std::size_t cell(int a, int b, int c) const
    {
        return static_cast<std::size_t>(a) +
               static_cast<std::size_t>(m_cells[0]) * (static_cast<std::size_t>(b) +
                                                       static_cast<std::size_t>(m_cells[1]) * static_cast<std::size_t>(c));
    }

    /// The cells of slab c, read slice by slice. Each slice has its own rescale, monotonic
    /// in the stored value, so the stored extremes are kept over a run of slices that share
    /// one and rescaled once for the run. Without a step, the eight points of a row in a
    /// whole cell (all but the first cell and a short last one) are kept lane by lane and
    /// gathered at the run's end.
    void fillSlab(const Sampler& sampler, GridShape grid, int c)
    {
        const auto cellsX = static_cast<std::size_t>(m_cells[0]);
        const std::size_t planeCells = cellsX * static_cast<std::size_t>(m_cells[1]);
        // Cells 1... whose eight points all lie in the grid.
        const int vectorEnd = sampler.step() == 1 ? (grid.nx + 1) / kRangeCell : 0;
        // Unsigned values with the top bit flipped order like signed ones, 32768 lower.
        const auto flip = static_cast<std::int16_t>(sampler.isSigned() ? 0 : 0x8000);
        const int offset = sampler.isSigned() ? 0 : 32768;
        std::vector<Int16x8> laneLow(planeCells), laneHigh(planeCells);
        std::vector<int> low(planeCells), high(planeCells);
        const auto reset = [&] {
            std::fill(laneLow.begin(), laneLow.end(), Int16x8{} + std::numeric_limits<std::int16_t>::max());
            std::fill(laneHigh.begin(), laneHigh.end(), Int16x8{} + std::numeric_limits<std::int16_t>::min());
            std::fill(low.begin(), low.end(), std::numeric_limits<int>::max());
            std::fill(high.begin(), high.end(), std::numeric_limits<int>::min());
        };
        const auto flush = [&](std::pair<double, double> rescale) {
            const auto [slope, intercept] = rescale;
            for (int b = 0; b < m_cells[1]; ++b)
                for (int a = 0; a < m_cells[0]; ++a) {
                    const std::size_t at = static_cast<std::size_t>(a) + cellsX * static_cast<std::size_t>(b);
                    for (int lane = 0; lane < 8 && a >= 1 && a < vectorEnd; ++lane) {
                        low[at] = std::min(low[at], laneLow[at][lane] + offset);
                        high[at] = std::max(high[at], laneHigh[at][lane] + offset);
                    }
                    const std::int32_t s0 = saturate(slope * low[at] + intercept);
                    const std::int32_t s1 = saturate(slope * high[at] + intercept);
                    m_least[cell(a, b, c)] = std::min({m_least[cell(a, b, c)], s0, s1});
                    m_greatest[cell(a, b, c)] = std::max({m_greatest[cell(a, b, c)], s0, s1});
                }
        };
        const Span slab = cellPoints(c, grid.nz);
        reset();
        std::pair<double, double> runRescale = sampler.rescale(slab.lo);
        for (int k = slab.lo; k < slab.hi; ++k) {
            const std::pair<double, double> rescale = sampler.rescale(k);
            if (rescale != runRescale) {
                flush(runRescale);
                reset();
                runRescale = rescale;
            }
            for (int b = 0; b < m_cells[1]; ++b) {
                Int16x8* leastOfRow = laneLow.data() + cellsX * static_cast<std::size_t>(b);
                Int16x8* greatestOfRow = laneHigh.data() + cellsX * static_cast<std::size_t>(b);
                int* lowOfRow = low.data() + cellsX * static_cast<std::size_t>(b);
                int* highOfRow = high.data() + cellsX * static_cast<std::size_t>(b);
                const Span rows = cellPoints(b, grid.ny);
                for (int j = rows.lo; j < rows.hi; ++j) {
                    const std::uint16_t* row = sampler.row(j, k);
                    for (int a = 1; a < vectorEnd; ++a) {
                        const Int16x8 v = loadLanes<Int16x8>(row + static_cast<std::size_t>(a * kRangeCell - 1)) ^ flip;
                        Int16x8& least = leastOfRow[a];
                        Int16x8& greatest = greatestOfRow[a];
                        least = v < least ? v : least;
                        greatest = v > greatest ? v : greatest;
                    }
                    for (int a = 0; a < m_cells[0]; ++a) {
                        if (a >= 1 && a < vectorEnd)
                            continue;
                        const auto [rowLow, rowHigh] = sampler.extremes(row, cellPoints(a, grid.nx));
                        lowOfRow[a] = std::min(lowOfRow[a], rowLow);
                        highOfRow[a] = std::max(highOfRow[a], rowHigh);
                    }
                }
            }
        }
        flush(runRescale);
    }

    std::array<int, 3> m_cells;
    std::vector<std::int32_t> m_least;
    std::vector<std::int32_t> m_greatest;
};

} // namespace quor::anatomy::detail
