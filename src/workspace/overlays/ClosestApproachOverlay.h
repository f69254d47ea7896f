// SPDX-License-Identifier: LicenseRef-Quor
// The shortest implant-to-canal connection drawn on a slice for implants at risk.
#pragma once

#include "core/Uuid.h"
#include "planning/DentalImplant.h"
#include "planning/ImplantClosestApproach.h"
#include "workspace/overlays/PanePlane.h"

#include <map>
#include <vector>

class QPainter;

namespace quor::workspace {

/// For every implant in the warning or danger state with a known closest approach,
/// draws the segment from its surface point to the canal's surface point with end
/// ticks and the clearance, in amber or red, fading out as the two points leave the
/// slice (gone at `fadeMM`). A stateless value; main thread.
struct ClosestApproachOverlay {
    std::vector<planning::DentalImplant> implants;
    std::map<core::Uuid, planning::ImplantClosestApproach> approach;
    PanePlane plane;
    double fadeMM = 8.0;

    void paint(QPainter& painter) const;

    /// The marker's opacity: 1 on the slice, down to 0 at `fadeMM`; below 0.05 it is
    /// not drawn.
    double fade(const planning::ImplantClosestApproach& value) const;
};

} // namespace quor::workspace
