// SPDX-License-Identifier: LicenseRef-Quor
#include "planning/ModelBone.h"

#include "volume/DensityCalibration.h"

#include <algorithm>

namespace quor::planning {

// Turns a calibration into two density limits and classifies points with them: a density beyond a
// limit decides first, then the nose bits, then the cell's label.
void ModelBone::setLimits(const std::optional<volume::DensityCalibration>& calibration)
{
    if (!calibration) {
        airBelow = -std::numeric_limits<double>::infinity();
        clearBoneAbove = std::numeric_limits<double>::infinity();
        return;
    }
    const float air = (calibration->air + calibration->soft) / 2.0F;
    // The floor of 0.2 keeps this limit at 440 or more; a `dense` of 1700 gives 300 + 700 x 1400 /
    // 1700, about 876.
    const float clear = 300.0F + 700.0F * std::max(0.2F, (calibration->dense - 300.0F) / 1700.0F);
    airBelow = static_cast<double>(air);
    clearBoneAbove = static_cast<double>(clear);
}

std::optional<bool> ModelBone::isBone(const core::Vec3& pointMM, double density) const
{
    if (!segmentation)
        return std::nullopt;
    const auto index = segmentation_grid::cellIndex(*segmentation, pointMM, grid);
    if (!index)
        return std::nullopt;
    // A NaN density fails both comparisons and falls through to the labels.
    if (density < airBelow)
        return false;
    if (density > clearBoneAbove)
        return true;
    if (segmentation->nose.contains(static_cast<std::int64_t>(*index)))
        return false;
    return segmentation_grid::isHardTissue(segmentation->classes[*index]);
}

} // namespace quor::planning
