// SPDX-License-Identifier: LicenseRef-Quor
// The air inside the head (airway, nose, sinuses) on a grid of about 1 mm.
#pragma once

#include "anatomy/SegmentationResult.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quor::volume {
struct Volume;
}

namespace quor::anatomy {

/// Interior air from densities alone, and its sorting into air spaces by the
/// segmentation. Cells are `cellStep` voxels per axis (about 1 mm); voxel v lies
/// in cell min(v / step, cells - 1). Millimetres are of the voxel-axis frame.
namespace InteriorAir {

/// 255 on interior air cells, 0 elsewhere; index x + width (y + height z).
struct Mask {
    int width = 0;
    int height = 0;
    int depth = 0;
    std::vector<std::uint8_t> values;
};

using Cell = std::array<int, 3>;

/// Cell sizes in voxels: max(1, 1 / spacing rounded half away from zero).
std::array<int, 3> cellStep(const std::array<double, 3>& spacingMM);
std::array<double, 3> cellSize(const std::array<double, 3>& spacingMM);

/// Cells darker than `thresholdHU` (mean of five voxels of their middle slice)
/// that no in-slice flood from the border reaches, in 6-connected pieces of at
/// least 40 cells. Nothing when an axis has fewer than 3 voxels or a spacing is
/// not positive.
std::optional<Mask> mask(const volume::Volume& volume, float thresholdHU);

/// How points of the volume map to the segmentation grid.
struct SegmentationAddress {
    int cols = 0;
    int rows = 0;
    int slices = 0;
    std::array<double, 3> spacingMM{};
    SegmentationTurn turn;
    SegmentationField field;

    /// The grid index of a point (mm); nothing off the grid.
    std::optional<std::size_t> segmentationIndex(const std::array<double, 3>& pointMM) const;
};

struct AirSpaces {
    std::vector<Cell> sinus;
    std::vector<Cell> nasal;
    std::vector<Cell> pharynx;
};

/// Seeds air cells by the segmentation (nose bit: nasal; classes 5, 6: sinus;
/// 7: pharynx), grows them 15 mm through the air breadth first, closes vertical
/// gaps up to 3 mm and drops pieces under 500 mm^3. Lists in cell index order.
AirSpaces airSpaces(const Mask& mask, const SegmentationAddress& address, const SegmentationResult& result,
                    const std::array<double, 3>& cellSizeMM);

/// The pharynx list of `airSpaces` for a volume; empty on a label count mismatch.
std::vector<Cell> pharynxAirCells(const SegmentationResult& result, const volume::Volume& volume, const Mask& mask);

} // namespace InteriorAir
} // namespace quor::anatomy
