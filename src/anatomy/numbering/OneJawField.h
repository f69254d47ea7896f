// SPDX-License-Identifier: LicenseRef-Quor
// Fields that hold the bone of one jaw only: every tooth rooted in it is that jaw's, whole.
#pragma once

#include "anatomy/numbering/NumberingGrid.h"

#include <cstdint>
#include <span>
#include <vector>

namespace quor::anatomy::numbering {

/// Under kAbsentJawShare of the field's jaw bone cells, a jaw is not in the field.
constexpr double kAbsentJawShare = 0.05;

/// In a field whose jaw bone is one jaw's only (the other jaw's bone under
/// kAbsentJawShare of it), every connected mass of tooth cells (of any tooth class)
/// that touches that bone is that jaw's, crown and root alike: a tooth is rooted in
/// the bone of its own jaw, and a field cut at the bite holds nothing of the other
/// one. The columns and the bite gave the crowns that reach the field's top the
/// other jaw where the network missed the bone under some roots, so that each tooth
/// carried two numbers, one of them of a jaw the field does not hold. Masses that
/// touch no bone (the other jaw's crowns at the field's edge, beyond an open bite)
/// keep the jaw they had. Returns whether the field holds one jaw's bone only.
bool oneJawTeeth(std::vector<std::uint8_t>& jaws, std::span<const std::uint8_t> labels, int slices);

} // namespace quor::anatomy::numbering
