// SPDX-License-Identifier: LicenseRef-Quor
#include "planning/Measurement.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quor::planning {

namespace {

// Names the measuring tools and computes lengths, angles and plane positions of measurements.
// Points exist in two forms: 2D positions on a plane with a slice index in tenths of a millimetre,
// and optional world points, which take precedence when present in the right number.
// projectToPlane and resolvedWorldPoints convert between the forms.
constexpr std::array<std::string_view, 7> kToolNames{"Перемещение", "Линейка",  "Угол",    "Канал",
                                                     "До канала",   "Имплант", "Минивинт"};

} // namespace

std::string_view measurementToolName(MeasurementTool tool)
{
    // The enum value is the index, so the table must keep the order of the enumerators.
    return kToolNames[static_cast<std::size_t>(tool)];
}

std::optional<MeasurementTool> measurementToolFromName(std::string_view name)
{
    for (MeasurementTool tool : kAllMeasurementTools)
        if (measurementToolName(tool) == name)
            return tool;
    return std::nullopt;
}

int sliceIndexOfDistance(double distanceMM)
{
    // Counts tenths of a millimetre: 1.26 mm becomes 13. NaN and infinity give 0, and the clamp
    // keeps the cast to int within range.
    const double tenths = std::round(distanceMM * 10.0);
    if (!std::isfinite(tenths))
        return 0;
    return static_cast<int>(std::clamp(tenths, -2147483648.0, 2147483647.0));
}

std::optional<double> Measurement::lengthMM() const
{
    if (tool != MeasurementTool::distance || points.size() != 2)
        return std::nullopt;
    if (worldPoints && worldPoints->size() == 2)
        return core::distance((*worldPoints)[0], (*worldPoints)[1]);
    return core::distance(points[0], points[1]);
}

std::optional<double> Measurement::angleDegrees() const
{
    // The middle point is the vertex, and both arms are measured from it.
    if (tool != MeasurementTool::angle || points.size() != 3)
        return std::nullopt;
    double dot = 0;
    double lenA = 0;
    double lenB = 0;
    if (worldPoints && worldPoints->size() == 3) {
        const core::Vec3 a = (*worldPoints)[0] - (*worldPoints)[1];
        const core::Vec3 b = (*worldPoints)[2] - (*worldPoints)[1];
        dot = a.dot(b);
        lenA = a.length();
        lenB = b.length();
    } else {
        const core::Vec2 a = points[0] - points[1];
        const core::Vec2 b = points[2] - points[1];
        dot = a.dot(b);
        lenA = a.length();
        lenB = b.length();
    }
    // An arm of no length has no direction, and dividing by it would give NaN.
    if (lenA <= 1e-9 || lenB <= 1e-9)
        return std::nullopt;
    // Rounding can push the cosine slightly past 1, where acos returns NaN; hence the clamp.
    return std::acos(std::clamp(dot / (lenA * lenB), -1.0, 1.0)) * 180.0 / std::numbers::pi;
}

Measurement::Projection Measurement::projectToPlane(const std::vector<core::Vec3>& points, const PlaneAxes& plane)
{
    Projection out;
    if (points.empty())
        return out;
    double along = 0;
    out.points.reserve(points.size());
    for (const core::Vec3& p : points) {
        const core::Vec3 d = p - plane.origin;
        out.points.push_back({plane.u.dot(d), plane.v.dot(d)});
        along += plane.n.dot(d);
    }
    // Uses the mean distance along the normal: points at 1.0 and 1.2 mm give 1.1 mm, so index 11.
    out.sliceIndex = sliceIndexOfDistance(along / static_cast<double>(points.size()));
    return out;
}

std::vector<core::Vec3> Measurement::resolvedWorldPoints(const PlaneAxes& plane) const
{
    if (worldPoints && !worldPoints->empty())
        return *worldPoints;
    // Reverses the index: 13 means 1.3 mm along the normal from the origin.
    const double s = sliceIndex / 10.0;
    std::vector<core::Vec3> out;
    out.reserve(points.size());
    for (const core::Vec2& p : points)
        out.push_back(plane.origin + plane.u * p.x + plane.v * p.y + plane.n * s);
    return out;
}

std::optional<Measurement> Measurement::onPlane(const PlaneAxes& plane, const core::Vec3& paneCentre) const
{
    if (!worldPoints || worldPoints->empty() || worldPoints->size() != points.size())
        return std::nullopt;
    // One point farther than 0.05 mm from the pane's plane hides the whole measurement. The
    // negated test also rejects NaN.
    for (const core::Vec3& w : *worldPoints)
        if (!(std::abs(plane.n.dot(w - paneCentre)) <= 0.05))
            return std::nullopt;
    // Works on a copy, so the stored measurement keeps its own plane points and slice index.
    Measurement shown = *this;
    Projection projection = projectToPlane(*worldPoints, plane);
    shown.points = std::move(projection.points);
    shown.sliceIndex = projection.sliceIndex;
    return shown;
}

} // namespace quor::planning
