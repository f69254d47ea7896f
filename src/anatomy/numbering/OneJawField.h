// SPDX-License-Identifier: LicenseRef-Quor
// Fields that hold the bone of one jaw only: every tooth rooted in it is that jaw's, whole.
#pragma once

#include "anatomy/numbering/NumberingGrid.h"

#include <cstdint>
#include <span>
#include <vector>

namespace quor::anatomy::numbering {

/// A field holds a jaw where the jaw's bone reaches at least kJawBeyondMM beyond the
/// teeth (above their highest cells for the upper jaw, the bone the upper roots sit
/// in; below their lowest for the lower jaw) in at least kJawColumnShare of the
/// columns that hold tooth cells. The network's bone labels alone do not tell: it
/// calls much of the lower jaw's bone next to the crowns at the top of a field cut at
/// the bite the upper jaw's (up to nearly half of the bone), but never above them.
constexpr double kJawBeyondMM = 3.0;
constexpr double kJawColumnShare = 0.1;

/// In a field that holds one jaw only (see kJawColumnShare), every connected mass of
/// tooth cells (of any tooth class) that touches jaw bone is that jaw's, crown and root
/// alike: a tooth is rooted in the bone of its own jaw, and a field cut at the bite
/// holds nothing of the other one, so all the bone in it is the one jaw's, whichever
/// jaw the network called it. The columns and the bite gave the crowns that reach the
/// field's top the other jaw where the network missed the bone under some roots, so
/// that each tooth carried two numbers, one of them of a jaw the field does not hold;
/// and at the field's side the network called all the bone round a tooth, and a sliver
/// on the edge slices past its crown, the other jaw's, so that the crown, bone on both
/// sides of it, took the other jaw's number. Masses that touch no bone (the other jaw's
/// crowns at the field's edge, beyond an open bite) keep the jaw they had. Returns
/// whether the field holds one jaw only.
bool oneJawTeeth(std::vector<std::uint8_t>& jaws, std::span<const std::uint8_t> labels, int slices, double cellZ);

} // namespace quor::anatomy::numbering
