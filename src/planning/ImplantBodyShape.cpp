// SPDX-License-Identifier: LicenseRef-Quor
#include "planning/ImplantBodyShape.h"

#include "planning/DentalImplant.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace quor::planning {

using core::Vec3;

namespace {

// Turns an implant's size and pose into a flat outline of line segments and measures points
// against it. The make function samples the outline, stores its segments and sizes a bounding
// capsule; hit then folds a 3D point into the outline's plane, finds the nearest segment and
// unfolds the answer around the axis. The segment arrays run in parallel and must keep the
// outline's order, because hit tells inside from outside by the side of each segment a point lies
// on.
struct ProfilePoint {
    double radial;
    double axial;
};

// Runs from the apex point up the side and back to the axis, which keeps the solid on the left of
// each segment. With r 2 and length 10, step 24 is 45 degrees and gives (1.414, 0.586).
std::vector<ProfilePoint> bodyProfile(double r, double length)
{
    const double apexHeight = std::min(length, 2.0);
    std::vector<ProfilePoint> points;
    points.reserve(51);
    for (int i = 0; i <= 48; ++i) {
        const double theta = (static_cast<double>(i) / 48.0) * std::numbers::pi / 2.0;
        points.push_back({r * std::sin(theta), apexHeight * (1.0 - std::cos(theta))});
    }
    if (length > apexHeight)
        points.push_back({r, length});
    points.push_back({0.0, length});
    return points;
}

} // namespace

// The helper is chosen away from the axis, so at least about 0.43 of its length survives the
// subtraction and normalizing never divides by almost nothing.
Vec3 perpendicularUnit(const Vec3& axis)
{
    const Vec3 helper = std::abs(axis.x) < 0.9 ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
    return (helper - axis * helper.dot(axis)).normalized();
}

ImplantBodyShape ImplantBodyShape::make(const DentalImplant& implant)
{
    ImplantBodyShape shape;
    const double axisLength = implant.axisDirection.length();
    shape.axis = axisLength > 1e-9 ? implant.axisDirection / axisLength : Vec3{0, 0, 1};
    shape.radius = implant.diameter / 2.0;
    shape.length = implant.length;
    const std::vector<ProfilePoint> profile = bodyProfile(shape.radius, shape.length);
    for (std::size_t i = 0; i + 1 < profile.size(); ++i) {
        const double dx = profile[i + 1].radial - profile[i].radial;
        const double dy = profile[i + 1].axial - profile[i].axial;
        const double squared = dx * dx + dy * dy;
        // Coinciding points are dropped because hit divides by the squared length; zero diameter
        // and zero length together leave no segments at all.
        if (squared == 0.0)
            continue;
        shape.vx.push_back(profile[i].radial);
        shape.vy.push_back(profile[i].axial);
        shape.ex.push_back(dx);
        shape.ey.push_back(dy);
        shape.el2.push_back(squared);
    }
    shape.tip = implant.centerMM - shape.axis * (shape.length / 2.0);
    const double coreStart = std::min(shape.length, shape.radius);
    shape.capsuleBase = shape.tip + shape.axis * coreStart;
    double reachBeyond = 0.0;
    // The capsule must hold the whole body, or its distance would be no lower bound. Checking
    // outline points is enough, since distance to the core peaks at segment ends. Diameter 5 and
    // length 10 bulge about 0.135 past the radius near the apex, giving a slack of about 0.137.
    for (const ProfilePoint& point : profile) {
        const double axialGap =
            point.axial < coreStart ? coreStart - point.axial : std::max(0.0, point.axial - shape.length);
        reachBeyond = std::max(reachBeyond, std::sqrt(point.radial * point.radial + axialGap * axialGap) - shape.radius);
    }
    shape.capsuleSlack = 0.002 + std::max(0.0, reachBeyond);
    return shape;
}

