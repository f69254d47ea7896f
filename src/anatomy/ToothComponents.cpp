// SPDX-License-Identifier: LicenseRef-Quor
#include "anatomy/ToothComponents.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quor::anatomy {

// Finds connected pieces of each tooth class in the label volume and turns the largest of each
// into a tooth with a grid label, centre and box. A flood fill over the six face neighbours
// gathers the pieces, and a size limit drawn from the median piece drops the small ones. The
// remaining cells are then turned back from the network's window to the stored grid, written, and
// widened by one cell. Cell indices are 32-bit and run by column, row, then slice; labels whose
// size does not match the dimensions give no pieces.
ToothClassComponents toothClassComponents(std::span<const std::uint8_t> labels, int side, int depth)
{
    ToothClassComponents components;
    if (side < 1 || depth < 1)
        return components;
    const auto s = static_cast<std::size_t>(side);
    const std::size_t plane = s * s;
    const std::size_t count = plane * static_cast<std::size_t>(depth);
    if (labels.size() != count || count > std::numeric_limits<std::uint32_t>::max())
        return components;
    std::vector<std::uint8_t> visited(count, 0);
    std::vector<std::uint32_t> stack;
    std::vector<std::uint32_t> piece;
    for (std::size_t start = 0; start < count; ++start) {
        const std::uint8_t label = labels[start];
        if (label < 11 || label > 48 || visited[start])
            continue;
        piece.clear();
        stack.assign(1, static_cast<std::uint32_t>(start));
        // Marked when pushed, not when popped, so that a cell reached from several neighbours
        // enters the stack once.
        visited[start] = 1;
        while (!stack.empty()) {
            const std::size_t index = stack.back();
            stack.pop_back();
            piece.push_back(static_cast<std::uint32_t>(index));
            const std::size_t x = index % s;
            const std::size_t y = (index / s) % s;
            const std::size_t z = index / plane;
            // At the border the neighbour index may wrap below zero or lie past the end; `inside`
            // is tested first, so such an index is never used.
            const auto visit = [&](bool inside, std::size_t neighbour) {
                if (inside && !visited[neighbour] && labels[neighbour] == label) {
                    visited[neighbour] = 1;
                    stack.push_back(static_cast<std::uint32_t>(neighbour));
                }
            };
            visit(x > 0, index - 1);
            visit(x + 1 < s, index + 1);
            visit(y > 0, index - s);
            visit(y + 1 < s, index + s);
            visit(z > 0, index - plane);
            visit(z + 1 < static_cast<std::size_t>(depth), index + plane);
        }
        // The total counts every piece of the class, while `largest` keeps one.
        components.totals[label] += piece.size();
        std::vector<std::uint32_t>& best = components.largest[label];
        // Of equally large pieces the one met first in scan order stays.
        if (piece.size() > best.size())
            best = piece;
    }
    return components;
}

std::vector<std::pair<int, std::vector<std::uint32_t>>> largestToothComponents(std::span<const std::uint8_t> labels,
                                                                              int side, int slices)
{
    std::vector<std::pair<int, std::vector<std::uint32_t>>> pieces;
    // Binding to a member keeps the temporary result alive for the whole loop, so its pieces can
    // be moved out instead of copied.
    for (auto& [fdi, piece] : toothClassComponents(labels, side, slices).largest)
        pieces.emplace_back(fdi, std::move(piece));
    return pieces;
}

std::size_t cellsOfVolume(double volumeMM3, const std::array<double, 3>& cellMM)
{
    const double cellMM3 = cellMM[0] * cellMM[1] * cellMM[2];
    if (!(cellMM3 > 0.0) || !(volumeMM3 > 0.0))
        return 1;
    // Rounded up, so the cells cover at least the volume: 10 mm3 of 0.25 mm cubes is 640 cells.
    // Never below 1, even for a zero or NaN volume.
    return std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil(volumeMM3 / cellMM3)));
}

std::size_t fewestToothCells(std::vector<std::size_t> pieceCells, const std::array<double, 3>& cellMM,
                             double minimumMM3)
{
    const std::size_t floor = cellsOfVolume(minimumMM3, cellMM);
    // Specks go before the median is taken, or many of them would drag it down. With a floor of
    // 100, pieces of 5, 600, 1000 and 1200 cells have the median 1000.
    std::erase_if(pieceCells, [floor](std::size_t cells) { return cells < floor; });
    if (pieceCells.empty())
        return floor;
    // For an even count this is the upper of the two middle sizes.
    const auto middle = pieceCells.begin() + static_cast<std::ptrdiff_t>(pieceCells.size() / 2);
    std::nth_element(pieceCells.begin(), middle, pieceCells.end());
    return std::max(floor, static_cast<std::size_t>(std::ceil(kShareOfMedianTooth * static_cast<double>(*middle))));
}

