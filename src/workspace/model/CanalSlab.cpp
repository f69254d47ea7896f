// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/model/CanalSlab.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace quor::workspace::CanalSlab {
namespace {

// Works out where a polyline meets a slice by turning each point into plane coordinates and a
// signed depth along the normal. runs clips the segments to a slab with insideSpan and strings the
// remains into pieces, while discs samples the segments and sizes a circle from the depth at each
// sample. Distances come out in mm only if the plane's u, v and n are perpendicular unit vectors.
struct Projected {
    core::Vec2 xy;
    double depth = 0.0;
};

Projected project(const core::Vec3& point, const planning::PlaneAxes& plane)
{
    const core::Vec3 d = point - plane.origin;
    return {{plane.u.dot(d), plane.v.dot(d)}, plane.n.dot(d)};
}

/// The part 0 ≤ t0 ≤ t1 ≤ 1 of a segment within |depth| ≤ τ, if any.
struct Span {
    double t0 = 0.0;
    double t1 = 1.0;
    bool entersLate = false; ///< the segment enters the slab after its start
};

std::optional<Span> insideSpan(double dA, double dB, double tau)
{
    const double delta = dB - dA;
    // A segment nearly parallel to the plane would divide by almost zero below. Its depth hardly
    // changes, so the start alone decides whether all or none of it is inside.
    if (std::abs(delta) < 1e-12) {
        if (std::abs(dA) > tau)
            return std::nullopt;
        return Span{0, 1, false};
    }
    // Positions along the segment where it crosses the two faces. From depth -3 to 1 with tau 1,
    // w1 is 1 and w2 is 0.5, so the second half is inside and entersLate is set.
    const double w1 = (tau - dA) / delta;
    const double w2 = (-tau - dA) / delta;
    const double lo = std::min(w1, w2);
    const double hi = std::max(w1, w2);
    if (lo >= 0) {
        double t1 = 0;
        if (hi < 1)
            t1 = hi;
        else if (lo <= 1)
            t1 = 1;
        else
            return std::nullopt;
        return Span{lo, t1, lo > 0};
    }
    // Both crossings lie before the start, so the segment is already moving away from the slab.
    if (hi < 0)
        return std::nullopt;
    return Span{0, std::min(hi, 1.0), false};
}

} // namespace

std::vector<std::vector<core::Vec2>> runs(std::span<const core::Vec3> polyline, const planning::PlaneAxes& plane,
                                          double halfThickness)
{
    std::vector<std::vector<core::Vec2>> finished;
    if (polyline.size() < 2)
        return finished;
    std::vector<Projected> points;
    points.reserve(polyline.size());
    for (const core::Vec3& p : polyline)
        points.push_back(project(p, plane));

    std::vector<core::Vec2> open;
    auto close = [&] {
        if (!open.empty())
            finished.push_back(std::move(open));
        // A moved-from vector has an unspecified content; clearing it makes the next piece start
        // empty.
        open.clear();
    };
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        const Projected& a = points[i];
        const Projected& b = points[i + 1];
        const auto span = insideSpan(a.depth, b.depth, halfThickness);
        if (!span) {
            close();
            continue;
        }
        if (span->entersLate)
            close();
        const core::Vec2 along = b.xy - a.xy;
        // Only a new piece needs its start point; within a piece it equals the end point already
        // added by the previous segment.
        if (open.empty())
            open.push_back(a.xy + along * span->t0);
        open.push_back(a.xy + along * span->t1);
        // The segment left the slab before its end, so the next one must not continue this piece.
        if (span->t1 < 1)
            close();
    }
    close();
    return finished;
}

std::vector<Disc> discs(std::span<const core::Vec3> polyline, const planning::PlaneAxes& plane, double radius,
                        double cutOff)
{
    std::vector<Disc> result;
    if (polyline.empty())
        return result;
    auto discAt = [&](const core::Vec2& centre, double depth) {
        // The clamp gives radius 0 where cutOff lets in depths beyond the tube. With radius 1.5
        // and depth 0.9 the disc has radius √(2.25 − 0.81) = 1.2.
        result.push_back({centre, std::sqrt(std::max(radius * radius - depth * depth, 0.0))});
    };
    for (std::size_t j = 0; j + 1 < polyline.size(); ++j) {
        const Projected a = project(polyline[j], plane);
        const Projected b = project(polyline[j + 1], plane);
        if (!(std::min(a.depth, b.depth) < cutOff && std::max(a.depth, b.depth) > -cutOff))
            continue;
        const double length = core::distance(polyline[j], polyline[j + 1]);
        // Rounding up keeps samples at most 0.2 apart: a length of 0.5 gives 3 steps of about
        // 0.167. A zero length would give 0 steps, hence the minimum of 1.
        int steps = static_cast<int>(std::ceil(length / 0.2));
        if (steps <= 1)
            steps = 1;
        // The segment's end is left out because the next segment starts there; the last point of
        // the polyline is added after the loop.
        for (int q = 0; q < steps; ++q) {
            const double t = static_cast<double>(q) / steps;
            const double h = a.depth + (b.depth - a.depth) * t;
            if (std::abs(h) < cutOff)
                discAt(a.xy + (b.xy - a.xy) * t, h);
        }
    }
    const Projected last = project(polyline.back(), plane);
    if (std::abs(last.depth) < cutOff)
        discAt(last.xy, last.depth);
    return result;
}

} // namespace quor::workspace::CanalSlab
