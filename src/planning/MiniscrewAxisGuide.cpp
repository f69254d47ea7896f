// SPDX-License-Identifier: LicenseRef-Quor
#include "planning/MiniscrewAxisGuide.h"

#include <algorithm>
#include <cmath>

namespace quor::planning {

// Builds the drawable stretch of a screw's axis and narrows it to the part near a slice plane.
// Both steps work in depths along the direction, so clipping moves only the two limits and leaves
// entry, direction and tip depth alone.
MiniscrewAxisGuide MiniscrewAxisGuide::forScrew(const OrthodonticMiniscrew& screw)
{
    const double length = screw.size.length;
    const double e = std::max({20.0, 2.0 * length, 4.0 * screw.size.diameter});
    return {screw.entryMM, screw.direction, length, -e, length + e};
}

std::optional<MiniscrewAxisGuide> MiniscrewAxisGuide::clippedToSlab(const core::Vec3& centre,
                                                                    const core::Vec3& normal,
                                                                    double thickness) const
{
    const double half = (thickness > 0 ? thickness : 0.0) / 2.0 + 1e-9;
    const double dist = normal.dot(entry - centre);
    const double o = normal.dot(direction);
    // An axis parallel to the plane never crosses the slab's faces, and dividing by `o` would blow
    // up. It lies wholly inside or outside, so the entry's distance decides.
    if (std::abs(o) < 1e-12) {
        if (std::abs(dist) <= half)
            return *this;
        return std::nullopt;
    }
    const double t1 = (half - dist) / o;
    const double t2 = (-half - dist) / o;
    MiniscrewAxisGuide out = *this;
    out.lowerDepth = std::max(lowerDepth, std::min(t1, t2));
    out.upperDepth = std::min(upperDepth, std::max(t1, t2));
    if (out.lowerDepth > out.upperDepth)
        return std::nullopt;
    return out;
}

} // namespace quor::planning
