// SPDX-License-Identifier: LicenseRef-Quor
// A small measured airway shared by the airway overlay and slice pane tests.
#pragma once

#include "anatomy/AirwayAnalysis.h"

#include <cmath>

namespace quor::workspace::testing {

// A vertical tube of airway of radius 6 voxels around (50, 50) in a box of 20 × 20 × 60
// voxels at (40, 40, 0); 1 mm voxels and 1 mm bins, so the bin of voxel z is z. The area
// grows with the height: 40 mm² at bin 0, 5 mm² more per bin; measured from 10 to 50,
// narrowest at 30.
inline anatomy::AirwayAnalysis::Profile tubeProfile()
{
    anatomy::AirwayAnalysis::Profile profile;
    profile.id = core::Uuid::random();
    profile.binMM = 1;
    profile.firstBin = 0;
    for (int bin = 0; bin < 60; ++bin)
        profile.areaMM2.push_back(40 + 5.0 * bin);
    profile.top = 50;
    profile.bottom = 10;
    profile.narrowest = 30;
    profile.volumeMM3 = 12345;
    profile.minAreaMM2 = 87.4;
    profile.lengthMM = 52.6;
    profile.boxOrigin = {40, 40, 0};
    profile.boxSize = {20, 20, 60};
    for (int z = 0; z < 60; ++z)
        for (int y = 40; y < 60; ++y)
            for (int x = 40; x < 60; ++x)
                profile.mask.push_back(std::hypot(x - 50, y - 50) <= 6);
    return profile;
}

} // namespace quor::workspace::testing
