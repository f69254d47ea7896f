// SPDX-License-Identifier: LicenseRef-Quor
// Pure edits of rulers and angles on a pane: world points, point and label drags.
#pragma once

#include "core/Uuid.h"
#include "core/Vec2.h"
#include "core/Vec3.h"
#include "planning/Measurement.h"

#include <optional>
#include <vector>

namespace quor::workspace {

/// What a pane hands in with a pointer event: the pointer as fractions of the pane
/// along its right and up axes, the visible size in mm and the pane centre's offset
/// in the plane's 2-D coordinates.
struct PanePointer {
    double x = 0.5;
    double y = 0.5;
    double widthMM = 0.0;
    double heightMM = 0.0;
    core::Vec2 offset;

    /// The pointer in plane millimetres: ((x - 0.5) w, (y - 0.5) h) + offset.
    core::Vec2 planePoint() const;
    /// The pointer in volume millimetres for a pane centred on `paneCentre`.
    core::Vec3 worldPoint(const core::Vec3& paneCentre, const planning::PlaneAxes& axes) const;
};

/// The plane-level rules of measurement editing. `axes` carries the volume centre as
/// its origin and the pane's right (u), up (v) and normal (n).
namespace MeasurementEdits {

/// The 3-D points of a measurement's 2-D points on its slice: origin + x u + y v + d n,
/// with d its slice index in millimetres.
std::vector<core::Vec3> liftedPoints(const planning::Measurement& measurement, const planning::PlaneAxes& axes);

/// Gives every measurement of the list without world points its lifted points.
/// Whether anything changed.
bool fillMissingWorldPoints(std::vector<planning::Measurement>& list, const planning::PlaneAxes& axes);

/// Removes every measurement with the id (taken by value: callers may pass an element
/// of the list itself); whether one was removed.
bool remove(std::vector<planning::Measurement>& list, core::Uuid id);

/// Refreshes the 2-D points from the world points when there is one per point.
void reproject(planning::Measurement& measurement, const planning::PlaneAxes& axes);

/// Where the label hangs: the midpoint of a 2-point distance, the vertex of a 3-point
/// angle, nothing for other measurements.
std::optional<core::Vec2> labelAnchor(const planning::Measurement& measurement);

/// One drag event on point `index`: sets the 2-D point and, when `world` is given, the
/// 3-D one (rebuilding all world points from the 2-D points when they were incomplete).
/// Whether the index was valid.
bool dragPoint(planning::Measurement& measurement, int index, core::Vec2 planePoint,
               const std::optional<core::Vec3>& world, const planning::PlaneAxes& axes);

/// One drag event on the label; whether the measurement has a draggable label.
bool dragLabel(planning::Measurement& measurement, core::Vec2 planePoint);

} // namespace MeasurementEdits

} // namespace quor::workspace
