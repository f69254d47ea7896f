// SPDX-License-Identifier: LicenseRef-Quor
// Tooth cells placed along the arch, and the teeth parted at their contacts.
#pragma once

#include "anatomy/numbering/ArchFrame.h"
#include "anatomy/numbering/NumberingGrid.h"

#include <optional>
#include <vector>

namespace quor::anatomy::numbering {

/// A tooth cell of one jaw with its place along the arch (mm from the midline,
/// positive towards the patient's left) and its class's position in a quadrant.
struct ArchCell {
    std::uint32_t index = 0;
    double s = 0.0;
    int position = 0;
};

/// Arc length along the arch for every cell. The arch's middle curve is traced around a
/// point 22 mm behind its front on the mirror line: the mean distance of the cells in
/// each 2-degree sector from that point, sectors without cells bridged, smoothed over
/// 18 degrees. A cell's place is the arc length, from the mirror line, of the curve's
/// point nearest to it, so the cheek and tongue sides of one tooth share a place.
std::vector<ArchCell> placeAlongArch(const std::vector<const Piece*>& pieces, const ArchFrame& frame,
                                     const CellPlane& plane);

/// One tooth along the arch: a stretch [from, to) of arc length (mm).
struct ArchStretch {
    double from = 0.0;
    double to = 0.0;
};

/// The teeth along the arch and where their two sides meet: the runs of the cells'
/// profile over arc length, split at the narrow contacts between neighbouring teeth (a
/// run across the mirror line is cut at its lowest point near the line, and a long thin
/// tail at a run's end, a healed gap's ridge, is a stretch of its own), and the
/// central incisors' contact, the stretches' end within `reachMM` of the line about
/// which the ends nearby lie most nearly as mirror images (`midline`, see
/// centralContact; `contact` instead, where given), and the contacts that
/// centralContact weighed.
struct ArchTeeth {
    std::vector<ArchStretch> stretches;
    double midline = 0.0;
    std::vector<double> contacts;
};

/// How far from the mirror line the central incisors' contact is looked for (mm).
constexpr double kCentralReachMM = 3.0;

ArchTeeth toothStretches(const std::vector<ArchCell>& cells, std::optional<double> contact = std::nullopt,
                         double reachMM = kCentralReachMM);

} // namespace quor::anatomy::numbering
