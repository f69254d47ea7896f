// SPDX-License-Identifier: LicenseRef-Quor
// The implant turn under way while the user drags one of its ends on a slice pane.
#pragma once

#include "core/Uuid.h"
#include "core/Vec3.h"

#include <optional>

namespace quor::workspace {

/// Which implant is being turned, from which end, in the plane of which pane, and its
/// axis when the drag began. Lives in the workspace for one handle drag.
struct ImplantRotation {
    core::Uuid implantID;
    bool isApex = false;
    core::Vec3 planeNormal;
    core::Vec3 startAxis;

    bool operator==(const ImplantRotation&) const = default;

    /// The unsigned angle in degrees (0…180) between the start axis and `currentAxis`,
    /// both seen in the drag's plane; none when either lies along the plane normal.
    std::optional<double> angle(const core::Vec3& currentAxis) const;
};

} // namespace quor::workspace
