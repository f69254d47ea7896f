// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/actions/MeasurementEdits.h"

#include <algorithm>

namespace quor::workspace {

// Converts pointer fractions to plane and volume millimetres and keeps a measurement's 2-D points
// and world points in step. liftedPoints goes from the plane to the volume using the slice depth,
// and reproject goes back through the pane axes. The functions change only what the caller hands
// in; saving and undo are left to the caller.
core::Vec2 PanePointer::planePoint() const
{
    return core::Vec2{(x - 0.5) * widthMM + offset.x, (y - 0.5) * heightMM + offset.y};
}

core::Vec3 PanePointer::worldPoint(const core::Vec3& paneCentre, const planning::PlaneAxes& axes) const
{
    return paneCentre + axes.u * ((x - 0.5) * widthMM) + axes.v * ((y - 0.5) * heightMM);
}

namespace MeasurementEdits {

std::vector<core::Vec3> liftedPoints(const planning::Measurement& measurement, const planning::PlaneAxes& axes)
{
    // The slice index counts tenths of a millimetre, so index 25 lifts the points 2.5 mm along n.
    const double depth = measurement.sliceIndex / 10.0;
    std::vector<core::Vec3> points;
    points.reserve(measurement.points.size());
    for (const core::Vec2& p : measurement.points)
        points.push_back(axes.origin + axes.u * p.x + axes.v * p.y + axes.n * depth);
    return points;
}

bool fillMissingWorldPoints(std::vector<planning::Measurement>& list, const planning::PlaneAxes& axes)
{
    bool changed = false;
    for (planning::Measurement& measurement : list) {
        // Only an absent list is filled. World points that exist are kept even when their count
        // differs from the 2-D points.
        if (measurement.worldPoints)
            continue;
        measurement.worldPoints = liftedPoints(measurement, axes);
        changed = true;
    }
    return changed;
}

bool remove(std::vector<planning::Measurement>& list, core::Uuid id)
{
    return std::erase_if(list, [&](const planning::Measurement& m) { return m.id == id; }) > 0;
}

void reproject(planning::Measurement& measurement, const planning::PlaneAxes& axes)
{
    // Projecting a list of another length would change how many points the measurement has, so the
    // 2-D points then stay as they are.
    if (!measurement.worldPoints || measurement.worldPoints->size() != measurement.points.size())
        return;
    measurement.points = planning::Measurement::projectToPlane(*measurement.worldPoints, axes).points;
}

std::optional<core::Vec2> labelAnchor(const planning::Measurement& measurement)
{
    const auto& p = measurement.points;
    // The point count is tested along with the tool, so an unfinished measurement has no anchor.
    // Points (0, 0) and (10, 4) put a ruler's anchor at (5, 2).
    if (measurement.tool == planning::MeasurementTool::distance && p.size() == 2)
        return core::Vec2{(p[0].x + p[1].x) / 2.0, (p[0].y + p[1].y) / 2.0};
    if (measurement.tool == planning::MeasurementTool::angle && p.size() == 3)
        return p[1];
    return std::nullopt;
}

bool dragPoint(planning::Measurement& measurement, int index, core::Vec2 planePoint,
               const std::optional<core::Vec3>& world, const planning::PlaneAxes& axes)
{
    // Negative values are turned away before the cast to an unsigned index.
    if (index < 0 || static_cast<std::size_t>(index) >= measurement.points.size())
        return false;
    const auto at = static_cast<std::size_t>(index);
    measurement.points[at] = planePoint;
    if (!world)
        return true;
    // The 2-D point was already replaced above, so a rebuild includes the dragged position. In
    // that case the point's depth comes from the slice index and `world` itself is not stored.
    if (measurement.worldPoints && measurement.worldPoints->size() == measurement.points.size())
        (*measurement.worldPoints)[at] = *world;
    else
        measurement.worldPoints = liftedPoints(measurement, axes);
    return true;
}

bool dragLabel(planning::Measurement& measurement, core::Vec2 planePoint)
{
    const std::optional<core::Vec2> anchor = labelAnchor(measurement);
    if (!anchor)
        return false;
    // Stored relative to the anchor, not as a position: anchor (5, 2) and pointer (8, 6) give the
    // offset (3, 4).
    measurement.labelOffsetMM = core::Vec2{planePoint.x - anchor->x, planePoint.y - anchor->y};
    return true;
}

} // namespace MeasurementEdits

} // namespace quor::workspace
