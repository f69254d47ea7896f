// SPDX-License-Identifier: LicenseRef-Quor
#include "ceph/CephGeometry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace quor::ceph {
namespace {

// Turns pairs of points into directions and derives angles, distances, intersections and
// constructed lines from them. The angle functions end in one clamped arccosine, while the plane
// constructions go through cephUnit and cephNormalAwayFrom, so a degenerate direction comes back
// as an empty optional and is passed up by the caller. Reference points such as nasion decide the
// signs, which makes results independent of which way the face looks. Nothing is stored between
// calls.
constexpr double kDegreesPerRadian = 180.0 / std::numbers::pi;

// Rounding can push the cosine of parallel directions just past 1, where acos returns NaN; the
// clamp turns that into 0° or 180°.
double clampedAcosDegrees(double cosine) { return std::acos(std::clamp(cosine, -1.0, 1.0)) * kDegreesPerRadian; }

Vec2 midpoint(Vec2 a, Vec2 b) { return (a + b) * 0.5; }

} // namespace

std::optional<double> cephAngleAtVertex(Vec2 p, Vec2 v, Vec2 q) { return cephAngleBetweenVectors(p - v, q - v); }

std::optional<double> cephAngleBetweenLines(Vec2 p1, Vec2 p2, Vec2 q1, Vec2 q2)
{
    const Vec2 d1 = p2 - p1;
    const Vec2 d2 = q2 - q1;
    const double lengths = d1.length() * d2.length();
    // Written as a negated comparison so that a NaN coordinate is rejected along with a zero
    // length.
    if (!(lengths > 1e-9))
        return std::nullopt;
    // The absolute value drops the direction of both lines, so swapping the ends of one changes
    // nothing: directions 170° apart give 10°.
    return clampedAcosDegrees(std::fabs(d1.dot(d2)) / lengths);
}

std::optional<double> cephAngleBetweenVectors(Vec2 a, Vec2 b)
{
    const double lengths = a.length() * b.length();
    if (!(lengths > 1e-9))
        return std::nullopt;
    return clampedAcosDegrees(a.dot(b) / lengths);
}

std::optional<double> cephSignedDistance(Vec2 p, Vec2 l1, Vec2 l2, Vec2 r)
{
    const Vec2 d = l2 - l1;
    const double length = d.length();
    if (!(length > 1e-9))
        return std::nullopt;
    const Vec2 n = Vec2{-d.y, d.x} / length;
    const double s = n.dot(p - l1);
    // The sign flips when R lies on the side the normal points to. For the line (0,0)–(10,0) the
    // normal is (0,1); with R at (5,−4), P at (5,3) gives +3.
    return n.dot(r - l1) > 0.0 ? -s : s;
}

std::optional<double> cephLineDistance(Vec2 p, Vec2 l1, Vec2 l2)
{
    const Vec2 d = l2 - l1;
    const double length = d.length();
    if (!(length > 1e-9))
        return std::nullopt;
    return std::fabs(Vec2{-d.y, d.x}.dot(p - l1) / length);
}

double cephDistance(Vec2 p, Vec2 q) { return (p - q).length(); }

std::optional<Vec2> cephLineIntersection(Vec2 a1, Vec2 a2, Vec2 b1, Vec2 b2)
{
    const Vec2 a = a2 - a1;
    const Vec2 b = b2 - b1;
    const double lengths = a.length() * b.length();
    if (!(lengths > 1e-12))
        return std::nullopt;
    const double cross = a.cross(b);
    // The cross product is the product of lengths times the sine of the angle, so the limit is
    // relative and does not depend on how long the segments are.
    if (!(std::fabs(cross) > 1e-6 * lengths))
        return std::nullopt;
    return a1 + a * ((b1 - a1).cross(b) / cross);
}

std::optional<Vec2> cephUnit(Vec2 v)
{
    const double length = v.length();
    if (!(length > 1e-9))
        return std::nullopt;
    return v / length;
}

