// SPDX-License-Identifier: LicenseRef-Quor
// The mandibular canal's centre line traced through the segmentation's labels.
#pragma once

#include "core/Vec3.h"
#include "planning/NerveCanal.h"
#include "planning/SegmentationGrid.h"

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace quor::volume {
struct Volume;
}

namespace quor::planning {

/// Traces a canal's labelled cells into a polyline in volume mm, every 5 mm,
/// posterior end first on volumes with an orientation. Reads only the label grid
/// and the volume's geometry. Pure; the left and right canals may run at once.
namespace canal_centerline {

/// Class code of the canal side: left 3, right 4.
int classCode(NerveCanal::Side side);

/// The side's canal (at least 200 cells), oriented posterior to anterior when the
/// volume has an orientation. Nothing when too little of it is labelled.
std::optional<std::vector<core::Vec3>> modelCanal(const anatomy::SegmentationResult& segmentation,
                                                  const volume::Volume& volume, NerveCanal::Side side);

/// The centre line of the cells of one class: the largest 6-connected component's
/// centre line, with smaller pieces joined on at its ends, smoothed and resampled.
std::optional<std::vector<core::Vec3>> canalCenterline(const anatomy::SegmentationResult& segmentation,
                                                       int classCode, const VolumeGrid& grid,
                                                       std::size_t minimumCells);

/// The centre line of one component (cell indices in component order): the longest
/// of the shortest paths that prefer cells deep inside the component.
std::vector<core::Vec3> componentCenterline(const anatomy::SegmentationResult& segmentation,
                                            std::span<const std::size_t> cells, const VolumeGrid& grid);

/// Points every `stepMM` along the polyline (the ends included); nothing for fewer
/// than two points or a polyline shorter than `minimumLengthMM`.
std::optional<std::vector<core::Vec3>> resampleByArcLength(std::span<const core::Vec3> points, double stepMM,
                                                           double minimumLengthMM);

} // namespace canal_centerline

} // namespace quor::planning
