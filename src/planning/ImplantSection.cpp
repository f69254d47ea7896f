// SPDX-License-Identifier: LicenseRef-Quor
#include "planning/ImplantSection.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace quor::planning {

namespace {

// Cuts implants and miniscrews with a slice plane and returns the cut as 2-D polygons. `make`
// solves the smooth body in closed form, pairing left and right edge points at each axial offset,
// and `joined` closes them into one outline. `miniscrew` feeds each profile part through `make` as
// a small implant of its own, adds the slot polygons from `slotOpening` to the last part, and
// hands parts with an apex to `threadedBody`, which uses the smooth cut as its fallback. Nothing
// is shared between calls.
constexpr double kFullTurn = 2.0 * std::numbers::pi;
// The tangent of 15 degrees, used as the ratio of a slot arm's half width to its half length.
constexpr double kTan15 = 0.2679491924311227;

// Drops the component along the normal, so a point off the plane lands on its perpendicular
// projection.
core::Vec2 planeCoords(const PlaneAxes& plane, const core::Vec3& x)
{
    const core::Vec3 d = x - plane.origin;
    return {plane.u.dot(d), plane.v.dot(d)};
}

core::Vec3 unitAxis(const DentalImplant& implant)
{
    const double len = implant.axisDirection.length();
    // A near-zero axis falls back to +z, so later divisions and cross products still get a unit
    // vector.
    return len > 1e-9 ? implant.axisDirection / len : core::Vec3{0, 0, 1};
}

/// The cross-axis directions of the implant's model matrix.
std::pair<core::Vec3, core::Vec3> crossAxes(const core::Vec3& a)
{
    // The helper must not be nearly parallel to the axis, or the cross product would shrink toward
    // zero and its direction would be lost.
    const core::Vec3 h = std::abs(a.y) < 0.99 ? core::Vec3{0, 1, 0} : core::Vec3{1, 0, 0};
    const core::Vec3 e1 = h.cross(a).normalized();
    // e1, e2 and the axis form a right-handed frame: for an axis of +z, e1 is +x and e2 is +y.
    // Slot and thread angles are measured in this frame, so changing it turns them against the
    // model.
    return {e1, a.cross(e1)};
}

std::vector<core::Vec2> joined(std::vector<core::Vec2> left, const std::vector<core::Vec2>& right)
{
    // Going down one edge and back up the other keeps the polygon from crossing itself: left A, B
    // and right C, D give A, B, D, C.
    left.insert(left.end(), right.rbegin(), right.rend());
    return left;
}

} // namespace

double ImplantSection::bodyRadius(const DentalImplant& implant, double s, double capHeight)
{
    const double half = implant.length / 2.0;
    if (s < -half || s > half)
        return 0.0;
    const double r = implant.diameter / 2.0;
    const double h = std::min(implant.length, capHeight);
    // The apex is a quarter ellipse. For length 10, diameter 4 and cap height 2, the radius is 0
    // at s = -5, about 1.73 at -4 and the full 2 from -3 up. A cap height of 0 or less leaves a
    // blunt cylinder.
    if (h > 0 && half + s < h) {
        const double e = 1.0 - (half + s) / h;
        return r * std::sqrt(std::max(1.0 - e * e, 0.0));
    }
    return r;
}

