// SPDX-License-Identifier: LicenseRef-Quor
// Where a slice plane cuts an implant or a miniscrew, in the plane's 2-D coordinates.
#pragma once

#include "core/Vec2.h"
#include "core/Vec3.h"
#include "planning/DentalImplant.h"
#include "planning/Measurement.h"
#include "planning/MiniscrewProfile.h"

#include <optional>
#include <vector>

namespace quor::planning {

/// One cut of an implant body by a plane (`PlaneAxes` with orthonormal u, v and unit n).
/// Coordinates are plane mm: (u . (X - origin), v . (X - origin)). `outline` is the
/// closed cut polygon (empty when the plane misses the body), `openings` are holes in it
/// (the arms of a miniscrew head's cross slot), `axisT` the axial offset from the
/// implant centre where the axis meets the plane (clamped to +-length/2, 0 when the
/// axis is parallel to the plane) and `axisUV` that axis point. Pure functions.
struct ImplantSection {
    std::vector<core::Vec2> outline;
    std::vector<std::vector<core::Vec2>> openings;
    core::Vec2 axisUV;
    double axisT = 0;

    bool operator==(const ImplantSection&) const = default;

    /// The smooth body of revolution (radius diameter/2 - `inset`, apex rounded over
    /// `capHeight`) cut by the plane, `sampleCount` samples along the axis (or around
    /// the circle for a perpendicular cut). The implant overlay uses 48 samples and 2 mm.
    static ImplantSection make(const DentalImplant& implant, int sampleCount, const PlaneAxes& plane, double inset,
                               double capHeight);
    /// The smooth body's radius at axial offset `s` from the centre; 0 outside the body.
    static double bodyRadius(const DentalImplant& implant, double s, double capHeight);
    /// A miniscrew cut part by part (threaded body, neck, head with its slot).
    static std::vector<ImplantSection> miniscrew(const DentalImplant& implant, const PlaneAxes& plane);
    /// One arm of the head's slot: a frustum whose top face at axial offset `top` is the
    /// rectangle +-`halfE1` e1 +- `halfE2` e2 around the axis and whose bottom face at
    /// `bottom` is that rectangle scaled by `bottomScale`; its cut polygon, or nothing.
    static std::optional<std::vector<core::Vec2>> slotOpening(const DentalImplant& implant, const PlaneAxes& plane,
                                                              double halfE1, double halfE2, double top,
                                                              double bottom, double bottomScale, double tolerance);
    /// The threaded body part cut by the plane: the thread's saw-tooth edge, possibly in
    /// several pieces when the plane grazes the crests.
    static std::vector<ImplantSection> threadedBody(const DentalImplant& implant, const MiniscrewProfile::Part& part,
                                                    const ImplantSection& smooth,
                                                    const std::vector<std::vector<core::Vec2>>& openings,
                                                    const PlaneAxes& plane);
};

} // namespace quor::planning
