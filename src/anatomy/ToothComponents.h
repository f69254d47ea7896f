// SPDX-License-Identifier: LicenseRef-Quor
// Teeth of the segmentation as connected pieces written into a field grid.
#pragma once

#include "anatomy/SegmentationField.h"
#include "anatomy/SegmentationTurn.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <utility>
#include <vector>

namespace quor::anatomy {

/// One tooth written into a label grid: FDI number, tooth label, jaw, and its
/// centre and box in mm of the volume's voxel-axis frame. Plain value.
struct ExplodeTooth {
    int fdi = 0;
    std::uint8_t label = 0;
    bool upper = false;
    std::array<float, 3> centerMM{};
    std::array<float, 3> boxMinMM{};
    std::array<float, 3> boxMaxMM{};
    bool operator==(const ExplodeTooth&) const = default;
};

/// The grid label of a tooth: 8 x (FDI / 10) + (FDI mod 10) - 6, so 3...34.
constexpr std::uint8_t toothLabel(int fdi)
{
    return static_cast<std::uint8_t>(8 * (fdi / 10) + fdi % 10 - 6);
}

/// The tooth classes 11...48 of a label grid split into 6-connected pieces: for each
/// class present, its largest piece (cell indices in the order the search met them; the
/// piece holding the lowest index wins a tie) and the class's cell count over all pieces.
struct ToothClassComponents {
    std::map<int, std::vector<std::uint32_t>> largest;
    std::map<int, std::size_t> totals;
};

/// One linear pass over `labels` (side x side x depth cells, index x + side (y + side z))
/// with a one-byte visited flag per cell and an explicit stack. A grid of another size
/// than side x side x depth gives no components.
ToothClassComponents toothClassComponents(std::span<const std::uint8_t> labels, int side, int depth);

/// For every tooth class 11...48 present in `labels` (side x side x slices, index
/// x + side (y + side z)): the indices of its largest 6-connected piece (the
/// first found on equal size), in ascending FDI order.
std::vector<std::pair<int, std::vector<std::uint32_t>>> largestToothComponents(std::span<const std::uint8_t> labels,
                                                                              int side, int slices);

/// The smallest piece of a tooth class that is a tooth, in mm^3: a speck under it is none.
/// A volume, not a count of cells: at the 0.8 mm voxels of a whole head a mask cell holds
/// twenty times the volume of a fine field's, and the network labels little more than the
/// crowns there, so a count fitted to fine fields dropped whole teeth.
constexpr double kSmallestToothMM3 = 16.0;

/// The share of the median tooth piece under which a piece is a speck (a healed gap's
/// ridge, a stray label): the smallest tooth of a mouth, a lower central incisor, holds
/// about half the volume of the median tooth, and the network labels all teeth of one
/// scan alike, crowns only or whole.
constexpr double kShareOfMedianTooth = 0.2;

/// The cells of a mask cell `cellMM` in size that make up `volumeMM3` (at least one).
std::size_t cellsOfVolume(double volumeMM3, const std::array<double, 3>& cellMM);

/// The fewest cells of a tooth class's largest piece that make it a tooth, among the
/// largest pieces `pieceCells` of all classes: `minimumMM3`, and kShareOfMedianTooth of
/// the median of the pieces over that.
std::size_t fewestToothCells(std::vector<std::size_t> pieceCells, const std::array<double, 3>& cellMM,
                             double minimumMM3 = kSmallestToothMM3);

/// Writes every tooth piece of at least fewestToothCells(`minimumMM3`) into `grid` (the field's mask
/// width x height x slices, in the volume's slice order), undoing the turn; grows each
/// tooth by one cell over cells holding 0, 1 or 2, and describes it. `extentsMM` are
/// the volume's extents (spacing x size per axis).
std::vector<ExplodeTooth> labelToothComponents(std::span<const std::uint8_t> labels, int slices,
                                               const SegmentationTurn& turn, const SegmentationField& field,
                                               const std::array<double, 3>& extentsMM, std::span<std::uint8_t> grid,
                                               double minimumMM3 = kSmallestToothMM3);

} // namespace quor::anatomy
