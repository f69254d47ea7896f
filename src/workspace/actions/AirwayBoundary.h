// SPDX-License-Identifier: LicenseRef-Quor
// Moving the upper or lower boundary of a measured airway with the pane grips.
#pragma once

#include "anatomy/AirwayAnalysis.h"
#include "core/Vec3.h"

namespace quor::workspace::AirwayBoundary {

/// The smallest distance kept between the two boundaries, in whole bins of `binMM`
/// (10 mm rounded to the nearest bin count; 25 bins of 0.4 mm, 33 of 0.3 mm).
int minimumGapBins(double binMM);

/// The profile with one boundary moved to the bin under `pointMM` (volume mm); the
/// boundaries never come closer than `minimumGapBins`.
anatomy::AirwayAnalysis::Profile moved(const anatomy::AirwayAnalysis::Profile& profile, bool upper,
                                       const core::Vec3& pointMM);

} // namespace quor::workspace::AirwayBoundary