ImplantSection ImplantSection::make(const DentalImplant& implant, int sampleCount, const PlaneAxes& plane,
                                    double inset, double capHeight)
{
    ImplantSection section;
    const int n = std::max(sampleCount, 1);
    const core::Vec3 a = unitAxis(implant);
    const core::Vec3& pn = plane.n;
    const double c = pn.dot(a);
    // c and m are the cosine and sine of the angle between the plane's normal and the axis; the
    // clamp keeps rounding from making the root's argument negative.
    const double m = std::sqrt(std::max(1.0 - c * c, 0.0));
    const double dist = pn.dot(implant.centerMM - plane.origin);
    const double half = implant.length / 2.0;
    const double r0 = implant.diameter / 2.0 - inset;
    // The centre lies `dist` from the plane, and moving t along the axis changes that by c * t, so
    // the axis meets the plane at -dist / c. Set before the early returns, so a section with no
    // outline still has its axis point.
    section.axisT = std::abs(c) <= 1e-9 ? 0.0 : std::clamp(-dist / c, -half, half);
    section.axisUV = planeCoords(plane, implant.centerMM + a * section.axisT);
    if (!(r0 > 0))
        return section;
    // The plane is square to the axis, so the cut is a circle. This must come before the divisions
    // by m below.
    if (m < 1e-6) {
        const double s = -dist / c;
        if (!(half >= std::abs(s)))
            return section;
        const double rho = bodyRadius(implant, s, capHeight) - inset;
        if (rho > 0)
            for (int k = 0; k < n; ++k) {
                const double phi = kFullTurn * k / n;
                section.outline.push_back(section.axisUV + core::Vec2{std::cos(phi), std::sin(phi)} * rho);
            }
        return section;
    }
    // The farthest the body's side gets from the axis along the plane's normal. The plane can only
    // cut where |dist + c * s| is within it: with c = 0.5, r0 = 2 and dist = 0 the reach is about
    // 1.73, which limits s to about +-3.46.
    const double reach = m * r0;
    double lo = -half;
    double hi = half;
    if (std::abs(c) <= 1e-9) {
        if (reach < std::abs(dist))
            return section;
    } else {
        const double t1 = (-reach - dist) / c;
        const double t2 = (reach - dist) / c;
        lo = std::max(lo, std::min(t1, t2));
        hi = std::min(hi, std::max(t1, t2));
        if (!(lo <= hi))
            return section;
    }
    // Both are unit vectors square to the axis: `toPlane` leads from the axis toward the plane,
    // and `along` also lies in the plane, so each chord runs along it.
    const core::Vec3 toPlane = (pn - a * c) / m;
    const core::Vec3 along = a.cross(pn) / m;
    std::vector<core::Vec2> left;
    std::vector<core::Vec2> right;
    for (int i = 0; i <= n; ++i) {
        // Cosine spacing crowds the samples at both ends, where the outline can curve most
        // sharply. With 48 samples the first step covers about 0.1% of the range instead of 2%.
        const double s = lo + (hi - lo) * (1.0 - std::cos(i * std::numbers::pi / n)) / 2.0;
        const double rho = bodyRadius(implant, s, capHeight) - inset;
        // Tested before squaring, since a radius made negative by the inset would otherwise pass
        // as a positive one.
        if (rho < 0)
            continue;
        // g is how far the plane lies from the axis within this cross-section. A disc of radius 2
        // with g = 1 gives a half chord of about 1.73; a disc smaller than |g| is not cut, as can
        // happen in the rounded apex.
        const double g = (dist + c * s) / m;
        if (rho * rho < g * g)
            continue;
        const core::Vec3 foot = implant.centerMM + a * s - toPlane * g;
        const double k = std::sqrt(rho * rho - g * g);
        left.push_back(planeCoords(plane, foot + along * k));
        right.push_back(planeCoords(plane, foot - along * k));
    }
    // A single sample gives at most two points, which enclose no area.
    if (left.size() < 2)
        return section;
    section.outline = joined(std::move(left), right);
    return section;
}

std::optional<std::vector<core::Vec2>> ImplantSection::slotOpening(const DentalImplant& implant,
                                                                   const PlaneAxes& plane, double halfE1,
                                                                   double halfE2, double top, double bottom,
                                                                   double bottomScale, double tolerance)
{
    const core::Vec3 a = unitAxis(implant);
    const auto [e1, e2] = crossAxes(a);
    std::array<core::Vec3, 8> corners;
    // The signs go around the rectangle, so neighbouring indices share an edge, and corner i + 4
    // lies below corner i. The edge loop relies on this numbering.
    const std::array<std::pair<double, double>, 4> signs{{{1, 1}, {-1, 1}, {-1, -1}, {1, -1}}};
    for (std::size_t i = 0; i < 4; ++i) {
        const auto [s1, s2] = signs[i];
        corners[i] = implant.centerMM + a * top + e1 * (s1 * halfE1) + e2 * (s2 * halfE2);
        corners[i + 4] =
            implant.centerMM + a * bottom + e1 * (s1 * halfE1 * bottomScale) + e2 * (s2 * halfE2 * bottomScale);
    }
    const auto distance = [&](const core::Vec3& x) { return plane.n.dot(x - plane.origin); };
    std::vector<core::Vec3> points;
    const auto collect = [&](const core::Vec3& x) {
        for (const core::Vec3& p : points)
            if (core::distance(p, x) <= tolerance)
                return;
        points.push_back(x);
    };
    // Corners lying on the plane are taken first, because the edge test needs strictly opposite
    // signs and would miss them. `collect` drops points that several edges report.
    for (const core::Vec3& corner : corners)
        if (std::abs(distance(corner)) <= tolerance)
            collect(corner);
    for (std::size_t i = 0; i < 4; ++i)
        for (const auto& [p, q] : {std::pair{i, (i + 1) % 4}, std::pair{i + 4, (i + 1) % 4 + 4}, std::pair{i, i + 4}}) {
            const double dp = distance(corners[p]);
            const double dq = distance(corners[q]);
            // Linear interpolation: distances of 1 and -3 put the crossing a quarter of the way
            // from p to q. Opposite signs also keep the divisor from being zero.
            if ((dp < 0 && dq > 0) || (dp > 0 && dq < 0))
                collect(corners[p] + (corners[q] - corners[p]) * (dp / (dp - dq)));
        }
    if (points.size() < 3)
        return std::nullopt;
    std::vector<core::Vec2> polygon;
    core::Vec2 centroid;
    for (const core::Vec3& p : points) {
        polygon.push_back(planeCoords(plane, p));
        centroid += polygon.back();
    }
    centroid = centroid / static_cast<double>(polygon.size());
    // A plane cuts this convex solid in a convex polygon, so sorting by angle around the mean of
    // its corners restores the perimeter order that the edge loop does not give.
    std::ranges::sort(polygon, [&](const core::Vec2& p, const core::Vec2& q) {
        return std::atan2(p.y - centroid.y, p.x - centroid.x) < std::atan2(q.y - centroid.y, q.x - centroid.x);
    });
    return polygon;
}

