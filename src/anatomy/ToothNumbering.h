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
/// slices only, so a whole upper tooth may carry a lower number. Here every
/// 6-connected piece of one class of at least 40 cells and at most 20 mm across is
/// one vote (wider pieces are no tooth and stay as they are):
/// - its jaw comes from the jaw bone its cells meet first along their columns:
///   roots sit in the bone, so bone met first above makes an upper tooth, below a
///   lower one (the class's jaw stands on a tie); a piece whose cells point both
///   ways in good part is an upper and a lower tooth touching and is split;
/// - its side from the class, unless it lies more than 10 mm from the arch's
///   midline on the other side;
/// - within a quadrant the pieces, merged when their centres lie within 2.5 mm
///   of each other across the arch's plane, take strictly rising numbers from the
///   midline backwards, chosen to agree best with the classes of their cells.
/// Cells of smaller pieces and all other labels stay as they are.
void renumberTeeth(std::span<std::uint8_t> labels, int slices, const std::array<double, 3>& cellMM);

} // namespace quor::anatomy
