// SPDX-License-Identifier: LicenseRef-Quor
// The geometry of free length segments on a traced image: end-point hits, label
// places and label texts.
#pragma once

#include "ceph/CephTracingRecords.h"

#include <optional>
#include <string>
#include <vector>

namespace quor::ceph {

/// One end of a segment: its index in the list and whether it is end b.
struct CephLengthEnd {
    std::size_t index = 0;
    bool isB = false;
    bool operator==(const CephLengthEnd&) const = default;
};

/// Distance in layer points within which a press grabs a segment end.
inline constexpr double kCephLengthHitRadius = 12.0;

/// The end nearest `location` (layer points, origin at the image's top-left, layer
/// `size` = the displayed image) strictly within 12 points; ties go to the earlier
/// segment, and to a before b.
std::optional<CephLengthEnd> hitCephLengthEndpoint(const std::vector<CephLengthSegment>& segments, core::Vec2 location,
                                                   core::Vec2 size);

/// Where the label of the segment a–b is centred in layer points: 14 points off the
/// midpoint along the normal that points up the screen (its y never positive).
core::Vec2 cephLengthLabelPosition(core::Vec2 a, core::Vec2 b, core::Vec2 size);

/// The unit normal (−d.y, d.x) / |d| of a segment in layer points, |d| floored at 1e-6.
core::Vec2 cephLengthTickNormal(core::Vec2 a, core::Vec2 b);

/// "%.1f мм" per segment, the length in millimetres on an image of width × height pixels
/// with the given millimetres per pixel; empty without segments.
std::vector<std::string> cephLengthLabels(const std::vector<CephLengthSegment>& segments, double width, double height,
                                          double pixelMMX, double pixelMMY);

} // namespace quor::ceph
