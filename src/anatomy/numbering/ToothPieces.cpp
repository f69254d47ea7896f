// SPDX-License-Identifier: LicenseRef-Quor
#include "anatomy/numbering/ToothPieces.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <numbers>
#include <numeric>
#include <optional>
#include <span>
#include <tuple>
#include <utility>
#include <vector>

namespace quor::anatomy::numbering {
namespace {

// Splits a labelled grid into connected pieces of one label each and decides which jaw a piece
// belongs to. findPieces floods from each start cell, drops pieces that are too small or shaped
// like a plate, and returns the others with their cells and their centre in millimetres;
// jawOfPiece takes a vote among such cells. The caller owns `visited`, so cells taken in one call,
// those of dropped pieces included, are passed over by a later call with the same array.
constexpr double kPlateMM = 20.0;

} // namespace

// `cells` gives only the start points and their order. The flood may leave that list: label, jaw,
// `visited` and the grid's edges are what stop it.
std::vector<Piece> findPieces(std::span<const std::uint8_t> labels, std::span<const std::uint8_t> jaws,
                              std::span<const std::uint32_t> cells, int slices, const std::array<double, 3>& cellMM,
                              std::vector<std::uint8_t>& visited)
{
    std::vector<Piece> pieces;
    std::vector<std::uint32_t> stack;
    const auto depth = static_cast<std::size_t>(slices);
    const auto consider = [&](std::size_t start) {
        const std::uint8_t label = labels[start];
        if (!isTooth(label) || visited[start] != 0)
            return;
        Piece piece;
        piece.fdi = label;
        // 0 means that no jaw is known yet.
        std::uint8_t jaw = jaws.empty() ? 0 : jaws[start];
        stack.assign(1, static_cast<std::uint32_t>(start));
        visited[start] = 1;
        while (!stack.empty()) {
            const std::size_t index = stack.back();
            stack.pop_back();
            piece.cells.push_back(static_cast<std::uint32_t>(index));
            const std::size_t x = index % kNumberingSide;
            const std::size_t y = (index / kNumberingSide) % kNumberingSide;
            const std::size_t z = index / kPlane;
            const auto visit = [&](bool inside, std::size_t neighbour) {
                // `inside` must be tested first: at the grid's edge the neighbour's index may have
                // wrapped or lie in another row.
                if (!inside || visited[neighbour] != 0 || labels[neighbour] != label)
                    return;
                if (!jaws.empty()) {
                    // A piece begun on a cell without a jaw takes the first jaw it meets. From
                    // then on cells of the other jaw stay unvisited and can start a piece of their
                    // own.
                    if (jaw != 0 && jaws[neighbour] != 0 && jaws[neighbour] != jaw)
                        return;
                    jaw = jaw == 0 ? jaws[neighbour] : jaw;
                }
                visited[neighbour] = 1;
                stack.push_back(static_cast<std::uint32_t>(neighbour));
            };
            visit(x > 0, index - 1);
            visit(x + 1 < kNumberingSide, index + 1);
            visit(y > 0, index - kNumberingSide);
            visit(y + 1 < kNumberingSide, index + kNumberingSide);
            visit(z > 0, index - kPlane);
            visit(z + 1 < depth, index + kPlane);
        }
        if (piece.cells.size() < kMinimumCells)
            return;
        std::array<double, 3> sum{};
        std::array<std::size_t, 2> lo{kNumberingSide, kNumberingSide};
        std::array<std::size_t, 2> hi{0, 0};
        for (const std::uint32_t index : piece.cells) {
            const std::array<std::size_t, 3> c{index % kNumberingSide, (index / kNumberingSide) % kNumberingSide, index / kPlane};
            // The half moves from a cell's corner to its middle: cells 10 and 11 average to 11.0,
            // which at 0.5 mm a cell is 5.5 mm.
            for (std::size_t axis = 0; axis < 3; ++axis)
                sum[axis] += static_cast<double>(c[axis]) + 0.5;
            for (std::size_t axis = 0; axis < 2; ++axis) {
                lo[axis] = std::min(lo[axis], c[axis]);
                hi[axis] = std::max(hi[axis], c[axis]);
            }
        }
        // Teeth in a row, even merged, are narrow across the row; a piece wide both ways
        // is a plate, no teeth.
        const auto extent = [&](std::size_t axis) { return static_cast<double>(hi[axis] - lo[axis] + 1) * cellMM[axis]; };
        // A merged row of 45 by 12 mm stays, a sheet of 45 by 30 mm goes, and a side of exactly 20
        // mm does not count as wide.
        if (extent(0) > kPlateMM && extent(1) > kPlateMM)
            return;
        for (std::size_t axis = 0; axis < 3; ++axis)
            piece.centreMM[axis] = sum[axis] / static_cast<double>(piece.cells.size()) * cellMM[axis];
        pieces.push_back(std::move(piece));
    };
    // An empty list means every cell of the grid, not none.
    if (cells.empty())
        for (std::size_t start = 0; start < labels.size(); ++start)
            consider(start);
    else
        for (const std::uint32_t start : cells)
            consider(start);
    return pieces;
}

// True means the upper jaw. Unlike findPieces this needs `jaws` filled, as it is indexed for each
// cell of the piece.
bool jawOfPiece(const Piece& piece, std::span<const std::uint8_t> jaws)
{
    std::size_t upper = 0, lower = 0;
    for (const std::uint32_t index : piece.cells) {
        upper += jaws[index] == 2 ? 1U : 0U;
        lower += jaws[index] == 1 ? 1U : 0U;
    }
    // A tie, which includes no votes at all, falls back on the FDI quadrant: 26 is upper, 36 is
    // lower.
    if (upper == lower)
        return piece.fdi < 30;
    return upper > lower;
}

} // namespace quor::anatomy::numbering
