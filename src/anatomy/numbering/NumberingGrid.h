// SPDX-License-Identifier: LicenseRef-Quor
// The label grid the tooth numbering works on: its size, its classes, cells and pieces.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace quor::anatomy::numbering {

constexpr std::size_t kNumberingSide = 256;
constexpr std::size_t kPlane = kNumberingSide * kNumberingSide;
constexpr std::size_t kMinimumCells = 40;
constexpr double kBiteReachMM = 4.0;

inline bool isTooth(std::uint8_t label)
{
    return label >= 11 && label <= 48 && label % 10 >= 1 && label % 10 <= 8;
}

inline bool isPulp(std::uint8_t label)
{
    return label >= 52 && label <= 83;
}

inline bool isBone(std::uint8_t label)
{
    return label == 1 || label == 2 || (label >= 49 && label <= 51);
}

/// Calls `visit(neighbour)` for the 6 face neighbours of `index` inside a grid of `depth`
/// planes.
template <typename Visit> void forFaceNeighbours(std::size_t index, std::size_t depth, Visit visit)
{
    const std::size_t x = index % kNumberingSide;
    const std::size_t y = (index / kNumberingSide) % kNumberingSide;
    const std::size_t z = index / kPlane;
    if (x > 0)
        visit(index - 1);
    if (x + 1 < kNumberingSide)
        visit(index + 1);
    if (y > 0)
        visit(index - kNumberingSide);
    if (y + 1 < kNumberingSide)
        visit(index + kNumberingSide);
    if (z > 0)
        visit(index - kPlane);
    if (z + 1 < depth)
        visit(index + kPlane);
}

/// Cells' centres (mm) and their places in the axial plane.
struct CellPlane {
    std::array<double, 3> cellMM{};

    std::array<double, 3> point(std::size_t index) const
    {
        return {(static_cast<double>(index % kNumberingSide) + 0.5) * cellMM[0],
                (static_cast<double>((index / kNumberingSide) % kNumberingSide) + 0.5) * cellMM[1],
                (static_cast<double>(index / kPlane) + 0.5) * cellMM[2]};
    }
    static std::array<double, 3> of(const std::array<double, 3>& p) { return {p[0], p[1], 0.0}; }
    std::array<double, 3> of(std::size_t index) const { return of(point(index)); }
};

struct Piece {
    int fdi = 0;
    std::vector<std::uint32_t> cells;
    std::array<double, 3> centreMM{};
    bool upper = false;
};

} // namespace quor::anatomy::numbering
