// SPDX-License-Identifier: LicenseRef-Quor
// Crown tops the bite gave the other jaw: numbered as the tooth they sit on, not as a tooth of their own.
#pragma once

#include "anatomy/numbering/NumberingGrid.h"

#include <cstdint>
#include <span>
#include <vector>

namespace quor::anatomy::numbering {

/// A tooth stands in its jaw's bone: from the bite its cells reach over the crown towards
/// the root. Where the bite does not run between two crowns but through one (a lower
/// molar under the healed gap of the missing upper one rises past the plane the other
/// teeth give), the part of the crown across it is a mass of the other jaw's tooth cells
/// only a few slices tall, and the number of the missing tooth over it went to the tooth
/// list though the mouth lacks that tooth. So a 6-connected mass of one jaw's tooth cells
/// (of any tooth class) less than kRootedMassMM tall, continued straight across the bite
/// (the slice under or over one of its cells) by a cell of the same premolar or molar
/// class in a mass of the other jaw at least that tall, is the top of that tooth's crown.
/// Back teeth meet cusp on cusp; front teeth overlap side by side in the bite, where a
/// lower incisor's edge beside an upper one is a tooth of its own.
constexpr double kRootedMassMM = 3.0;

/// Flags (1) the cells of every such crown top, found on the jaws the earlier rules gave.
std::vector<std::uint8_t> crownTopsOnTheirTeeth(const std::vector<std::uint8_t>& jaws,
                                                std::span<const std::uint8_t> labels, int slices, double cellZ);

/// After the teeth were numbered: each crown top flagged in `tops` (its 6-connected
/// cells) takes the number most of the numbered tooth cells under and over it hold, and
/// its cells go to `placed`. The tops keep their places in the arch while it is numbered,
/// so no other tooth's number moves: a top taken out of the arch left its tooth's stretch
/// narrower than the tooth, and the quadrant's numbers could slip one place.
void numberCrownTops(std::span<std::uint8_t> labels, std::span<const std::uint8_t> tops, int slices,
                     std::vector<std::uint32_t>& placed);

} // namespace quor::anatomy::numbering
