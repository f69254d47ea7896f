// SPDX-License-Identifier: LicenseRef-Quor
// Where the segmentation's 256 x 256 window lies on a volume's slices.
#pragma once

#include <array>
#include <optional>

namespace quor::anatomy {

/// The mask grid that the network's window shows: `maskWidth` x `maskHeight`
/// cells over the full slice, of which window cell (i, j) shows cell
/// (originX + i, originY + j); cells outside the mask are "outside" cells (label
/// 0). Mask cell (c, r) covers source columns around cols / maskWidth x (c + 0.5)
/// and rows likewise. `sliceBegin`..`sliceEnd` (half-open) are the segmented slices.
struct SegmentationField {
    int maskWidth = 256;
    int maskHeight = 256;
    int originX = 0;
    int originY = 0;
    int sliceBegin = 0;
    int sliceEnd = 0;

    bool operator==(const SegmentationField&) const = default;

    /// The whole slice squeezed into the window, all slices.
    static SegmentationField defaultField(int slices) { return {256, 256, 0, 0, 0, slices}; }

    /// The mask cell (column, row, slice) of a fractional voxel position; the
    /// origin is not subtracted. The slice is rounded half away from zero. Nothing
    /// unless column > -0.5, row > -0.5, the slice lies in the volume and the cell
    /// lies in the mask.
    std::optional<std::array<int, 3>> maskCell(double column, double row, double slice, int cols, int rows,
                                               int slices) const;
};

} // namespace quor::anatomy
