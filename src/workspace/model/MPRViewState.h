// SPDX-License-Identifier: LicenseRef-Quor
// One complete view of the three MPR panes, its blend between two views and its turn.
#pragma once

#include "core/Vec3.h"
#include "volume/Mat3.h"
#include "workspace/model/DentalTypes.h"

namespace quor::workspace {

/// The rotation of the MPR frame, the crosshair (workspace millimetres) and each
/// pane's centre and zoom. Equality is exact: a NaN anywhere makes two states unequal.
struct MPRViewState {
    volume::Mat3 rotation;
    core::Vec3 crosshair;
    PlaneMap<core::Vec3> paneCenters;
    PlaneMap<double> paneZooms;

    bool operator==(const MPRViewState&) const = default;

    /// The state at `t` between `from` and `to`: rotations blended by slerp relative to the
    /// straight orientation `base` (shorter arc), crosshair linear, pane centres keeping their
    /// blended in-plane offset from the crosshair, zooms geometric (a zoom below 0.01 counts
    /// as 0.01). t <= 0 and t >= 1 give the end states unchanged.
    static MPRViewState interpolated(const MPRViewState& from, const MPRViewState& to, const volume::Mat3& base,
                                     double t);

    /// The same view turned to `rotation`: each pane centre moves along its new normal onto
    /// the plane through the crosshair; crosshair and zooms stay.
    MPRViewState withRotation(const volume::Mat3& rotation) const;
};

} // namespace quor::workspace
