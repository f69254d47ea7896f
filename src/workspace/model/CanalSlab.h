// SPDX-License-Identifier: LicenseRef-Quor
// Where a canal's centre line and tube meet a slice: runs within a slab and cut discs.
#pragma once

#include "core/Vec2.h"
#include "core/Vec3.h"
#include "planning/Measurement.h"

#include <span>
#include <vector>

namespace quor::workspace::CanalSlab {

/// A disc in plane coordinates (mm) where a tube meets the plane.
struct Disc {
    core::Vec2 center;
    double radius = 0.0;
    bool operator==(const Disc&) const = default;
};

/// The pieces of a polyline lying within `halfThickness` of the plane, as plane
/// points (x along u, y along v, relative to the plane origin). Segments are clipped
/// at the slab's faces; pieces are never joined across a part outside the slab.
std::vector<std::vector<core::Vec2>> runs(std::span<const core::Vec3> polyline, const planning::PlaneAxes& plane,
                                          double halfThickness);

/// The discs in which a tube of `radius` around the polyline meets the plane, sampled
/// every 0.2 mm along each segment reaching into |depth| < `cutOff`, plus the last
/// point; each disc has radius √(radius² − depth²). In polyline order.
std::vector<Disc> discs(std::span<const core::Vec3> polyline, const planning::PlaneAxes& plane, double radius,
                        double cutOff);

} // namespace quor::workspace::CanalSlab
