// SPDX-License-Identifier: LicenseRef-Quor
#include "anatomy/InteriorAir.h"

#include "core/LargeVector.h"
#include "volume/Volume.h"

#include <algorithm>
#include <cmath>
#include <deque>

namespace quor::anatomy::InteriorAir {
namespace {

std::array<double, 3> spacingOf(const volume::Volume& volume)
{
    return {volume.voxelSpacing.x, volume.voxelSpacing.y, volume.voxelSpacing.z};
}

// No bounds check here: the caller clamps x, y and z into the volume first. The index runs x
// fastest, then y, then z.
double huAt(const volume::Volume& volume, int x, int y, int z)
{
    // Each factor is widened to size_t before multiplying, so the index of a large volume does not
    // overflow int.
    const std::size_t index = static_cast<std::size_t>(x) +
                              static_cast<std::size_t>(volume.cols) * (static_cast<std::size_t>(y) +
                                                                       static_cast<std::size_t>(volume.rows) * static_cast<std::size_t>(z));
    return volume.huFromCommon(volume.commonValue(index));
}

/// Six neighbours of a cell inside a grid, in the order x-1, x+1, y-1, y+1, z-1, z+1.
template <typename Visit>
void forNeighbours(std::size_t index, int width, int height, int depth, Visit&& visit)
{
    // The coordinates are recovered from the index so that a step cannot wrap from the end of one
    // row or slice into the next. With a depth of 1 both z steps drop out, which leaves the four
    // in-slice neighbours; the outside flood in `mask` relies on this.
    const auto w = static_cast<std::size_t>(width);
    const auto plane = w * static_cast<std::size_t>(height);
    const int x = static_cast<int>(index % w);
    const int y = static_cast<int>((index / w) % static_cast<std::size_t>(height));
    const int z = static_cast<int>(index / plane);
    if (x > 0) visit(index - 1);
    if (x + 1 < width) visit(index + 1);
    if (y > 0) visit(index - w);
    if (y + 1 < height) visit(index + w);
    if (z > 0) visit(index - plane);
    if (z + 1 < depth) visit(index + plane);
}

} // namespace

std::array<int, 3> cellStep(const std::array<double, 3>& spacingMM)
{
    std::array<int, 3> steps{};
    // Spacing must be above 0, which `mask` checks before it calls. A spacing of 0.3 mm gives
    // 3.33, so 3 voxels and a cell of 0.9 mm; a spacing of 2.5 mm gives 0.4, which rounds to 0 and
    // is raised to 1 voxel.
    for (std::size_t axis = 0; axis < 3; ++axis)
        steps[axis] = std::max(1, static_cast<int>(std::lround(1.0 / spacingMM[axis])));
    return steps;
}

std::array<double, 3> cellSize(const std::array<double, 3>& spacingMM)
{
    const auto steps = cellStep(spacingMM);
    return {steps[0] * spacingMM[0], steps[1] * spacingMM[1], steps[2] * spacingMM[2]};
}

std::optional<Mask> mask(const volume::Volume& volume, float thresholdHU)
{
    const auto spacing = spacingOf(volume);
    // Written as !(spacing > 0) so that NaN is refused along with zero and negative values, before
    // `cellStep` divides by it.
    if (volume.cols < 3 || volume.rows < 3 || volume.slices < 3 || !(spacing[0] > 0) || !(spacing[1] > 0) ||
        !(spacing[2] > 0) || !volume.isConsistent())
        return std::nullopt;
    const auto [sx, sy, sz] = cellStep(spacing);
    Mask result;
    // Whole cells only: 512 columns at a step of 3 give 170 cells, and the last two columns get no
    // cell of their own. An axis shorter than one step still gets one cell.
    result.width = std::max(1, volume.cols / sx);
    result.height = std::max(1, volume.rows / sy);
    result.depth = std::max(1, volume.slices / sz);
    const auto w = static_cast<std::size_t>(result.width);
    const auto h = static_cast<std::size_t>(result.height);
    const std::size_t plane = w * h;
    std::vector<std::uint8_t> air;
    core::resizeLarge(air, plane * static_cast<std::size_t>(result.depth));
    for (int k = 0; k < result.depth; ++k) {
        // The middle voxel of the cell; at a step of 3, cell k samples slice 3k + 1. The min
        // matters only when the axis is shorter than one step and its single cell would reach past
        // the end.
        const int z = std::min(sz / 2 + k * sz, volume.slices - 1);
        for (int j = 0; j < result.height; ++j) {
            const int y0 = std::min(sy / 2 + j * sy, volume.rows - 1);
            for (int i = 0; i < result.width; ++i) {
                const int x0 = std::min(sx / 2 + i * sx, volume.cols - 1);
                const auto cx = [&](int x) { return std::clamp(x, 0, volume.cols - 1); };
                const auto cy = [&](int y) { return std::clamp(y, 0, volume.rows - 1); };
                // The centre and four points a third of a step away in the slice. A step of 3 puts
                // them one voxel off; at steps 1 and 2 the offset is 0, so all samples along that
                // axis fall on the centre.
                const double sum = huAt(volume, x0, y0, z) + huAt(volume, cx(x0 - sx / 3), y0, z) +
                                   huAt(volume, cx(x0 + sx / 3), y0, z) + huAt(volume, x0, cy(y0 - sy / 3), z) +
                                   huAt(volume, x0, cy(y0 + sy / 3), z);
                // Strictly below the threshold: a cell whose mean equals it is not air.
                air[static_cast<std::size_t>(i) + w * (static_cast<std::size_t>(j) + h * static_cast<std::size_t>(k))] =
                    thresholdHU > static_cast<float>(sum / 5.0) ? 1 : 0;
            }
        }
    }
    // Air reachable from a slice's border within that slice is outside air (2).
    std::vector<std::size_t> stack;
    // Each slice is flooded by itself, so a cavity that opens to the outside only through other
    // slices still counts as interior. The stack is drained before the next slice starts.
    for (int k = 0; k < result.depth; ++k) {
        const std::size_t base = plane * static_cast<std::size_t>(k);
        // Cells are marked before they are pushed, so none is pushed twice, though the corners are
        // offered by both border loops.
        const auto seed = [&](std::size_t index) {
            if (air[index] == 1) {
                air[index] = 2;
                stack.push_back(index);
            }
        };
        for (std::size_t i = 0; i < w; ++i) {
            seed(base + i);
            seed(base + i + w * (h - 1));
        }
        for (std::size_t j = 0; j < h; ++j) {
            seed(base + w * j);
            seed(base + w * j + w - 1);
        }
        while (!stack.empty()) {
            const std::size_t index = stack.back();
            stack.pop_back();
            // The index is made relative to the slice and the depth given as 1, which keeps the
            // flood in this slice; `base` is added back before seeding.
            forNeighbours(index - base, result.width, result.height, 1, [&](std::size_t n) { seed(base + n); });
        }
    }
    // Interior candidates (1) in 6-connected pieces of at least 40 cells.
    result.values.clear();
    // Only 255 is written below, so the zeros of all other cells come from this resize.
    core::resizeLarge(result.values, air.size());
    std::vector<std::size_t> piece;
    for (std::size_t start = 0; start < air.size(); ++start) {
        if (air[start] != 1)
            continue;
        piece.clear();
        // 3 marks a cell as already collected, so members of a piece too small to keep do not
        // start another search. Solid cells (0) and outside air (2) both stop the flood.
        air[start] = 3;
        stack.assign(1, start);
        while (!stack.empty()) {
            const std::size_t index = stack.back();
            stack.pop_back();
            piece.push_back(index);
            forNeighbours(index, result.width, result.height, result.depth, [&](std::size_t n) {
                if (air[n] == 1) {
                    air[n] = 3;
                    stack.push_back(n);
                }
            });
        }
        if (piece.size() >= 40)
            for (const std::size_t index : piece)
                result.values[index] = 255;
    }
    return result;
}

std::optional<std::size_t> SegmentationAddress::segmentationIndex(const std::array<double, 3>& pointMM) const
{
    if (field.maskWidth < 1 || field.maskHeight < 1)
        return std::nullopt;
    // Size in mm of one mask cell, which may cover more or less than one voxel. With 600 columns
    // of 0.3 mm over a mask width of 300 it is 0.6 mm, so 100 mm falls in column 166; an origin of
    // 22 makes that x = 144, and flipX turns it into 111.
    const double px = spacingMM[0] * cols / field.maskWidth;
    const double py = spacingMM[1] * rows / field.maskHeight;
    const double column = std::floor(pointMM[0] / px);
    const double row = std::floor(pointMM[1] / py);
    const double slice = std::floor(pointMM[2] / spacingMM[2]);
    // Range is tested on the doubles, before the casts to int, and the negated form also turns
    // away NaN.
    if (!(column >= 0 && column < field.maskWidth && row >= 0 && row < field.maskHeight && slice >= 0 &&
          slice < slices))
        return std::nullopt;
    int x = static_cast<int>(column) - field.originX;
    int y = static_cast<int>(row) - field.originY;
    if (x < 0 || x > 255 || y < 0 || y > 255)
        return std::nullopt;
    x = turn.flipX ? 255 - x : x;
    y = turn.flipY ? 255 - y : y;
    // Slices are mirrored over the volume's own count, while x and y are mirrored within the
    // 256-cell window.
    const int z = turn.flipZ ? slices - 1 - static_cast<int>(slice) : static_cast<int>(slice);
    return static_cast<std::size_t>(x) + 256 * static_cast<std::size_t>(y) + 65536 * static_cast<std::size_t>(z);
}

AirSpaces airSpaces(const Mask& mask, const SegmentationAddress& address, const SegmentationResult& result,
                    const std::array<double, 3>& cellSizeMM)
{
    AirSpaces spaces;
    const auto w = static_cast<std::size_t>(std::max(mask.width, 0));
    const auto h = static_cast<std::size_t>(std::max(mask.height, 0));
    const std::size_t count = w * h * static_cast<std::size_t>(std::max(mask.depth, 0));
    // Leaving here on an empty or mismatched mask also keeps the divisions by `w`, `h` and `plane`
    // below from dividing by zero.
    if (count == 0 || count != mask.values.size())
        return spaces;
    const std::size_t plane = w * h;
    // Kinds: 0 unassigned, 1 sinus, 2 pharynx, 3 nasal. A distance of -1 means not reached yet.
    std::vector<std::uint8_t> kind(count, 0);
    std::vector<std::int32_t> distance(count, -1);
    std::deque<std::size_t> queue;
    for (std::size_t index = 0; index < count; ++index) {
        if (mask.values[index] == 0)
            continue;
        const std::array<double, 3> centre{(static_cast<double>(index % w) + 0.5) * cellSizeMM[0],
                                           (static_cast<double>((index / w) % h) + 0.5) * cellSizeMM[1],
                                           (static_cast<double>(index / plane) + 0.5) * cellSizeMM[2]};
        const auto grid = address.segmentationIndex(centre);
        // The bound also covers a result with fewer slices than the address describes.
        if (!grid || *grid >= result.classes.size())
            continue;
        std::uint8_t seed = 0;
        const std::uint8_t label = result.classes[*grid];
        // The nose is asked first, so a nose cell labelled 5 to 7 becomes nasal.
        if (result.nose.contains(static_cast<std::int64_t>(*grid)))
            seed = 3;
        else if (label == 5 || label == 6)
            seed = 1;
        else if (label == 7)
            seed = 2;
        if (seed == 0)
            continue;
        kind[index] = seed;
        distance[index] = 0;
        queue.push_back(index);
    }
    // The 15 mm become a number of steps between face neighbours, measured by the shortest cell
    // side: 0.9 mm cells give 16.7, so 17 steps.
    const int limit = static_cast<int>(std::lround(15.0 / std::min({cellSizeMM[0], cellSizeMM[1], cellSizeMM[2]})));
    // All seeds start in one queue at distance 0, so each air cell takes the kind of a seed with
    // the fewest steps to it; on a tie, the one queued earlier wins.
    while (!queue.empty()) {
        const std::size_t index = queue.front();
        queue.pop_front();
        // A cell at the limit keeps its kind but does not pass it on.
        if (distance[index] >= limit)
            continue;
        forNeighbours(index, mask.width, mask.height, mask.depth, [&](std::size_t n) {
            if (mask.values[n] != 0 && distance[n] < 0) {
                distance[n] = distance[index] + 1;
                kind[n] = kind[index];
                queue.push_back(n);
            }
        });
    }
    // Vertical gaps of up to 3 mm between cells of one kind are closed.
    const int gap = std::max(1, static_cast<int>(std::lround(3.0 / cellSizeMM[2])));
    for (std::size_t column = 0; column < plane; ++column) {
        int last = -1;
        for (int z = 0; z < mask.depth; ++z) {
            const std::size_t index = column + plane * static_cast<std::size_t>(z);
            if (kind[index] == 0)
                continue;
            if (last >= 0) {
                const std::uint8_t previous = kind[column + plane * static_cast<std::size_t>(last)];
                // With 1 mm cells `gap` is 3, so up to three empty cells are filled, whether or
                // not the mask has air there.
                if (previous == kind[index] && z - last > 1 && z - last <= gap + 1)
                    for (int between = last + 1; between < z; ++between) {
                        std::uint8_t& cell = kind[column + plane * static_cast<std::size_t>(between)];
                        cell = cell == 0 ? previous : cell;
                    }
            }
            // Moves on at a change of kind too, so a gap is never bridged across a cell of another
            // kind.
            last = z;
        }
    }
    // Pieces of one kind under 500 mm^3 are dropped.
    const auto minimum = static_cast<std::size_t>(std::ceil(500.0 / (cellSizeMM[0] * cellSizeMM[1] * cellSizeMM[2])));
    std::vector<bool> visited(count, false);
    std::vector<std::size_t> stack;
    std::vector<std::size_t> piece;
    for (std::size_t start = 0; start < count; ++start) {
        if (kind[start] == 0 || visited[start])
            continue;
        const std::uint8_t k = kind[start];
        piece.clear();
        visited[start] = true;
        stack.assign(1, start);
        while (!stack.empty()) {
            const std::size_t index = stack.back();
            stack.pop_back();
            piece.push_back(index);
            forNeighbours(index, mask.width, mask.height, mask.depth, [&](std::size_t n) {
                if (!visited[n] && kind[n] == k) {
                    visited[n] = true;
                    stack.push_back(n);
                }
            });
        }
        // Runs after the gaps are closed, so parts joined by a bridge are measured together. Cells
        // of 0.9 mm a side hold 0.729 mm^3, which makes the minimum 686 cells.
        if (piece.size() < minimum)
            for (const std::size_t index : piece)
                kind[index] = 0;
    }
    for (std::size_t index = 0; index < count; ++index) {
        const Cell cell{static_cast<int>(index % w), static_cast<int>((index / w) % h), static_cast<int>(index / plane)};
        if (kind[index] == 1)
            spaces.sinus.push_back(cell);
        else if (kind[index] == 3)
            spaces.nasal.push_back(cell);
        else if (kind[index] == 2)
            spaces.pharynx.push_back(cell);
    }
    return spaces;
}

std::vector<Cell> pharynxAirCells(const SegmentationResult& result, const volume::Volume& volume, const Mask& mask)
{
    if (!result.matches(volume.slices))
        return {};
    const auto spacing = spacingOf(volume);
    // `mask` must come from this same volume, since its cell size is worked out again from the
    // volume's spacing rather than stored with it.
    const SegmentationAddress address{volume.cols, volume.rows, volume.slices, spacing, result.turn, result.field};
    return airSpaces(mask, address, result, cellSize(spacing)).pharynx;
}

} // namespace quor::anatomy::InteriorAir