Vec2 cephNormalAwayFrom(Vec2 d, Vec2 origin, Vec2 reference)
{
    return d.cross(reference - origin) > 0.0 ? Vec2{d.y, -d.x} : Vec2{-d.y, d.x};
}

std::optional<CephFrankfort> cephFrankfort(Vec2 po, Vec2 orbitale, Vec2 nasion)
{
    const auto f = cephUnit(orbitale - po);
    if (!f)
        return std::nullopt;
    return CephFrankfort{po, *f, cephNormalAwayFrom(*f, po, nasion)};
}

std::optional<double> cephPalatalTilt(Vec2 po, Vec2 orbitale, Vec2 nasion, Vec2 ans, Vec2 pns)
{
    const auto fh = cephFrankfort(po, orbitale, nasion);
    if (!fh)
        return std::nullopt;
    const Vec2 palatal = ans - pns;
    // The side of nasion gives the sign. With f = (1,0), nasion above and a palatal vector (10,1),
    // s is 1 and the tilt is +5.7°; the mirrored face flips both cross products and gives the
    // same.
    const double s = fh->f.cross(nasion - po) < 0.0 ? 1.0 : -1.0;
    return std::atan2(s * fh->f.cross(palatal), fh->f.dot(palatal)) * kDegreesPerRadian;
}

std::optional<CephOcclusalLine> cephFunctionalOcclusalPlane(Vec2 u6, Vec2 l6, Vec2 u4, Vec2 l4, Vec2 nasion)
{
    const Vec2 m = midpoint(u6, l6);
    const auto u = cephUnit(midpoint(u4, l4) - m);
    if (!u)
        return std::nullopt;
    return CephOcclusalLine{m, *u, cephNormalAwayFrom(*u, m, nasion)};
}

std::optional<CephOcclusalLine> cephIncisorMolarLine(Vec2 u6, Vec2 l6, Vec2 u1e, Vec2 l1e, Vec2 nasion)
{
    const Vec2 m = midpoint(u6, l6);
    const auto u = cephUnit(midpoint(u1e, l1e) - m);
    if (!u)
        return std::nullopt;
    return CephOcclusalLine{m, *u, cephNormalAwayFrom(*u, u1e, nasion)};
}

std::optional<Vec2> cephSassouniCentre(const CephSassouniBase& base)
{
    const Vec2 molars = midpoint(base.u6, base.l6);
    const std::array<std::pair<Vec2, Vec2>, 4> lines{{
        {base.ro, base.cl - base.ro},
        {base.ans, base.pns - base.ans},
        {molars, midpoint(base.u1e, base.l1e) - molars},
        {base.go, base.me - base.go},
    }};
    // Σ (I − d·dᵀ) O = Σ (I − d·dᵀ) p, a symmetric 2×2 system.
    double a = 0.0, b = 0.0, c = 0.0, rx = 0.0, ry = 0.0;
    // Each line adds its projector onto the normal direction. A horizontal line has d = (1,0),
    // adds 1 to c and p.y to ry, and so constrains only y. Unit directions give every line equal
    // weight whatever its length.
    for (const auto& [p, direction] : lines) {
        const auto d = cephUnit(direction);
        if (!d)
            return std::nullopt;
        const double m11 = 1.0 - d->x * d->x;
        const double m12 = -d->x * d->y;
        const double m22 = 1.0 - d->y * d->y;
        a += m11;
        b += m12;
        c += m22;
        rx += m11 * p.x + m12 * p.y;
        ry += m12 * p.x + m22 * p.y;
    }
    const double det = a * c - b * b;
    // Parallel lines leave the point free to slide along them: four horizontal ones give a = b = 0
    // and a zero determinant.
    if (!(std::fabs(det) > 1e-6))
        return std::nullopt;
    return Vec2{(rx * c - b * ry) / det, (a * ry - b * rx) / det};
}

} // namespace quor::ceph