std::vector<ExplodeTooth> labelToothComponents(std::span<const std::uint8_t> labels, int slices,
                                               const SegmentationTurn& turn, const SegmentationField& field,
                                               const std::array<double, 3>& extentsMM, std::span<std::uint8_t> grid,
                                               double minimumMM3)
{
    const int width = field.maskWidth;
    const int height = field.maskHeight;
    std::vector<ExplodeTooth> teeth;
    // The grid must already have the mask's size; otherwise it is left untouched and no teeth are
    // returned.
    if (width < 1 || height < 1 || slices < 1 ||
        grid.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * static_cast<std::size_t>(slices))
        return teeth;
    const std::array<double, 3> cell{extentsMM[0] / width, extentsMM[1] / height, extentsMM[2] / slices};
    const std::array<int, 3> size{width, height, slices};
    const auto gridIndex = [&](const std::array<int, 3>& c) {
        return static_cast<std::size_t>(c[0]) +
               static_cast<std::size_t>(width) * (static_cast<std::size_t>(c[1]) +
                                                  static_cast<std::size_t>(height) * static_cast<std::size_t>(c[2]));
    };
    const auto pieces = largestToothComponents(labels, 256, slices);
    std::vector<std::size_t> pieceCells;
    for (const auto& [fdi, piece] : pieces)
        pieceCells.push_back(piece.size());
    // The limit comes from whole pieces, before cells outside the mask are dropped.
    const std::size_t minimumCells = fewestToothCells(std::move(pieceCells), cell, minimumMM3);
    std::vector<std::array<int, 3>> cells;
    for (const auto& [fdi, piece] : pieces) {
        if (piece.size() < minimumCells)
            continue;
        const std::uint8_t label = toothLabel(fdi);
        cells.clear();
        for (const std::uint32_t index : piece) {
            int x = static_cast<int>(index % 256);
            int y = static_cast<int>((index / 256) % 256);
            int z = static_cast<int>(index / 65536);
            // Mirroring is its own inverse, so the same formula that turned the window turns it
            // back.
            x = turn.flipX ? 255 - x : x;
            y = turn.flipY ? 255 - y : y;
            z = turn.flipZ ? slices - 1 - z : z;
            // The origin is negative where the mask is narrower than the window: with 200 columns
            // and origin -28, window column 28 is mask column 0 and column 228 falls outside.
            // Slices need no such test, as the window holds all of them.
            const std::array<int, 3> c{field.originX + x, field.originY + y, z};
            if (c[0] < 0 || c[0] >= width || c[1] < 0 || c[1] >= height)
                continue;
            // Written whatever the grid held, so a tooth's own cells replace the rim an earlier
            // tooth left there.
            grid[gridIndex(c)] = label;
            cells.push_back(c);
        }
        if (cells.empty())
            continue;
        std::array<int, 3> lo = cells.front();
        std::array<int, 3> hi = cells.front();
        std::array<double, 3> sum{};
        // Runs after all the tooth's cells are written. The centre averages only those cells,
        // without the rim, taking each at its middle (+ 0.5).
        for (const auto& c : cells) {
            for (std::size_t axis = 0; axis < 3; ++axis) {
                sum[axis] += c[axis] + 0.5;
                lo[axis] = std::min(lo[axis], c[axis]);
                hi[axis] = std::max(hi[axis], c[axis]);
            }
            for (std::size_t axis = 0; axis < 3; ++axis)
                for (const int sign : {1, -1}) {
                    std::array<int, 3> n = c;
                    n[axis] += sign;
                    if (n[axis] < 0 || n[axis] >= size[axis])
                        continue;
                    std::uint8_t& value = grid[gridIndex(n)];
                    // The rim takes over only values up to 2; higher ones stay.
                    if (value <= 2)
                        value = label;
                    // The box grows to the neighbour even when its value was kept.
                    lo[axis] = std::min(lo[axis], n[axis]);
                    hi[axis] = std::max(hi[axis], n[axis]);
                }
        }
        // Classes below 30 are FDI quadrants 1 and 2, the upper jaw.
        ExplodeTooth tooth{fdi, label, fdi < 30, {}, {}, {}};
        for (std::size_t axis = 0; axis < 3; ++axis) {
            tooth.centerMM[axis] = static_cast<float>(cell[axis] * (sum[axis] / static_cast<double>(cells.size())));
            // Leaves half a cell of room beyond the rim. A tooth of the single cell 10 on a 0.25
            // mm axis has its rim at 9 and 11, its box from 2.125 to 3.125 mm and its centre at
            // 2.625 mm.
            tooth.boxMinMM[axis] = static_cast<float>(cell[axis] * (lo[axis] - 0.5));
            tooth.boxMaxMM[axis] = static_cast<float>(cell[axis] * (hi[axis] + 1.5));
        }
        teeth.push_back(tooth);
    }
    return teeth;
}

} // namespace quor::anatomy