ImplantBodyShape::Hit ImplantBodyShape::hit(const Vec3& point) const
{
    const Vec3 d = point - tip;
    const double g = d.dot(axis);
    const Vec3 q = d - axis * g;
    const double l = q.length();

    double best = std::numeric_limits<double>::infinity();
    std::size_t bestSegment = 0;
    double nearestRadial = 0.0;
    double nearestAxial = 0.0;
    bool inside = !vx.empty();
    for (std::size_t i = 0; i < vx.size(); ++i) {
        const double t = std::clamp(((l - vx[i]) * ex[i] + (g - vy[i]) * ey[i]) / el2[i], 0.0, 1.0);
        const double m = vx[i] + ex[i] * t;
        const double o = vy[i] + ey[i] * t;
        const double squared = (l - m) * (l - m) + (g - o) * (g - o);
        if (squared < best) {
            best = squared;
            bestSegment = i;
            nearestRadial = m;
            nearestAxial = o;
        }
        // The outline is convex, so a point is inside only when it lies right of no segment. A
        // point exactly on a segment counts as inside.
        if (ex[i] * (g - vy[i]) < (l - vx[i]) * ey[i])
            inside = false;
    }
    const Vec3 radialUnit = l > 1e-12 ? q / l : perpendicularUnit(axis);

    Hit result;
    if (vx.empty()) {
        result.distance = d.length();
        result.surface = tip;
        result.normal = radialUnit;
        return result;
    }
    const double magnitude = std::sqrt(best);
    result.distance = inside ? -magnitude : magnitude;
    result.surface = tip + axis * nearestAxial + radialUnit * nearestRadial;
    if (magnitude > 1e-9) {
        const double sign = inside ? -1.0 : 1.0;
        result.normal = axis * ((g - nearestAxial) * sign / magnitude) + radialUnit * ((l - nearestRadial) * sign / magnitude);
    } else {
        // On the surface the offset has no usable direction, so the segment's own outward normal
        // stands in.
        const double segmentLength = std::sqrt(ex[bestSegment] * ex[bestSegment] + ey[bestSegment] * ey[bestSegment]);
        result.normal = axis * (-ex[bestSegment] / segmentLength) + radialUnit * (ey[bestSegment] / segmentLength);
    }
    return result;
}

SegmentClosestPoints closestSegmentPoints(const Vec3& p0, const Vec3& p1, const Vec3& q0, const Vec3& q1)
{
    const Vec3 d1 = p1 - p0;
    const Vec3 d2 = q1 - q0;
    const Vec3 r = p0 - q0;
    const double a = d1.dot(d1);
    const double e = d2.dot(d2);
    const double f = d2.dot(r);
    constexpr double tiny = 1e-12;
    double s = 0.0;
    double t = 0.0;
    if (a <= tiny && e <= tiny) {
        s = 0.0;
        t = 0.0;
    } else if (a <= tiny) {
        t = std::clamp(f / e, 0.0, 1.0);
    } else {
        const double c = d1.dot(r);
        if (e <= tiny) {
            s = std::clamp(-c / a, 0.0, 1.0);
        } else {
            const double b = d1.dot(d2);
            const double denominator = a * e - b * b;
            // Parallel lines have no single closest pair, so s starts at 0 and t follows from it.
            // When t leaves [0, 1] it is clamped and s is solved again for that end point.
            s = denominator > tiny ? std::clamp((b * f - c * e) / denominator, 0.0, 1.0) : 0.0;
            t = (b * s + f) / e;
            if (t < 0.0) {
                t = 0.0;
                s = std::clamp(-c / a, 0.0, 1.0);
            } else if (t > 1.0) {
                t = 1.0;
                s = std::clamp((b - c) / a, 0.0, 1.0);
            }
        }
    }
    SegmentClosestPoints result;
    result.onFirst = p0 + d1 * s;
    result.onSecond = q0 + d2 * t;
    result.distance = distance(result.onFirst, result.onSecond);
    return result;
}

} // namespace quor::planning
