// SPDX-License-Identifier: LicenseRef-Quor
#include "volume/WindowedSlice.h"

#include "core/Parallel.h"
#include "volume/Volume.h"
#include "volume/VoxelSampler.h"
#include "volume/WindowTable.h"
#include "volume/WindowedSliceWide.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace quor::volume {

namespace {

/// Where one coordinate of a pixel falls along its voxel axis: the element offsets of
/// its lower and upper neighbour (the upper clamped to the last index), the fraction
/// between them and, for voxel z, their slice numbers (each slice has its rescale).
struct AxisTap {
    std::size_t lo = 0;
    std::size_t hi = 0;
    double f = 0.0;
    std::size_t slice0 = 0;
    std::size_t slice1 = 0;
    bool inside = false;
};

/// The tap of `position` as `VoxelSampler::inside` and `interpolate` read it.
AxisTap tapAt(double position, std::size_t count, std::size_t stride)
{
    AxisTap tap;
    tap.inside = position >= 0.0 && position <= static_cast<double>(count) - 1.0;
    if (!tap.inside)
        return tap;
    const auto i0 = static_cast<std::size_t>(position);
    const std::size_t i1 = i0 + 1 < count ? i0 + 1 : i0;
    tap.f = position - static_cast<double>(i0);
    tap.lo = i0 * stride;
    tap.hi = i1 * stride;
    tap.slice0 = i0;
    tap.slice1 = i1;
    return tap;
}

/// `VoxelSampler::interpolate` from taps: the same lerps in the same order (x, then y,
/// then z). A lerp at fraction 0 returns its first value exactly (a + (b - a) x 0 = a
/// for finite values), so the neighbours it would weigh by 0 are not read.
template <typename Sampler>
double trilinear(const Sampler& s, const AxisTap& x, const AxisTap& y, const AxisTap& z)
{
    const auto line = [&](std::size_t yz, std::size_t slice) {
        const double a = s.common(yz + x.lo, slice);
        return x.f == 0.0 ? a : Sampler::lerp(a, s.common(yz + x.hi, slice), x.f);
    };
    const auto plane = [&](std::size_t zo, std::size_t slice) {
        const double a = line(zo + y.lo, slice);
        return y.f == 0.0 ? a : Sampler::lerp(a, line(zo + y.hi, slice), y.f);
    };
    const double c0 = plane(z.lo, z.slice0);
    return z.f == 0.0 ? c0 : Sampler::lerp(c0, plane(z.hi, z.slice1), z.f);
}

/// The one voxel axis along which `step` runs; nothing when it has no or several.
std::optional<int> soleAxis(const core::Vec3& step)
{
    const std::array<double, 3> parts{step.x, step.y, step.z};
    std::optional<int> axis;
    for (int i = 0; i < 3; ++i) {
        if (parts[static_cast<std::size_t>(i)] == 0.0)
            continue;
        if (axis)
            return std::nullopt;
        axis = i;
    }
    return axis;
}

double component(const core::Vec3& v, int axis)
{
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

/// The range of common values, with 0 (the outside sample), that the table should hold.
std::pair<std::int32_t, std::int32_t> commonRange(const Volume& volume)
{
    const double low = volume.pixelIsSigned ? -32768.0 : 0.0;
    const double high = volume.pixelIsSigned ? 32767.0 : 65535.0;
    if (!volume.usesCalibratedVoxelDomain)
        return {static_cast<std::int32_t>(low), static_cast<std::int32_t>(high)};
    double least = 0.0;
    double greatest = 0.0;
    for (const RescaleTransform& t : volume.sliceRescaleTransforms)
        for (const double stored : {low, high}) {
            const double value = t.slope * stored + t.intercept - volume.rescaleIntercept;
            least = std::min(least, value);
            greatest = std::max(greatest, value);
        }
    // Beyond the table a sample is mapped exactly all the same: the range only decides speed.
    const auto clamp = [](double v) { return std::clamp(v, -2147483648.0, 2147483647.0); };
    return {static_cast<std::int32_t>(clamp(std::floor(least))), static_cast<std::int32_t>(clamp(std::ceil(greatest)))};
}

/// The zero-fraction shortcut holds for finite common values; a calibration that could
/// give others takes the general path.
bool commonValuesFinite(const Volume& volume)
{
    if (!volume.usesCalibratedVoxelDomain)
        return true;
    return std::isfinite(volume.rescaleIntercept) &&
           std::ranges::all_of(volume.sliceRescaleTransforms, [](const RescaleTransform& t) {
               return std::isfinite(t.slope) && std::isfinite(t.intercept) && std::abs(t.slope) < 1e300 &&
                      std::abs(t.intercept) < 1e300;
           });
}

struct AxisLayout {
    std::array<std::size_t, 3> count;
    std::array<std::size_t, 3> stride;
};

/// Two doubles in one register: the lerps of two pixels at once, lane by lane the same
/// operations as one pixel's.
using Double2 = double __attribute__((vector_size(16)));

/// `VoxelSampler::lerp`, for doubles and pairs of them.
template <typename Value, typename Fraction>
Value blend(Value a, Value b, Fraction f)
{
    return a + (b - a) * f;
}

/// The value of the pixels at `lo`/`hi`/`f` (one double, or a pair) from the row's lines:
/// line (a, b) holds, along the column axis, the interpolation over the axes before it
/// (x, then y) with the axes after it held at neighbour a of the first and b of the
/// second. Each line needed is lerped between the pixel's two neighbours, then the
/// results over the axes after the column axis: the lerps of `VoxelSampler::interpolate`
/// in its order. Lerp1 and Lerp2 say whether those axes' fractions differ from 0 (at 0
/// the lerp gives its first value exactly, so the other is not needed).
template <bool Lerp1, bool Lerp2, typename Value, typename Gather>
Value pixelValue(Gather gather, const std::array<const double*, 4>& lines, Value f, double f1, double f2)
{
    // At fraction 0 the lerp gives line[lo] exactly, as the sampler's skipped read would.
    const auto along = [&](const double* line) {
        const auto [a, b] = gather(line);
        return blend(a, b, f);
    };
    Value value = along(lines[0]);
    if constexpr (Lerp1)
        value = blend(value, along(lines[1]), f1);
    if constexpr (Lerp2) {
        Value upper = along(lines[2]);
        if constexpr (Lerp1)
            upper = blend(upper, along(lines[3]), f1);
        value = blend(value, upper, f2);
    }
    return value;
}

/// The columns of an axis-aligned slice: per column its neighbours along the column axis
/// as indices into the row's lines (-1 outside the volume) and the fraction between them.
struct ColumnTaps {
    std::vector<std::int32_t> lo;
    std::vector<std::int32_t> hi;
    std::vector<double> f;
};

/// Whole samples of two values, as `detail::clampToInt32` makes them. `Direct` values
/// (lerps of 16-bit stored values) lie far inside the 32-bit range and are never NaN, so
/// they truncate in one instruction.
template <bool Direct>
[[gnu::always_inline]] inline std::pair<std::int32_t, std::int32_t> wholeSamples(Double2 value)
{
    if constexpr (Direct) {
        using Int2 = std::int32_t __attribute__((vector_size(8)));
        const Int2 whole = __builtin_convertvector(value, Int2);
        return {whole[0], whole[1]};
    } else {
        return {detail::clampToInt32(value[0]), detail::clampToInt32(value[1])};
    }
}

/// The pixels of one row from its lines, two at a time where both lie inside. `Direct`:
/// the samples are lerps of stored values and the table holds every stored value, so
/// they need no range checks. The line pointers come by value: a store through `out`
/// may alias any memory, and would make the loop reload what it reads through references.
template <bool Lerp1, bool Lerp2, bool Direct>
void lineRow(const ColumnTaps& columns, const std::array<const double*, 4> lines, double f1, double f2,
             const WindowTable& windowTable, std::uint8_t* out)
{
    const WindowTable::Lookup table = windowTable.lookup();
    const auto map = [&](std::int32_t sample) {
        if constexpr (Direct)
            return table.unchecked(sample);
        else
            return table(sample);
    };
    const std::uint8_t outside = table(0);
    const std::size_t width = columns.lo.size();
    const std::int32_t* lo = columns.lo.data();
    const std::int32_t* hi = columns.hi.data();
    const double* f = columns.f.data();
    std::size_t c = 0;
    for (; c + 2 <= width; c += 2) {
        if (lo[c] < 0 || lo[c + 1] < 0)
            break;
        const auto gather = [&](const double* line) {
            return std::pair{Double2{line[lo[c]], line[lo[c + 1]]}, Double2{line[hi[c]], line[hi[c + 1]]}};
        };
        const Double2 value = pixelValue<Lerp1, Lerp2>(gather, lines, Double2{f[c], f[c + 1]}, f1, f2);
        const auto [first, second] = wholeSamples<Direct>(value);
        out[c] = map(first);
        out[c + 1] = map(second);
    }
    for (; c < width; ++c) {
        if (lo[c] < 0) {
            out[c] = outside;
            continue;
        }
        const auto gather = [&](const double* line) { return std::pair{line[lo[c]], line[hi[c]]}; };
        out[c] = table(detail::clampToInt32(pixelValue<Lerp1, Lerp2>(gather, lines, f[c], f1, f2)));
    }
}

template <bool Direct>
void lineRow(const ColumnTaps& columns, const std::array<const double*, 4>& lines, double f1, double f2,
             const WindowTable& table, std::uint8_t* out)
{
    if (f1 != 0.0 && f2 != 0.0)
        lineRow<true, true, Direct>(columns, lines, f1, f2, table, out);
    else if (f1 != 0.0)
        lineRow<true, false, Direct>(columns, lines, f1, f2, table, out);
    else if (f2 != 0.0)
        lineRow<false, true, Direct>(columns, lines, f1, f2, table, out);
    else
        lineRow<false, false, Direct>(columns, lines, f1, f2, table, out);
}

/// A slice whose columns run along one voxel axis and whose rows along another.
template <typename Sampler>
class AxisSlice {
public:
    AxisSlice(const Sampler& sampler, const AxisLayout& layout, const SliceGrid& grid, int columnAxis, int rowAxis)
        : m_sampler(sampler), m_layout(layout), m_grid(grid), m_column(columnAxis), m_row(rowAxis),
          m_normal(3 - columnAxis - rowAxis)
    {
        // Every row starts at the same column coordinate (the row step has none) and adds
        // the column step as the general path does, so one table serves all rows.
        const auto axis = static_cast<std::size_t>(m_column);
        std::vector<AxisTap> taps(static_cast<std::size_t>(grid.width));
        double position = component(grid.origin + grid.rowStep * 0.0, m_column);
        const double step = component(grid.columnStep, m_column);
        std::size_t first = layout.count[axis];
        std::size_t last = 0;
        for (AxisTap& tap : taps) {
            tap = tapAt(position, layout.count[axis], 1);
            position += step;
            if (tap.inside) {
                first = std::min(first, tap.lo);
                last = std::max(last, tap.hi);
            }
        }
        m_first = first;
        m_lineLength = first <= last ? last - first + 1 : 0;
        m_columns.lo.assign(taps.size(), -1);
        m_columns.hi.assign(taps.size(), -1);
        m_columns.f.assign(taps.size(), 0.0);
        for (std::size_t c = 0; c < taps.size(); ++c)
            if (taps[c].inside) {
                m_columns.lo[c] = static_cast<std::int32_t>(taps[c].lo - first);
                m_columns.hi[c] = static_cast<std::int32_t>(taps[c].hi - first);
                m_columns.f[c] = taps[c].f;
            }
        m_normalTap = tapAt(component(grid.origin, m_normal), layout.count[static_cast<std::size_t>(m_normal)],
                            layout.stride[static_cast<std::size_t>(m_normal)]);
    }

    void render(const WindowTable& table, std::uint8_t* out, std::size_t bytesPerRow) const
    {
        core::parallelForRange(0, static_cast<std::size_t>(m_grid.height), [&](std::size_t first, std::size_t last) {
            Lines lines;
            for (std::vector<double>& buffer : lines.buffers)
                buffer.resize(m_lineLength);
            for (std::size_t row = first; row < last; ++row)
                renderRow(row, table, lines, out + row * bytesPerRow);
        }, kRowsPerTask);
    }

private:
    /// The lines of the last row (line n at neighbour n & 1 of the first axis after the
    /// column axis and n >> 1 of the second), kept for the next rows: rows a fraction of
    /// a voxel apart share their lines, and a row one voxel on shares half of them.
    struct Lines {
        std::array<std::vector<double>, 4> buffers;
        std::optional<AxisTap> across;
    };

    /// Whether rows whose row-axis taps are `a` and `b` have the same lines: the same
    /// neighbours and, when the row axis comes before the column axis, the same fraction.
    bool sameLines(const AxisTap& a, const AxisTap& b) const
    {
        return a.lo == b.lo && a.hi == b.hi && (m_row > m_column || a.f == b.f);
    }

    void renderRow(std::size_t row, const WindowTable& table, Lines& cache, std::uint8_t* out) const
    {
        const core::Vec3 start = m_grid.origin + m_grid.rowStep * static_cast<double>(row);
        const auto rowAxis = static_cast<std::size_t>(m_row);
        const AxisTap across = tapAt(component(start, m_row), m_layout.count[rowAxis], m_layout.stride[rowAxis]);
        const std::uint8_t outside = table(0);
        if (!across.inside || !m_normalTap.inside || m_lineLength == 0) {
            std::fill_n(out, m_columns.lo.size(), outside);
            return;
        }
        std::array<AxisTap, 3> taps;
        taps[static_cast<std::size_t>(m_row)] = across;
        taps[static_cast<std::size_t>(m_normal)] = m_normalTap;
        // The axes after the column axis, in x, y, z order; a missing one stays at fraction 0.
        std::array<int, 2> after{-1, -1};
        std::size_t afterCount = 0;
        for (int axis = m_column + 1; axis < 3; ++axis)
            after[afterCount++] = axis;
        const auto fraction = [&](int axis) { return axis < 0 ? 0.0 : taps[static_cast<std::size_t>(axis)].f; };
        const double f1 = fraction(after[0]);
        const double f2 = fraction(after[1]);
        // The lines are kept for the next rows, also those this row's zero fraction leaves
        // out; only a normal on a voxel plane leaves its upper lines out of every row.
        const auto unused = [&](int axis) { return axis < 0 || (axis == m_normal && m_normalTap.f == 0.0); };
        // Lines whose row-axis neighbour the last row had as its other one move over.
        std::size_t rowBit = 0;
        if (after[0] == m_row)
            rowBit = 1;
        else if (after[1] == m_row)
            rowBit = 2;
        std::array<bool, 4> ready{};
        if (cache.across && sameLines(*cache.across, across)) {
            ready.fill(true);
        } else if (cache.across && rowBit != 0 && across.lo == cache.across->hi) {
            for (std::size_t n = 0; n < 4; ++n)
                if ((n & rowBit) == 0) {
                    std::swap(cache.buffers[n], cache.buffers[n | rowBit]);
                    ready[n] = true;
                }
        } else if (cache.across && rowBit != 0 && across.hi == cache.across->lo) {
            for (std::size_t n = 0; n < 4; ++n)
                if ((n & rowBit) != 0) {
                    std::swap(cache.buffers[n], cache.buffers[n & ~rowBit]);
                    ready[n] = true;
                }
        }
        std::array<const double*, 4> lines{};
        for (std::size_t n = 0; n < 4; ++n) {
            const bool upper1 = (n & 1U) != 0;
            const bool upper2 = (n & 2U) != 0;
            if ((upper1 && unused(after[0])) || (upper2 && unused(after[1])))
                continue;
            double* line = cache.buffers[n].data();
            if (!ready[n])
                fillLine(taps, after, upper1, upper2, line);
            lines[n] = line;
        }
        cache.across = across;
        // Uncalibrated common values are the stored 16-bit values themselves.
        if constexpr (!Sampler::kCalibrated) {
            const std::int32_t lowest = Sampler::kSigned ? -32768 : 0;
            const std::int32_t highest = Sampler::kSigned ? 32767 : 65535;
            if (table.covers(lowest, highest)) {
                lineRow<true>(m_columns, lines, f1, f2, table, out);
                return;
            }
        }
        lineRow<false>(m_columns, lines, f1, f2, table, out);
    }

    /// Line (upper1, upper2): for each column-axis index, the interpolation over the axes
    /// before the column axis with those after it pinned to the chosen neighbours.
    void fillLine(std::array<AxisTap, 3> taps, const std::array<int, 2>& after, bool upper1, bool upper2,
                  double* line) const
    {
        const auto pin = [&](int axis, bool upper) {
            if (axis < 0)
                return;
            AxisTap& tap = taps[static_cast<std::size_t>(axis)];
            if (upper) {
                tap.lo = tap.hi;
                tap.slice0 = tap.slice1;
            }
            tap.f = 0.0;
        };
        pin(after[0], upper1);
        pin(after[1], upper2);
        if (m_column == 0)
            fillAlongX(taps[1], taps[2], line);
        else if (m_column == 1)
            fillAlongY(taps[0], taps[2], line);
        else
            fillAlongZ(taps[0], taps[1], line);
    }

    // The line fills below are `trilinear` with the column axis at each index and the
    // axes after it pinned (fraction 0), unrolled for each column axis.

    void fillAlongX(const AxisTap& y, const AxisTap& z, double* line) const
    {
        const std::size_t base = y.lo + z.lo + m_first;
        for (std::size_t i = 0; i < m_lineLength; ++i)
            line[i] = m_sampler.common(base + i, z.slice0);
    }

    void fillAlongY(const AxisTap& x, const AxisTap& z, double* line) const
    {
        const std::size_t stride = m_layout.stride[1];
        const std::size_t base = z.lo + m_first * stride + x.lo;
        const std::size_t toUpper = x.hi - x.lo;
        for (std::size_t i = 0; i < m_lineLength; ++i) {
            const std::size_t index = base + i * stride;
            // Rows of a slice lie a volume row apart, a stride the processor does not follow.
            __builtin_prefetch(m_sampler.voxels + index + kAhead * stride);
            const double a = m_sampler.common(index, z.slice0);
            line[i] = x.f == 0.0 ? a : Sampler::lerp(a, m_sampler.common(index + toUpper, z.slice0), x.f);
        }
    }

    void fillAlongZ(const AxisTap& x, const AxisTap& y, double* line) const
    {
        const std::size_t stride = m_layout.stride[2];
        const auto along = [&](std::size_t index, std::size_t slice) {
            const double a = m_sampler.common(index + x.lo, slice);
            return x.f == 0.0 ? a : Sampler::lerp(a, m_sampler.common(index + x.hi, slice), x.f);
        };
        for (std::size_t i = 0; i < m_lineLength; ++i) {
            const std::size_t slice = m_first + i;
            const std::size_t index = slice * stride;
            __builtin_prefetch(m_sampler.voxels + index + kAhead * stride + y.lo + x.lo);
            __builtin_prefetch(m_sampler.voxels + index + kAhead * stride + y.hi + x.lo);
            const double a = along(index + y.lo, slice);
            line[i] = y.f == 0.0 ? a : Sampler::lerp(a, along(index + y.hi, slice), y.f);
        }
    }

    /// Rows of a task at least: each task starts its lines afresh.
    static constexpr std::size_t kRowsPerTask = 16;

    /// Elements read ahead along a strided line.
    static constexpr std::size_t kAhead = 8;

    const Sampler& m_sampler;
    const AxisLayout& m_layout;
    const SliceGrid& m_grid;
    int m_column;
    int m_row;
    int m_normal;
    ColumnTaps m_columns;
    std::size_t m_first = 0;
    std::size_t m_lineLength = 0;
    AxisTap m_normalTap;
};

void generalSlice(const Volume& volume, const SliceGrid& grid, const WindowTable& table, std::uint8_t* out,
                  std::size_t bytesPerRow)
{
    const auto width = static_cast<std::size_t>(grid.width);
    const bool wide = detail::windowsObliqueRowsWide(volume);
    core::parallelForRange(0, static_cast<std::size_t>(grid.height), [&](std::size_t first, std::size_t last) {
        if (wide) {
            detail::windowObliqueRowsWide(volume, grid, table, out, bytesPerRow, first, last);
            return;
        }
        std::vector<std::int32_t> samples(width);
        for (std::size_t row = first; row < last; ++row) {
            // Row 0 from the row's own start: origin + row x step + 0 x step is the same position.
            const core::Vec3 start = grid.origin + grid.rowStep * static_cast<double>(row);
            volume.obliqueSlabRow(0, grid.width, 1, std::nullopt, false, start, grid.rowStep, grid.columnStep, {},
                                  samples);
            std::uint8_t* target = out + row * bytesPerRow;
            for (std::size_t c = 0; c < width; ++c)
                target[c] = table(samples[c]);
        }
    });
}

} // namespace

bool renderWindowedSlice(const Volume& volume, const SliceGrid& grid, const SliceRenderer::Window& window,
                         std::span<std::uint8_t> out, std::size_t bytesPerRow)
{
    if (grid.width <= 0 || grid.height <= 0 || !(window.width > 0.0) || !volume.isConsistent())
        return false;
    const auto width = static_cast<std::size_t>(grid.width);
    if (bytesPerRow < width || out.size() < bytesPerRow * static_cast<std::size_t>(grid.height - 1) + width)
        return false;
    const auto [low, high] = commonRange(volume);
    const std::shared_ptr<const WindowTable> shared =
        WindowTable::shared(volume.rescaleSlope, volume.rescaleIntercept, volume.isMonochrome1, window, low, high);
    const WindowTable& table = *shared;
    const std::optional<int> columnAxis = soleAxis(grid.columnStep);
    const std::optional<int> rowAxis = soleAxis(grid.rowStep);
    if (!columnAxis || !rowAxis || *columnAxis == *rowAxis || !commonValuesFinite(volume)) {
        generalSlice(volume, grid, table, out.data(), bytesPerRow);
        return true;
    }
    const auto cols = static_cast<std::size_t>(volume.cols);
    const auto rows = static_cast<std::size_t>(volume.rows);
    const AxisLayout layout{{cols, rows, static_cast<std::size_t>(volume.slices)}, {1, cols, cols * rows}};
    detail::withSampler(volume, volume.data.data(), [&](const auto& sampler) {
        AxisSlice(sampler, layout, grid, *columnAxis, *rowAxis).render(table, out.data(), bytesPerRow);
    });
    return true;
}

} // namespace quor::volume
