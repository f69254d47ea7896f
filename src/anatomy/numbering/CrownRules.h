// SPDX-License-Identifier: LicenseRef-Quor
// Rules that give a piece its jaw from where its crown points: its density and contacts.
#pragma once

#include "anatomy/numbering/NumberingGrid.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace quor::anatomy::numbering {

/// Enamel, the densest tissue of a tooth, caps its crown, and the crown points to the
/// bite: a tooth's cells grow denser towards its crown and thin to dentin along its
/// roots. So a piece of one class at least kDenseCrownLeastMM tall whose density rises
/// steadily towards one end (the correlation of its cells' density with their height
/// at least kDenseCrownCorrelation, either way) and whose slices are densest, on
/// average, in that end's third (denser than the middle third, and by kDenseCrownMargin
/// than the other end's) is one tooth with its crown there: crown on top a lower tooth, crown
/// below an upper one, and the whole piece takes that jaw. It holds where the labels'
/// cues fail: a bite that is no plane cutting a tooth of a tilted one-jaw field, or a
/// whole tooth on the wrong side where the network missed its bone. An upper and a
/// lower tooth in one piece show two crowns facing each other: a slice (with
/// kCrownsContactMM of the piece on either side) below which the density rises towards
/// it and above which it falls, each part at least as steeply as the whole piece
/// rises. Back teeth meet cusp on cusp, so where such a piece is of a premolar's or
/// molar's class and the bite cut it elsewhere (a bite at the back of the arch several
/// millimetres off the plane, further than it bends), it parts at that slice, the
/// strongest such turn of its density: below it the lower tooth, above the upper one
/// (the contact rule may still part it at a narrowing nearby). Front teeth overlap side
/// by side in the bite and are left to it. An implant's fixture, dense all
/// along, shows no rise; a metal crown is densest where the crown is. A piece that the
/// bite parts into an upper and a lower part, each at least kCrownsContactMM tall and
/// each with most of its cells on columns (`columns`, the jaws cellJaws gave) that meet
/// that part's own jaw's bone, is an upper and a lower tooth whose crowns touch, each
/// rooted in its own bone: it keeps the bite's parting. At coarse voxels the two crowns
/// show no rise and fall of density between them, and the piece as a whole, densest at
/// the upper tooth's crown, went to the upper jaw with the lower crown in it. `density`
/// holds the network's input at every cell (HU scaled to 0...1, as the network sees it);
void crownsByDensity(std::vector<std::uint8_t>& jaws,
                     std::span<const std::uint8_t> labels, std::span<const float> density,
                     const std::array<double, 3>& cellMM, std::span<const Piece> pieces,
                     std::span<const std::uint8_t> columns);

/// An upper and a lower tooth whose crowns meet in the bite may make one piece of one
/// class; where the bite there lies a few millimetres off the plane, it cut the piece
/// through a crown instead of at the contact. Such a piece is wide in its two crowns and
/// narrow where they touch: its cells per slice dip between two bulges, where a tooth
/// alone narrows from its crown along its roots. Where the bite cuts a piece (at least
/// kCrownsContactMM of it on either side) and the piece's count per slice falls, at a
/// slice with kCrownsContactMM of the piece on either side and within kBiteReachMM of
/// where the bite cuts it, to kCrownsContactDip or less of the largest count on each
/// side, its cells below that slice are the lower tooth's and those above the upper
/// one's; the slice itself goes with the side that narrows towards it.
void partAtTheContact(std::vector<std::uint8_t>& jaws, std::span<const std::uint8_t> labels,
                      const std::array<double, 3>& cellMM, std::span<const Piece> pieces);

} // namespace quor::anatomy::numbering
