// SPDX-License-Identifier: LicenseRef-Quor
// The sinus and nasal cavity as the segmentation labels them.
#pragma once

#include "planning/SegmentationGrid.h"

#include <memory>
#include <optional>

namespace quor::planning {

/// Answers whether a point of the volume (mm) lies in a sinus or the nasal cavity.
/// Holds the segmentation by shared pointer; immutable, any thread.
struct ModelCavities {
    enum class Cavity { sinus, nose };

    std::shared_ptr<const anatomy::SegmentationResult> segmentation;
    VolumeGrid grid;

    /// `nose` when the cell is in the nose bits, else `sinus` for codes 5 and 6,
    /// else nothing; nothing off the grid.
    std::optional<Cavity> cavity(const core::Vec3& pointMM) const;
};

} // namespace quor::planning
