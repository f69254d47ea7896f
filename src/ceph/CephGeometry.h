// SPDX-License-Identifier: LicenseRef-Quor
// Plane geometry of cephalometric rows: primitives and constructions on
// millimetre points (x to the right, y down the image).
#pragma once

#include "core/Vec2.h"

#include <optional>

namespace quor::ceph {

using core::Vec2;

// A zero-length arm or line has no direction: the angles and line distances below
// give no value for it, so a row built on two points in one spot shows no value
// instead of a measured 0 held against its norm.

/// Angle at V between V→P and V→Q, 0...180°; none when the product of the arm
/// lengths is not above 1e-9.
std::optional<double> cephAngleAtVertex(Vec2 p, Vec2 v, Vec2 q);
/// Acute angle between the lines P1P2 and Q1Q2, 0...90°; none for a degenerate line.
std::optional<double> cephAngleBetweenLines(Vec2 p1, Vec2 p2, Vec2 q1, Vec2 q2);
/// Angle between two directions, 0...180°; none for a degenerate direction.
std::optional<double> cephAngleBetweenVectors(Vec2 a, Vec2 b);
/// Perpendicular distance of P from the line L1L2, positive on the side opposite
/// to the reference point R; none for a degenerate line.
std::optional<double> cephSignedDistance(Vec2 p, Vec2 l1, Vec2 l2, Vec2 r);
/// Unsigned perpendicular distance of P from the line L1L2; none for a degenerate line.
std::optional<double> cephLineDistance(Vec2 p, Vec2 l1, Vec2 l2);
double cephDistance(Vec2 p, Vec2 q);
/// Where the lines A1A2 and B1B2 meet; none for a degenerate or near-parallel pair.
std::optional<Vec2> cephLineIntersection(Vec2 a1, Vec2 a2, Vec2 b1, Vec2 b2);

/// The unit vector of `v`; none when its length is not above 1e-9.
std::optional<Vec2> cephUnit(Vec2 v);

/// The unit normal of direction `d` that points away from `reference` as seen from
/// `origin`: (d.y, −d.x) when cross(d, reference − origin) > 0, else (−d.y, d.x).
Vec2 cephNormalAwayFrom(Vec2 d, Vec2 origin, Vec2 reference);

/// The Frankfort horizontal from porion towards orbitale, with its normal away from N.
struct CephFrankfort {
    Vec2 po;
    Vec2 f;      ///< unit(Or − Po)
    Vec2 normal; ///< away from N (down the face)

    /// The foot of X on the Frankfort line.
    Vec2 foot(Vec2 x) const { return po + f * f.dot(x - po); }
};
/// None when |Or − Po| is not above 1e-9.
std::optional<CephFrankfort> cephFrankfort(Vec2 po, Vec2 orbitale, Vec2 nasion);

/// Tilt of the palatal plane ANS–PNS to FH in degrees, positive when ANS dips
/// away from N; none when FH is degenerate.
std::optional<double> cephPalatalTilt(Vec2 po, Vec2 orbitale, Vec2 nasion, Vec2 ans, Vec2 pns);

/// An occlusal line: origin, unit direction and unit normal away from N.
struct CephOcclusalLine {
    Vec2 origin;
    Vec2 u;
    Vec2 n;
};
/// The functional occlusal plane from the molars (mid U6–L6) towards the premolars
/// (mid U4–L4); none when the two midpoints coincide.
std::optional<CephOcclusalLine> cephFunctionalOcclusalPlane(Vec2 u6, Vec2 l6, Vec2 u4, Vec2 l4, Vec2 nasion);
/// The molar–incisor direction (mid U6–L6 towards mid U1E–L1E), its normal chosen
/// away from N as seen from U1E; none when the midpoints coincide.
std::optional<CephOcclusalLine> cephIncisorMolarLine(Vec2 u6, Vec2 l6, Vec2 u1e, Vec2 l1e, Vec2 nasion);

/// The ten landmarks the Sassouni centre is built from, in order.
struct CephSassouniBase {
    Vec2 ro, cl, ans, pns, u6, l6, u1e, l1e, go, me;
};
/// The Sassouni centre O: least squares point of the four lines RO–Cl, ANS–PNS,
/// the molar–incisor occlusal line and Go–Me; none for a degenerate line or system.
std::optional<Vec2> cephSassouniCentre(const CephSassouniBase& base);

} // namespace quor::ceph
