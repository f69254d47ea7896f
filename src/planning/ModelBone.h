// SPDX-License-Identifier: LicenseRef-Quor
// Bone as the segmentation labels it, overruled by clear densities.
#pragma once

#include "planning/SegmentationGrid.h"

#include <limits>
#include <memory>
#include <optional>

namespace quor::volume {
struct DensityCalibration;
}

namespace quor::planning {

/// Decides whether a point is bone from its label and its density: below
/// `airBelow` never, above `clearBoneAbove` always, nasal cavity never, otherwise
/// hard-tissue labels. Densities are the volume's rescaled values. Immutable, any thread.
struct ModelBone {
    std::shared_ptr<const anatomy::SegmentationResult> segmentation;
    VolumeGrid grid;
    double airBelow = -std::numeric_limits<double>::infinity();
    double clearBoneAbove = std::numeric_limits<double>::infinity();

    /// The two limits from a measured calibration (single-precision arithmetic,
    /// widened): air (air + soft) / 2, clear bone 300 + 700 max(0.2, (dense - 300) / 1700).
    /// Without a calibration only the labels decide.
    void setLimits(const std::optional<volume::DensityCalibration>& calibration);

    /// Nothing off the grid; the caller then uses its own density threshold.
    std::optional<bool> isBone(const core::Vec3& pointMM, double density) const;
};

} // namespace quor::planning
