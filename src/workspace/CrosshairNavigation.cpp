// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/CrosshairNavigation.h"

#include "planning/DentalPlaneGeometry.h"

#include <algorithm>
#include <cmath>

namespace quor::workspace::CrosshairNavigation {

namespace {

// Gives crosshair navigation its numbers: how far a pan or slice step goes in mm, how an animation
// eases out, and where the centre lands after a move. Each function depends on its arguments alone
// and keeps no state.
double smallestSpacing(const core::Vec3& spacing)
{
    return std::min({spacing.x, spacing.y, spacing.z});
}

} // namespace

double panStepMM(const core::Vec3& spacing)
{
    // The 0.5 mm floor keeps fine volumes from crawling: 0.2 mm voxels still pan by 0.5.
    return std::max(smallestSpacing(spacing), 0.5);
}

double sliceStepMM(const core::Vec3& spacing)
{
    return std::max(smallestSpacing(spacing), 1.0);
}

double easeOutCubic(double t)
{
    // Clamping pins times outside 0 to 1 to the end values; t = 0.5 gives 1 - 0.125 = 0.875.
    const double rest = 1.0 - std::clamp(t, 0.0, 1.0);
    return 1.0 - rest * rest * rest;
}

double voxelStepAlong(const core::Vec3& direction, const core::Vec3& spacing)
{
    // The negated test turns away a NaN length as well as a vanishing one.
    const double length = direction.length();
    if (!(length > 1e-9))
        return 0.0;
    const core::Vec3 inVoxels{direction.x / spacing.x, direction.y / spacing.y, direction.z / spacing.z};
    // Spacing (0.5, 0.5, 1) with direction (0, 0, 2) gives 2 / 2 = 1 mm, whatever the direction's
    // length.
    const double step = length / inVoxels.length();
    return std::isfinite(step) ? step : 0.0;
}

core::Vec3 followedCentre(const core::Vec3& centre, const core::Vec3& normal, const core::Vec3& delta,
                          const core::Vec3& extent)
{
    // Keeps just the part of the move along the normal, which must be a unit vector for the
    // projection to hold.
    return planning::clampToExtentInPlane(centre + normal * delta.dot(normal), normal, extent);
}

} // namespace quor::workspace::CrosshairNavigation
