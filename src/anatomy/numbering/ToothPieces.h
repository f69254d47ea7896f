// SPDX-License-Identifier: LicenseRef-Quor
// The connected pieces of one tooth class, and the jaw each piece takes.
#pragma once

#include "anatomy/numbering/NumberingGrid.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace quor::anatomy::numbering {

/// The 6-connected pieces of one tooth class among the cells `allowed` flags (all
/// when empty); with `jaws`, cells of one jaw only (cells without a jaw join either).
/// Pieces of fewer than kMinimumCells cells, and pieces wider than kPlateMM both across
/// and along the head, are left out.
std::vector<Piece> findPieces(std::span<const std::uint8_t> labels, std::span<const std::uint8_t> jaws,
                              std::span<const std::uint32_t> cells, int slices, const std::array<double, 3>& cellMM,
                              std::vector<std::uint8_t>& visited);

/// The jaw most of the piece's cells point to; the class's jaw when none do.
bool jawOfPiece(const Piece& piece, std::span<const std::uint8_t> jaws);

} // namespace quor::anatomy::numbering