// Treats three positions of the plane: square to the axis, containing it, and anything between,
// where rings are cut one by one. Cases it cannot trace return the smooth cut.
std::vector<ImplantSection> ImplantSection::threadedBody(const DentalImplant& implant,
                                                         const MiniscrewProfile::Part& part,
                                                         const ImplantSection& smooth,
                                                         const std::vector<std::vector<core::Vec2>>& openings,
                                                         const PlaneAxes& plane)
{
    const core::Vec3 a = unitAxis(implant);
    const auto [e1, e2] = crossAxes(a);
    const core::Vec3 centre = implant.centerMM + a * ((part.lower + part.upper) / 2.0);
    const double c = plane.n.dot(a);
    const double dist = plane.n.dot(centre - plane.origin);
    const auto radius = [&](double s, double phi) {
        return MiniscrewProfile::threadRadius(s, phi, part.lower, part.upper, part.radius, part.apexHeight);
    };
    const auto surface = [&](double s, double phi) {
        return centre + a * s + (e1 * std::cos(phi) + e2 * std::sin(phi)) * radius(s, phi);
    };
    const auto sectionWith = [&](std::vector<core::Vec2> points) {
        return ImplantSection{std::move(points), openings, smooth.axisUV, smooth.axisT};
    };
    if (std::abs(c) > 0.9999999999) {
        const double s = -dist / c;
        if (!(part.lower < s && s <= part.upper + 1e-9))
            return {smooth};
        std::vector<core::Vec2> outline;
        // The radius is asked for at every 5 degrees, since on a thread it depends on the angle as
        // well as the height.
        for (int k = 0; k < 72; ++k)
            outline.push_back(planeCoords(plane, surface(s, kFullTurn * k / 72)));
        return {sectionWith(std::move(outline))};
    }
    if (std::abs(c) < 1e-8 && std::abs(dist) < 1e-8) {
        // This direction lies in the plane and square to the axis, so the two edges of the cut sit
        // at phi0 and half a turn further. Each needs its own radius, as a thread is not symmetric
        // across the axis.
        const core::Vec3 across = a.cross(plane.n).normalized();
        const double phi0 = std::atan2(across.dot(e2), across.dot(e1));
        const core::Vec3 dir = e1 * std::cos(phi0) + e2 * std::sin(phi0);
        const int rings = MiniscrewProfile::ringCount(part.lower, part.upper, part.radius);
        std::vector<core::Vec2> left;
        std::vector<core::Vec2> right;
        for (int j = 0; j <= rings; ++j) {
            const double s = part.lower + (part.upper - part.lower) * j / rings;
            left.push_back(planeCoords(plane, centre + a * s + dir * radius(s, phi0)));
            right.push_back(planeCoords(plane, centre + a * s - dir * radius(s, phi0 + std::numbers::pi)));
        }
        return {sectionWith(joined(std::move(left), right))};
    }
    if (smooth.outline.size() <= 2)
        return {smooth};
    const double j = std::sqrt(std::max(1.0 - c * c, 0.0));
    double lo = part.lower;
    double hi = part.upper;
    if (std::abs(c) <= 1e-9) {
        if (!(part.radius * j >= std::abs(dist)))
            return {smooth};
    } else {
        const double t1 = (part.radius * j - dist) / c;
        const double t2 = (-dist - part.radius * j) / c;
        lo = std::max(lo, std::min(t1, t2));
        hi = std::min(hi, std::max(t1, t2));
    }
    if (!(lo <= hi))
        return {smooth};
    const int rings = MiniscrewProfile::ringCount(part.lower, part.upper, part.radius);
    // Keeps about the ring density of the whole part: half of a 200-ring part gets 100 slices,
    // while a twentieth would get 10 and is raised to 16.
    const int slices =
        std::max(16, static_cast<int>(std::ceil((hi - lo) / (part.upper - part.lower) * rings)));
    const core::Vec3 trace = a.cross(plane.n).normalized();
    std::vector<ImplantSection> pieces;
    std::vector<core::Vec2> left;
    std::vector<core::Vec2> right;
    // Closes the current piece and starts a new one. A run of one slice has no area and is
    // dropped.
    const auto emit = [&] {
        if (left.size() > 1)
            pieces.push_back(sectionWith(joined(std::move(left), right)));
        left.clear();
        right.clear();
    };
    // The ring's angles and directions are the same on every slice.
    std::array<double, 36> angles;
    std::array<core::Vec3, 36> directions;
    for (std::size_t k = 0; k < 36; ++k) {
        angles[k] = kFullTurn * static_cast<double>(k) / 36.0;
        directions[k] = e1 * std::cos(angles[k]) + e2 * std::sin(angles[k]);
    }
    for (int step = 0; step <= slices; ++step) {
        const double s = lo + (hi - lo) * step / slices;
        std::array<core::Vec3, 36> ring;
        std::array<double, 36> heights;
        const core::Vec3 onAxis = centre + a * s;
        for (std::size_t k = 0; k < 36; ++k) {
            ring[k] = onAxis + directions[k] * radius(s, angles[k]);
            heights[k] = plane.n.dot(ring[k] - plane.origin);
        }
        std::optional<core::Vec3> most;
        std::optional<core::Vec3> least;
        for (std::size_t k = 0; k < 36; ++k) {
            const std::size_t next = (k + 1) % 36;
            // Zero counts as positive, so a vertex exactly on the plane is not missed or counted
            // on both sides, and the divisor below can't be zero.
            if ((heights[k] < 0) == (heights[next] < 0))
                continue;
            const core::Vec3 x = ring[k] + (ring[next] - ring[k]) * (heights[k] / (heights[k] - heights[next]));
            // A ring may cross the plane more than twice; only the outermost crossing on each side
            // is kept.
            if (!most || trace.dot(x) > trace.dot(*most))
                most = x;
            if (!least || trace.dot(x) < trace.dot(*least))
                least = x;
        }
        // The plane misses this ring, so the outline is broken here instead of being bridged
        // across the gap.
        if (!most) {
            emit();
            continue;
        }
        left.push_back(planeCoords(plane, *most));
        right.push_back(planeCoords(plane, *least));
    }
    emit();
    // Still returns one section, with no outline but with the axis point and openings.
    if (pieces.empty())
        return {sectionWith({})};
    return pieces;
}

