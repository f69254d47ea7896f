// SPDX-License-Identifier: LicenseRef-Quor
// The miniscrew axis as drawn on a slice.
#pragma once

#include "core/Vec3.h"
#include "planning/OrthodonticMiniscrew.h"

#include <optional>

namespace quor::planning {

/// A screw's axis with its extensions: depths are distances from the entry along the
/// direction (negative before the entry); `lowerDepth`...`upperDepth` is the part to draw.
struct MiniscrewAxisGuide {
    core::Vec3 entry;
    core::Vec3 direction{0, 0, 1};
    double tipDepth = 0;
    double lowerDepth = 0;
    double upperDepth = 0;

    /// The guide reaching max(20, 2 length, 4 diameter) mm before the entry and beyond the tip.
    static MiniscrewAxisGuide forScrew(const OrthodonticMiniscrew& screw);
    core::Vec3 point(double depth) const { return entry + direction * depth; }
    /// The guide narrowed to a slab of `thickness` mm (NaN or negative count as 0, plus a
    /// 1e-9 mm tolerance) around the plane through `centre` with unit `normal`; nothing
    /// when the axis misses the slab.
    std::optional<MiniscrewAxisGuide> clippedToSlab(const core::Vec3& centre, const core::Vec3& normal,
                                                    double thickness) const;

    bool operator==(const MiniscrewAxisGuide&) const = default;
};

} // namespace quor::planning
