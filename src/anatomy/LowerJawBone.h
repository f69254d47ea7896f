// SPDX-License-Identifier: LicenseRef-Quor
// The lower jaw's bone above the bite: rami and condyles, which follow the jaw's body.
#pragma once

#include "anatomy/SegmentationResult.h"

#include <cstdint>
#include <span>
#include <vector>

namespace quor::volume {
struct Volume;
}

namespace quor::anatomy::ExplodeSplit {

/// How the bone of the lower jaw is followed above the bite.
struct LowerJawBoneRules {
    /// Bone is a cell whose mean HU reaches this share of the median HU of the network's
    /// lower-jaw bone cells, held within `minimumHU`...`maximumHU`.
    double shareOfJawMedian = 0.4;
    double minimumHU = 150.0;
    double maximumHU = 500.0;
    /// Nothing higher above the bite than this joins the lower jaw (the condyles sit lower).
    double highestAboveBiteMM = 55.0;
    /// The joined bone takes this many cells around its inner bone: its own surface cells and
    /// the blurred rim beyond them.
    int rimCells = 3;
    /// The maxilla's walls: cells this near the sinus air (network classes 5 and 6), the nose
    /// or the palate are the upper jaw's, whatever reaches them first.
    double maxillaWallMM = 2.5;
};

/// Moves the cells above the bite (label 2 of `labels`, the mask grid in volume slice
/// order) that belong to the lower jaw's bone to the lower side (label 1): the bone that
/// the lower jaw's body (the cells the network gave the lower jaw) reaches through bone
/// before the upper teeth do (they reach bone only upwards, through their sockets). The network leaves the rami and condyles unlabelled or
/// calls them upper-jaw bone (they carry no teeth), so bone is read from the volume; the
/// paths run through bone cells whose six neighbours are bone too, so that a thin
/// contact (a closed joint, a streak) does not carry the skull along. The walls of the
/// sinuses, the nose and the palate stay with the upper jaw: that bone is the maxilla's
/// wherever a bridge of bone joins it to a ramus. `groups` are the jaw groups of the network
/// grid (256 x 256 x slices, turned), `cuts` the bite of every mask column in turned
/// slices. Returns the number of cells moved.
std::size_t joinLowerJawBone(std::vector<std::uint8_t>& labels, const volume::Volume& volume,
                             const SegmentationResult& result, std::span<const std::uint8_t> groups,
                             std::span<const std::int32_t> cuts, const LowerJawBoneRules& rules = {});

} // namespace quor::anatomy::ExplodeSplit
