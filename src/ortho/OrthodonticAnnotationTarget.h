// SPDX-License-Identifier: LicenseRef-Quor
// What the next pick on a scan model marks in the orthodontic analysis.
#pragma once

#include "scans/OrthodonticModelAnalysis.h"

#include <cstdint>
#include <optional>
#include <variant>

namespace quor::ortho {

using scans::OrthodonticArchLandmarkKind;
using scans::OrthodonticJaw;

/// A point of the tooth `fdi`.
struct ToothTarget {
    std::int64_t fdi = 0;
    bool operator==(const ToothTarget&) const = default;
};
/// The next point of the jaw's line of available space.
struct SpacePathTarget {
    OrthodonticJaw jaw = OrthodonticJaw::upper;
    bool operator==(const SpacePathTarget&) const = default;
};
/// The landmark of `kind` on `jaw`.
struct ArchLandmarkTarget {
    OrthodonticJaw jaw = OrthodonticJaw::upper;
    OrthodonticArchLandmarkKind kind = OrthodonticArchLandmarkKind::rightCanine;
    bool operator==(const ArchLandmarkTarget&) const = default;
};

/// Held in memory only; two targets are equal when they are the same case with equal payload.
using OrthodonticAnnotationTarget = std::variant<ToothTarget, SpacePathTarget, ArchLandmarkTarget>;

/// The jaw of an FDI number by its quadrant digit (1, 2 upper; 3, 4 lower); nothing for another quadrant.
inline std::optional<OrthodonticJaw> jawOfTooth(std::int64_t fdi)
{
    const std::int64_t quadrant = fdi / 10;
    if (quadrant == 1 || quadrant == 2)
        return OrthodonticJaw::upper;
    if (quadrant == 3 || quadrant == 4)
        return OrthodonticJaw::lower;
    return std::nullopt;
}

} // namespace quor::ortho
