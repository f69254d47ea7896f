// SPDX-License-Identifier: LicenseRef-Quor
// A numbered tooth's centre, and the axis frame of a tooth estimated from its sample points.
#pragma once

#include "core/Float3.h"
#include "core/Vec3.h"

#include <optional>
#include <vector>

namespace quor::teeth {

/// A numbered tooth centre (volume mm). The number is not validated.
struct ArchTooth {
    int fdi = 0;
    core::Vec3 center;
    bool operator==(const ArchTooth&) const = default;
};

/// One tooth's axis frame in volume millimetres: the centre halfway along the tooth, the
/// long axis from the root towards the crown, the direction along the arch towards the
/// patient's left and the bucco-lingual direction across it, with the tooth's length and
/// width and how each direction was found. Value; pure; any thread.
struct ToothFrame {
    int fdi = 0;
    core::Vec3 center;
    core::Vec3 axis{0, 0, 1};
    /// Along the arch, from the neighbour of lower arch index towards the higher one
    /// (mesial in quadrants 1 and 4, distal in 2 and 3); without neighbours the
    /// patient's left made perpendicular to the axis.
    core::Vec3 mesiodistal{1, 0, 0};
    /// axis x mesiodistal, turned to the cheek or lip when `buccalKnown`.
    core::Vec3 buccolingual{0, 1, 0};
    double lengthMM = 0.0;
    double widthMM = 0.0;
    bool axisFromShape = false;
    /// The largest eigenvalue of the points' spread over the second (infinite when the
    /// second vanishes).
    double axisRatio = 0.0;
    bool archFromNeighbours = false;
    bool buccalKnown = false;

    bool operator==(const ToothFrame&) const = default;

    /// The frame of tooth `fdi` from its sample points (volume mm) and the numbered
    /// teeth around it; `up` and `left` are the patient's superior and left directions
    /// (unit). Nothing with fewer than 20 points, an invalid permanent FDI number, or
    /// when no direction along the arch can be found.
    static std::optional<ToothFrame> estimate(int fdi, const std::vector<core::Float3>& points,
                                              const std::vector<ArchTooth>& neighbours, const core::Vec3& up,
                                              const core::Vec3& left);
};

} // namespace quor::teeth
