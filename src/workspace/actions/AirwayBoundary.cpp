// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/actions/AirwayBoundary.h"

#include <algorithm>
#include <cmath>

namespace quor::workspace::AirwayBoundary {

// Turns a pointer position into a new top or bottom bin of an airway profile and keeps the two
// boundaries a minimum distance apart.
int minimumGapBins(double binMM)
{
    // The negated test also catches NaN, so no division by it follows.
    if (!(binMM > 0.0))
        return 0;
    return static_cast<int>(std::lround(10.0 / binMM));
}

anatomy::AirwayAnalysis::Profile moved(const anatomy::AirwayAnalysis::Profile& profile, bool upper,
                                       const core::Vec3& pointMM)
{
    const auto voxel = profile.voxelIndex(pointMM);
    const int bin = profile.binIndex(voxel[0], voxel[1], voxel[2]);
    const int gap = minimumGapBins(profile.binMM);
    // The top is the larger bin index: with 0.4 mm bins and the bottom at 40, a drag to bin 50
    // gives 65.
    if (upper)
        return profile.withRange(std::max(bin, profile.bottom + gap), profile.bottom);
    return profile.withRange(profile.top, std::min(bin, profile.top - gap));
}

} // namespace quor::workspace::AirwayBoundary
