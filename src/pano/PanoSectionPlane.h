// SPDX-License-Identifier: LicenseRef-Quor
// The plane of a panoramic cross-section and the same-plane rule shared by the pano view.
#pragma once

#include "core/Vec3.h"

#include <array>
#include <optional>
#include <span>

namespace quor::pano {

/// The plane of one cross-section, in volume millimetres: `center` where the section
/// meets the arch (at the section's height), `u` across the arch, `v` the in-section
/// vertical and `n` the normal along the arch. Equality is exact on all twelve numbers.
struct PanoSectionPlane {
    core::Vec3 center;
    core::Vec3 u{1, 0, 0};
    core::Vec3 v{0, 0, -1};
    core::Vec3 n{0, 1, 0};

    bool operator==(const PanoSectionPlane&) const = default;

    /// Whether `other` lies on this plane: normals parallel or opposite (|cos| >= 0.9998)
    /// and the other centre within `toleranceMM` along this plane's normal. Not symmetric:
    /// the distance is measured along the receiver's normal.
    bool matches(const PanoSectionPlane& other, double toleranceMM) const;

    /// The stored form: centre, u, v, n, each x, y, z.
    std::array<double, 12> storedValues() const;

    /// The plane of a stored form: exactly 12 finite numbers whose axes are each longer
    /// than 0.5 (axes not already of unit length within 1e-9 are normalised); else nothing.
    static std::optional<PanoSectionPlane> fromStoredValues(std::span<const double> values);
};

/// How close two section planes must be to count as one, for a section of `pixelSizeMM`:
/// 1.5 pixels but never less than 0.25 mm.
double sectionPlaneTolerance(double pixelSizeMM);

/// The key of a section at `arcPositionMM`: tenths of a millimetre along the arch, halves
/// away from zero (12.34 mm gives 123). Non-finite or out-of-range positions give 0.
int arcKeyOf(double arcPositionMM);

} // namespace quor::pano
