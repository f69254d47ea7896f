// SPDX-License-Identifier: LicenseRef-Quor
// The label grid that the segmentation network gives for one volume.
#pragma once

#include "anatomy/SegmentationField.h"
#include "anatomy/SegmentationTurn.h"
#include "anatomy/VoxelBits.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quor::anatomy {

/// One class per cell of a grid of 256 x 256 cells on every slice of the volume,
/// in the turned orientation: index x + 256 y + 65536 z. Slices outside
/// `field`'s range hold 0. Labels: 0 background, 1 lower jaw, 2 upper jaw, 3 and
/// 4 the left and right mandibular canals, 5 and 6 sinuses, 7 pharynx, FDI
/// numbers for teeth, 49...51 further lower-jaw classes. `pulp`, `nose` and
/// `palate` flag cells over the same index. Immutable once made; shared between
/// threads by `std::shared_ptr<const SegmentationResult>`.
struct SegmentationResult {
    std::vector<std::uint8_t> classes;
    SegmentationTurn turn;
    SegmentationField field;
    VoxelBits pulp;
    VoxelBits nose;
    VoxelBits palate;

    /// Whether `classes` holds 65536 labels per slice of a volume of `slices` slices.
    bool matches(int slices) const;
};

} // namespace quor::anatomy
