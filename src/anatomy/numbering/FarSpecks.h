// SPDX-License-Identifier: LicenseRef-Quor
// Tooth labels far from every tooth the arch holds: specks in the bone, no teeth.
#pragma once

#include "anatomy/numbering/NumberingGrid.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace quor::anatomy::numbering {

/// Farthest a tooth or pulp label may lie from a tooth of the arch (mm).
constexpr double kSpeckReachMM = 3.0;

/// Gives every tooth or pulp cell farther than kSpeckReachMM from every cell that
/// `teeth` flags (the teeth the arch's numbering placed) the label most common around
/// its connected mass of such cells (the bone it lies in; 0 where only tooth labels
/// border it). A speck the network called a tooth in the ascending branch, or in bone
/// far behind the last molar, took no place in the arch and kept its class: the
/// teeth list then showed a tooth that is not there. Leaves everything alone where
/// `teeth` flags no cell.
void clearFarSpecks(std::span<std::uint8_t> labels, std::span<const std::uint8_t> teeth, int slices,
                    const std::array<double, 3>& cellMM);

} // namespace quor::anatomy::numbering
