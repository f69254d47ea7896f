// SPDX-License-Identifier: LicenseRef-Quor
// The implant body as a solid of revolution that answers signed-distance queries.
#pragma once

#include "core/Vec3.h"

#include <vector>

namespace quor::planning {

struct DentalImplant;

/// The implant's outline in the half-plane (radial distance from the axis, axial
/// distance from the apex), swept around the axis: a quarter ellipse from the apex
/// point to (r, min(L, 2)), the straight side up to L and the flat platform. A
/// bounding capsule around the axis lets callers skip far geometry. Volume mm.
/// Plain value; `hit` is pure and allocates nothing.
struct ImplantBodyShape {
    core::Vec3 tip;
    core::Vec3 axis{0, 0, 1}; ///< unit, apex toward platform
    double radius = 0.0;
    double length = 0.0;
    std::vector<double> vx, vy; ///< segment starts (radial, axial)
    std::vector<double> ex, ey; ///< segment extents
    std::vector<double> el2;    ///< squared segment lengths
    core::Vec3 capsuleBase;
    double capsuleSlack = 0.0;

    /// Signed distance of a point to the surface (negative inside), the nearest
    /// surface point and the outward unit normal there.
    struct Hit {
        double distance = 0.0;
        core::Vec3 surface;
        core::Vec3 normal;
    };

    static ImplantBodyShape make(const DentalImplant& implant);
    Hit hit(const core::Vec3& point) const;
    /// The far end of the capsule's core segment: tip + axis x length.
    core::Vec3 capsuleTop() const { return tip + axis * length; }
};

/// Closest points of segments P0-P1 and Q0-Q1 and their distance. A segment of
/// squared length <= 1e-12 counts as a point; near-parallel segments start at s = 0.
struct SegmentClosestPoints {
    core::Vec3 onFirst;
    core::Vec3 onSecond;
    double distance = 0.0;
};
SegmentClosestPoints closestSegmentPoints(const core::Vec3& p0, const core::Vec3& p1, const core::Vec3& q0,
                                          const core::Vec3& q1);

/// A unit vector perpendicular to the unit `axis`, built from the x axis when
/// |axis.x| < 0.9, else from the y axis.
core::Vec3 perpendicularUnit(const core::Vec3& axis);

} // namespace quor::planning
