// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/actions/CrosshairNavigation.h"

#include "planning/DentalPlaneGeometry.h"

#include <algorithm>
#include <cmath>

namespace quor::workspace::CrosshairNavigation {

namespace {

// Supplies the arithmetic of crosshair moves: scroll steps from the voxel spacing, an easing curve
// and the new centre of a pane.
double smallestSpacing(const core::Vec3& spacing)
{
    return std::min({spacing.x, spacing.y, spacing.z});
}

} // namespace

double panStepMM(const core::Vec3& spacing)
{
    return std::max(smallestSpacing(spacing), 0.5);
}

double sliceStepMM(const core::Vec3& spacing)
{
    return std::max(smallestSpacing(spacing), 1.0);
}

double easeOutCubic(double t)
{
    const double rest = 1.0 - std::clamp(t, 0.0, 1.0);
    // Starts fast and slows down: at t = 0.5 the move is already 0.875 done.
    return 1.0 - rest * rest * rest;
}

core::Vec3 followedCentre(const core::Vec3& centre, const core::Vec3& normal, const core::Vec3& delta,
                          const core::Vec3& extent)
{
    // Needs a unit normal, since the product is the projection of `delta` only then.
    return planning::clampToExtentInPlane(centre + normal * delta.dot(normal), normal, extent);
}

} // namespace quor::workspace::CrosshairNavigation
