// SPDX-License-Identifier: LicenseRef-Quor
// The three-part shape of the miniscrew model and its thread.
#pragma once

#include <array>

namespace quor::planning {

/// The miniscrew model as solids of revolution about the implant axis (the negated
/// screw direction). Axial positions are measured from the screw centre (midpoint of
/// entry and tip): negative toward the tip, positive toward the entry and out of the bone.
namespace MiniscrewProfile {

/// One solid of revolution: axial ends, radius and the height of a half-ellipsoid
/// rounding at the lower end (0 for a flat end).
struct Part {
    double lower = 0;
    double upper = 0;
    double radius = 0;
    double apexHeight = 0;

    bool operator==(const Part&) const = default;
};

/// Body (threaded, tip to entry), neck and head, in this order.
std::array<Part, 3> parts(double diameter, double length);
/// 0.35 mm when 0.9 r < 0.35, else min(0.9 r, 1.1 mm).
double threadPitch(double radius);
/// Axial rings of a threaded part's mesh: 24 per thread turn, within 16...1024.
int ringCount(double lower, double upper, double radius);
/// The surface radius of the threaded body at axial position `s` and angle `theta`
/// (radians): the apex envelope, a single-start thread 32 % of the core deep, and its
/// run-out over the last half pitch below the upper end.
double threadRadius(double s, double theta, double lower, double upper, double radius, double apexHeight);

} // namespace MiniscrewProfile

} // namespace quor::planning
