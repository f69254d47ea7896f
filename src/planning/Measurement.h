// SPDX-License-Identifier: LicenseRef-Quor
// Rulers and angles on the slice panes, and how they sit on a pane's plane.
#pragma once

#include "core/Uuid.h"
#include "core/Vec2.h"
#include "core/Vec3.h"

#include <array>
#include <optional>
#include <string_view>
#include <vector>

namespace quor::planning {

/// The workspace's active tool. The Russian names are also the tool names stored in
/// the annotation file and are matched exactly when it is read.
enum class MeasurementTool { pan, distance, angle, nerve, nerveProbe, implant, miniscrew };

inline constexpr std::array<MeasurementTool, 7> kAllMeasurementTools{
    MeasurementTool::pan,     MeasurementTool::distance, MeasurementTool::angle,    MeasurementTool::nerve,
    MeasurementTool::nerveProbe, MeasurementTool::implant, MeasurementTool::miniscrew};

/// The stored (and shown) name of a tool, UTF-8.
std::string_view measurementToolName(MeasurementTool tool);
/// The tool with exactly this name; any other text (a trailing blank included) gives nothing.
std::optional<MeasurementTool> measurementToolFromName(std::string_view name);

/// A pane's plane in volume millimetres: an origin (the volume centre in the dental
/// workspace), unit in-plane axes u (right on screen) and v (down) and the unit normal n.
struct PlaneAxes {
    core::Vec3 origin;
    core::Vec3 u{1, 0, 0};
    core::Vec3 v{0, 1, 0};
    core::Vec3 n{0, 0, 1};
};

/// The slice index of a signed distance along the normal: tenths of a millimetre,
/// halves rounded away from zero (0.25 mm -> 3). Non-finite distances give 0.
int sliceIndexOfDistance(double distanceMM);

/// One ruler or angle placed on an MPR pane. Points are kept twice: in the plane of
/// the pane it was drawn on (mm, x along u, y along v, relative to the plane origin)
/// and, when known, in volume millimetres; the 3-D points survive a change of the
/// pane's orientation. A finished distance has 2 points, a finished angle 3 (the
/// vertex second). Identified by `id`; used on the main thread only.
struct Measurement {
    core::Uuid id;
    MeasurementTool tool = MeasurementTool::distance;
    int sliceIndex = 0; ///< mean distance of the points from the plane origin along n, in 0.1 mm
    std::vector<core::Vec2> points;
    std::optional<std::vector<core::Vec3>> worldPoints;
    core::Vec2 labelOffsetMM; ///< label offset from its anchor, plane mm
    std::optional<int> displayNumber;

    /// Plane points and slice index of 3-D points on a plane.
    struct Projection {
        std::vector<core::Vec2> points;
        int sliceIndex = 0;
    };

    /// The ruler length (3-D when there are exactly two world points), for a distance of 2 points.
    std::optional<double> lengthMM() const;
    /// The angle in degrees 0...180 at the second point, for an angle of 3 points;
    /// nothing when an arm is 1e-9 mm long or shorter.
    std::optional<double> angleDegrees() const;

    static Projection projectToPlane(const std::vector<core::Vec3>& points, const PlaneAxes& plane);
    /// `worldPoints` when present and not empty, else the plane points lifted by the slice index.
    std::vector<core::Vec3> resolvedWorldPoints(const PlaneAxes& plane) const;
    /// The measurement re-projected onto the slice through `paneCentre`, or nothing when
    /// its world points (one per plane point) are not all within 0.05 mm of that slice.
    std::optional<Measurement> onPlane(const PlaneAxes& plane, const core::Vec3& paneCentre) const;

    bool operator==(const Measurement&) const = default;
};

} // namespace quor::planning
