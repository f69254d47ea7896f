// SPDX-License-Identifier: LicenseRef-Quor
#include "pano/PanoSectionPlane.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quor::pano {

namespace {

// Decides when two cross-section planes count as the same and converts planes to and from twelve
// stored numbers. Matching combines this angle limit, about 1.15 degrees, with a distance along
// the normal that callers usually derive from the pixel size.
constexpr double parallelCosine = 0.9998;

// An axis that is already unit length is returned untouched, since dividing could change its last
// bits and break the exact equality between a stored plane and its reloaded copy.
core::Vec3 unitUnlessNearlyUnit(const core::Vec3& axis)
{
    const double length = axis.length();
    if (std::abs(length - 1.0) < 1e-9)
        return axis;
    return axis / length;
}

} // namespace

bool PanoSectionPlane::matches(const PanoSectionPlane& other, double toleranceMM) const
{
    if (std::abs(n.dot(other.n)) < parallelCosine)
        return false;
    return std::abs(n.dot(other.center - center)) <= toleranceMM;
}

std::array<double, 12> PanoSectionPlane::storedValues() const
{
    return {center.x, center.y, center.z, u.x, u.y, u.z, v.x, v.y, v.z, n.x, n.y, n.z};
}

std::optional<PanoSectionPlane> PanoSectionPlane::fromStoredValues(std::span<const double> values)
{
    if (values.size() != 12)
        return std::nullopt;
    if (!std::ranges::all_of(values, [](double value) { return std::isfinite(value); }))
        return std::nullopt;
    const auto vec = [&](std::size_t first) { return core::Vec3{values[first], values[first + 1], values[first + 2]}; };
    PanoSectionPlane plane{vec(0), vec(3), vec(6), vec(9)};
    for (const core::Vec3* axis : {&plane.u, &plane.v, &plane.n}) {
        if (!(axis->length() > 0.5))
            return std::nullopt;
    }
    plane.u = unitUnlessNearlyUnit(plane.u);
    plane.v = unitUnlessNearlyUnit(plane.v);
    plane.n = unitUnlessNearlyUnit(plane.n);
    return plane;
}

double sectionPlaneTolerance(double pixelSizeMM)
{
    // Pixels of 0.3 mm give 0.45 mm; pixels of 0.1 mm are held at 0.25 mm.
    return std::max(1.5 * pixelSizeMM, 0.25);
}

int arcKeyOf(double arcPositionMM)
{
    const double tenths = std::round(arcPositionMM * 10.0);
    // Checked before the cast, because converting an out-of-range double to int is undefined.
    if (!std::isfinite(tenths) || std::abs(tenths) > static_cast<double>(std::numeric_limits<int>::max()))
        return 0;
    return static_cast<int>(tenths);
}

} // namespace quor::pano
