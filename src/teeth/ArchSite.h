// SPDX-License-Identifier: LicenseRef-Quor
// Where a point lies along the dental arch, in words: in a gap, between two teeth, beyond an end.
#pragma once

#include "teeth/ReportTeeth.h"

#include "core/Vec3.h"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quor::teeth {

/// The place of a point (an implant centre) relative to the numbered teeth of its jaw.
/// Value; pure functions, any thread.
struct ArchSite {
    /// Between two teeth two arch positions apart: `fdi` belongs in the gap.
    struct MissingTooth {
        int fdi = 0;
        int lower = 0;
        int upper = 0;
        bool operator==(const MissingTooth&) const = default;
    };
    /// Between two consecutive listed teeth that are not two positions apart.
    struct BetweenTeeth {
        int lower = 0;
        int upper = 0;
        bool operator==(const BetweenTeeth&) const = default;
    };
    /// Beyond an end tooth of the arch (up to 25 mm past it).
    struct DistalOf {
        int fdi = 0;
        bool operator==(const DistalOf&) const = default;
    };

    std::variant<MissingTooth, BetweenTeeth, DistalOf> site;

    bool operator==(const ArchSite&) const = default;

    /// The site of `point` among `teeth` (volume mm) seen along `up` (unit, the patient's
    /// superior direction): the nearest tooth picks the jaw; the point, projected across
    /// `up`, is matched to the nearest segment between consecutive teeth of that jaw's
    /// arch, or beyond its ends. Nothing with fewer than two valid teeth in that jaw, or
    /// farther than 10 mm from every segment line.
    static std::optional<ArchSite> locate(const std::vector<ArchTooth>& teeth, const core::Vec3& point,
                                          const core::Vec3& up);

    /// "36 (между 35 и 37)", "между 11 и 21" or "дистальнее 47".
    static std::string text(const ArchSite& site);
};

} // namespace quor::teeth
