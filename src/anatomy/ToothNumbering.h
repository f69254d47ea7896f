// SPDX-License-Identifier: LicenseRef-Quor
// Tooth numbers from the teeth's places rather than from each cell's class alone.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace quor::anatomy {

/// Renumbers the tooth classes (FDI 11...48) of a turned label grid (256 x 256 x
/// `slices`, index x + 256 (y + 256 z); x towards the patient's left, y posterior,
/// z superior; `cellMM` the cell size along x, y and z). The network tells a tooth
/// from the bone around it well but judges its jaw and place in the arch from three
/// slices only: a whole upper tooth may carry a lower number, and neighbouring teeth
/// often share one class. So the numbers come from the teeth's places:
/// - every 6-connected piece of one class (at least 40 cells) takes its jaw from the
///   jaw bone its cells meet first along their columns: roots sit in the bone, so
///   bone met first above makes an upper tooth, below a lower one; a piece whose
///   cells point both ways is an upper and a lower tooth touching and is split; as the
///   columns slip where the network missed bone or put it in a tooth, every tooth cell
///   then takes its jaw from its side of the bite: the plane midway between two
///   parallel planes fitted to the columns' upper and lower cells, refitted to its own
///   parting until it settles, then bent sector by sector along the arch (by up to
///   4 mm) where the columns there hold both jaws and part them cleanly and clearly
///   better elsewhere; with `density` (the network's input at every cell), a piece whose
///   cells grow steadily denser towards one end, the enamel of its crown, takes the jaw
///   that end gives (crown on top a lower tooth) unless it shows two crowns facing each
///   other, where a piece of a back tooth's class parts at their contact; and a piece
///   the bite cuts whose cells per slice dip deeply between
///   two bulges near the cut (an upper and a lower crown touching) parts at that dip;
/// - the line about which the teeth are mirror images, each jaw onto itself and both
///   jaws together (found over turns of up to 30 degrees), gives every tooth cell its
///   place along its jaw's arch middle curve (arc length from that line);
/// - the cells' profile along the arch parts the teeth at its narrow contacts and at
///   the line, and cuts off a long thin tail at the end of a run of teeth (the ridge of
///   a healed gap that the labels partly call the neighbour); empty stretches are
///   missing teeth; the teeth's ends near the line
///   about which the front teeth's ends are mirrored best are the central incisors'
///   contact, which parts left from right (the line itself, where a stretch across it
///   mirrors the other ends best: front teeth the network merged into one stretch; a
///   contact that leaves
///   the first tooth on each of its sides holding two incisors, or on one side two
///   incisors and on the other no central, gives way to the contact weighed whose
///   numbering fits the teeth best);
/// - per quadrant the teeth take rising positions 1...8 that fit best their widths,
///   the empty stretches before them (against average adult crown widths at one
///   scale per jaw, the two jaws' scales within 5 % of each other as the teeth of one
///   mouth match in size, each fitted to the teeth before any gap wider than its first
///   and second molars together) and, more weakly, the classes of their cells; a stretch as wide
///   as two neighbours may hold both, one of the front about three quarters as long as
///   three neighbours may hold all three (a crowded front, one of them out of the arch),
///   two neighbouring stretches may be one tooth the profile split, a speck of far fewer cells than the jaw's teeth is readily no
///   tooth, and a stretch that begins beyond the length of a whole quadrant at the
///   jaw's scale is none.
/// - in a field that holds one jaw only (its bone reaches 3 mm beyond the teeth in a
///   tenth of the tooth columns, the other jaw's nowhere near as often), every mass of
///   tooth cells that touches jaw bone (of either label: the field holds one jaw's bone
///   only) is that jaw's, crown and root: a lower field cut at the bite shows no upper
///   number;
/// - tooth and pulp labels farther than 3 mm from every tooth that took a place in the
///   arch take the label around them: a speck in the ascending branch is no tooth.
/// Cells of smaller pieces near the teeth and all other labels stay as they are.
void renumberTeeth(std::span<std::uint8_t> labels, int slices, const std::array<double, 3>& cellMM,
                   std::span<const float> density = {});

} // namespace quor::anatomy
