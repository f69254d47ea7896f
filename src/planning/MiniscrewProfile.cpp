// SPDX-License-Identifier: LicenseRef-Quor
#include "planning/MiniscrewProfile.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quor::planning::MiniscrewProfile {

// Derives the body, neck and head from diameter and length, and gives the threaded surface as a
// radius per axial position and angle. The pitch sets both the ring count and the thread, so mesh
// density follows the turns.
std::array<Part, 3> parts(double diameter, double length)
{
    const double d = diameter;
    const double half = length / 2.0;
    return {Part{-half, half, d / 2.0, std::min(0.75 * d, half)}, Part{half, half + d / 2.0, 0.4 * d, 0.0},
            Part{half + d / 2.0, half + d / 2.0 + 0.55 * d, 0.825 * d, 0.0}};
}

double threadPitch(double radius)
{
    const double p = 0.9 * radius;
    return p < 0.35 ? 0.35 : std::min(p, 1.1);
}

int ringCount(double lower, double upper, double radius)
{
    const double rings = std::ceil((upper - lower) / threadPitch(radius) * 24.0);
    // The negated test also catches NaN, which must not reach the cast.
    if (!(rings >= 16.0))
        return 16;
    return static_cast<int>(std::min(rings, 1024.0));
}

double threadRadius(double s, double theta, double lower, double upper, double radius, double apexHeight)
{
    const double len = upper - lower;
    const double g = std::clamp(s - lower, 0.0, std::max(len, 0.0));
    double core = radius;
    if (apexHeight > 0) {
        const double q = std::min(g / apexHeight, 1.0);
        core = radius * std::sqrt(q * (2.0 - q));
    }
    const double pitch = threadPitch(radius);
    const double turns = g / pitch - theta / (2.0 * std::numbers::pi);
    double phase = turns - std::floor(turns);
    // For a tiny negative `turns` the subtraction can round up to exactly 1.
    if (phase >= 1.0)
        phase = 0.0;
    // Groove depth over one turn: rises from phase 0.1 to 0.23, stays full until 0.48, returns to
    // 0 at 0.9.
    const double t = std::max(0.0, std::min({1.0, (phase - 0.1) / 0.13, (0.9 - phase) / 0.42}));
    const double fade = std::min((len - g) / (pitch / 2.0), 1.0);
    return core * (1.0 - 0.32 * t * fade);
}

} // namespace quor::planning::MiniscrewProfile
