// SPDX-License-Identifier: LicenseRef-Quor
// The arch's mirror line in the axial plane.
#pragma once

#include "anatomy/numbering/NumberingGrid.h"

#include <array>
#include <cmath>
#include <vector>

namespace quor::anatomy::numbering {

/// The arch's mirror line in the axial plane: points map to `across` (signed
/// distance from the line, positive towards the patient's left) and `along`
/// (posterior) by a turn of `angle` about the vertical axis.
struct ArchFrame {
    double angle = 0.0;
    double line = 0.0;

    double across(const std::array<double, 3>& p) const { return p[0] * std::cos(angle) + p[1] * std::sin(angle) - line; }
    double along(const std::array<double, 3>& p) const { return -p[0] * std::sin(angle) + p[1] * std::cos(angle); }
};

/// The turn and line about which the tooth cells of both jaws (`jaws`, each a list of
/// pieces) are most nearly mirror images, each jaw mirrored onto itself: a head may be
/// turned by 15 degrees or more in the field, and a missing molar on one side moves the
/// middle of the outermost teeth, but not the mirror line. The two arches share it, so
/// where one jaw's teeth are few or one-sided (missing incisors, the other jaw's crowns
/// at the edge of a one-jaw field) the other jaw holds the line.
ArchFrame mirrorFrame(const std::array<std::vector<const Piece*>, 2>& jaws, const CellPlane& plane);

} // namespace quor::anatomy::numbering
