// SPDX-License-Identifier: LicenseRef-Quor
// The jaw of every tooth cell: from the bone its column meets, then from its side of the bite.
#pragma once

#include "anatomy/numbering/NumberingGrid.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace quor::anatomy::numbering {

/// For every tooth cell: 2 when it belongs to an upper tooth by its column, 1 to a
/// lower one, 0 undecided. A run of tooth cells along a column that meets jaw bone
/// (within kBoneGapMM) at its upper end only is an upper tooth's (its root sits in the
/// bone above), at its lower end only a lower tooth's; a run meeting bone at both ends
/// (an upper and a lower tooth in contact) or at neither goes cell by cell to the
/// nearer bone along the column.
std::vector<std::uint8_t> cellJaws(std::span<const std::uint8_t> labels, int slices, double cellZ);

/// The upper and lower teeth lie on either side of the bite, a plane near the axial
/// one. The columns give each cell's jaw with many slips (bone the network missed or
/// called in the wrong place, often over whole teeth), so the jaws come from the plane
/// that parts the columns' upper cells from their lower ones, fitted again to its own
/// parting (until no cell changes) so that teeth the columns got wrong stop pulling it
/// askew. A field of one jaw, or a parting far from axial, keeps the columns' word.
/// The bite of a real head is no plane (it curves along the arch, and a head tilted
/// in a small field shows a stretch of it only), so the settled plane then gives way,
/// sector by sector about the arch, to where the columns there part the jaws clearly
/// better: see followTheColumns.
bool jawsFromTheBite(std::vector<std::uint8_t>& jaws, std::span<const std::uint8_t> labels,
                     const std::array<double, 3>& cellMM);

} // namespace quor::anatomy::numbering
