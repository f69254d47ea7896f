// SPDX-License-Identifier: LicenseRef-Quor
// Where a point of the volume lies on the segmentation's label grid, and back.
#pragma once

#include "anatomy/SegmentationResult.h"
#include "core/Vec3.h"

#include <array>
#include <cstddef>
#include <optional>

namespace quor::volume {
struct Volume;
}

namespace quor::planning {

/// The size and spacing of the volume a label grid was made for.
struct VolumeGrid {
    int columns = 0;
    int rows = 0;
    int slices = 0;
    core::Vec3 spacing{1, 1, 1}; ///< mm along x, y, z

    static VolumeGrid of(const volume::Volume& volume);
};

/// Every mapping between volume millimetres and the 256 x 256 x S label grid goes
/// through these functions, so the window origin, the mask scaling and the flips
/// are undone the same way by the jaw test, the cavity and bone queries, the root
/// map and the canal tracing. All are pure and allocate nothing.
namespace segmentation_grid {

inline constexpr int kSide = 256;
inline constexpr std::size_t kCellsPerSlice = 65536;

/// Whether the grid holds 65536 codes per slice of the volume and its mask is not empty.
bool matches(const anatomy::SegmentationResult& segmentation, const VolumeGrid& grid);

/// The linear cell index of a point in volume mm; nothing off the grid or for a
/// grid that does not match the volume.
std::optional<std::size_t> cellIndex(const anatomy::SegmentationResult& segmentation, const core::Vec3& pointMM,
                                     const VolumeGrid& grid);

/// The voxel (column, row, slice) of a grid cell with the flips undone; column and
/// row are clamped to the volume.
std::array<int, 3> cellVoxel(const anatomy::SegmentationResult& segmentation, std::size_t index,
                             const VolumeGrid& grid);

/// The cell's voxel as a point in volume mm.
core::Vec3 cellPointMM(const anatomy::SegmentationResult& segmentation, std::size_t index, const VolumeGrid& grid);

/// Class codes that count as hard tissue: 1-4, 11-18, 21-28, 31-38, 41-48, 49-51.
bool isHardTissue(int code);
/// 1 for the lower-jaw group, 0 for the upper-jaw group, -1 for neither.
int jawGroup(int code);
/// Tooth classes 11...48 (every code in that range counts, as the root map reads it).
inline bool isToothClass(int code) { return code >= 11 && code <= 48; }

/// 0 when upper-jaw codes dominate within `radiusMM` of the point, 1 when lower-jaw
/// codes do, 2 on a tie, with nothing labelled, or when the grid does not match.
int jawSide(const anatomy::SegmentationResult& segmentation, const core::Vec3& pointMM, const VolumeGrid& grid,
            double radiusMM);

} // namespace segmentation_grid

} // namespace quor::planning
