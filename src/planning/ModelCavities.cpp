// SPDX-License-Identifier: LicenseRef-Quor
#include "planning/ModelCavities.h"

namespace quor::planning {

// Looks a point up in the segmentation grid and judges it by that single cell, testing the nose
// bits before the class code, so a cell with both counts as nose.
std::optional<ModelCavities::Cavity> ModelCavities::cavity(const core::Vec3& pointMM) const
{
    if (!segmentation)
        return std::nullopt;
    const auto index = segmentation_grid::cellIndex(*segmentation, pointMM, grid);
    if (!index)
        return std::nullopt;
    if (segmentation->nose.contains(static_cast<std::int64_t>(*index)))
        return Cavity::nose;
    const int code = segmentation->classes[*index];
    if (code == 5 || code == 6)
        return Cavity::sinus;
    return std::nullopt;
}

} // namespace quor::planning