std::vector<ImplantSection> ImplantSection::miniscrew(const DentalImplant& implant, const PlaneAxes& plane)
{
    const core::Vec3 a = unitAxis(implant);
    const auto parts = MiniscrewProfile::parts(implant.diameter, implant.length);
    std::vector<ImplantSection> sections;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const MiniscrewProfile::Part& part = parts[i];
        DentalImplant body;
        body.id = implant.id;
        body.centerMM = implant.centerMM + a * ((part.lower + part.upper) / 2.0);
        body.axisDirection = implant.axisDirection;
        body.diameter = 2.0 * part.radius;
        body.length = part.upper - part.lower;
        const ImplantSection smooth = make(body, 48, plane, 0.0, part.apexHeight);
        std::vector<std::vector<core::Vec2>> openings;
        // Only the last part, the head, carries the slot, and only if the plane cuts it in a real
        // polygon.
        if (i + 1 == parts.size() && smooth.outline.size() > 2) {
            const double slotBottom = part.upper - 0.65 * (part.upper - part.lower);
            // A plane lying on the slot's floor would collect its four bottom corners and report a
            // hole there, so this one position is left out.
            const bool atSlotBottom = std::abs(std::abs(plane.n.dot(a)) - 1.0) < 1e-12 &&
                                      std::abs(plane.n.dot(implant.centerMM - plane.origin + a * slotBottom)) < 1e-9;
            if (!atSlotBottom) {
                const double arm = 0.78 * part.radius;
                // Two crossed arms. For a head radius of 1 each is 0.78 by about 0.21 in half size
                // at the top, and both shrink to 0.24 of that at the floor.
                for (const auto& [h1, h2] : {std::pair{arm, arm * kTan15}, std::pair{arm * kTan15, arm}})
                    if (auto opening = slotOpening(implant, plane, h1, h2, part.upper, slotBottom, 0.24, 1e-9))
                        openings.push_back(std::move(*opening));
            }
        }
        // An apex marks the threaded part, which may add several sections; other parts add exactly
        // one, even when its outline is empty.
        if (part.apexHeight > 0) {
            const auto cuts = threadedBody(implant, part, smooth, openings, plane);
            sections.insert(sections.end(), cuts.begin(), cuts.end());
        } else {
            sections.push_back({smooth.outline, std::move(openings), smooth.axisUV, smooth.axisT});
        }
    }
    return sections;
}

} // namespace quor::planning
