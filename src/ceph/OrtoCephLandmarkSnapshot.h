// SPDX-License-Identifier: LicenseRef-Quor
// The tracing state that one undo step of the ceph screen restores.
#pragma once

#include "ceph/CephMetricEngine.h"
#include "ceph/CephPointsStore.h"
#include "ceph/CephTracingRecords.h"

#include <map>
#include <optional>
#include <vector>

namespace quor::ceph {

using OrtoCephToothAdjustments = std::map<OrtoCephToothContours::Tooth, OrtoCephToothContours::Adjustment>;

/// Everything a tracing edit can change, all in unmirrored unit image coordinates.
/// Equality compares all seven fields; `differsForHistory` only the four that make an
/// undo step (a change of context, order or active landmark alone makes none).
struct OrtoCephLandmarkSnapshot {
    CephPoints points;
    std::optional<CephProjectionContext> context;
    CephPoints proposals;
    std::vector<CephLandmark> order;
    std::optional<CephLandmark> active;
    std::vector<CephLengthSegment> lengths;
    OrtoCephToothAdjustments teeth;

    bool operator==(const OrtoCephLandmarkSnapshot&) const = default;

    bool differsForHistory(const OrtoCephLandmarkSnapshot& other) const
    {
        return points != other.points || proposals != other.proposals || lengths != other.lengths ||
               teeth != other.teeth;
    }
};

} // namespace quor::ceph
