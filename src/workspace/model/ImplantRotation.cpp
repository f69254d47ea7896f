// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/model/ImplantRotation.h"

#include <cmath>
#include <numbers>

namespace quor::workspace {

// Projects both axes into the drag plane and measures the turn between the projections, so tilt
// out of that plane does not count.
std::optional<double> ImplantRotation::angle(const core::Vec3& currentAxis) const
{
    const core::Vec3 normal = planeNormal.normalized();
    const core::Vec3 start = startAxis - normal * normal.dot(startAxis);
    if (start.length() <= 1e-6)
        return std::nullopt;
    const core::Vec3 current = currentAxis - normal * normal.dot(currentAxis);
    if (current.length() <= 1e-6)
        return std::nullopt;
    // `atan2` needs no unit vectors: start (1,0,0), current (0,2,0) and normal (0,0,1) give
    // atan2(2, 0), 90 degrees.
    return std::abs(std::atan2(normal.dot(start.cross(current)), start.dot(current))) * 180.0 / std::numbers::pi;
}

} // namespace quor::workspace
