// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/model/MPRViewState.h"

#include "planning/DentalPlaneGeometry.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace quor::workspace {

using core::Vec3;
using volume::Mat3;

namespace {

// Blends two MPR view states and re-seats the pane centres when the rotation changes. For a blend,
// both rotations are taken relative to a base matrix, turned into quaternions, interpolated along
// the shorter arc and turned back into a matrix. The crosshair moves linearly, and each pane
// centre follows it as an offset kept in that pane's plane. The rotation and crosshair must be
// worked out before the panes, which depend on both.
struct Quaternion {
    double w = 1.0;
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;

    Quaternion operator+(const Quaternion& o) const { return {w + o.w, x + o.x, y + o.y, z + o.z}; }
    Quaternion operator-(const Quaternion& o) const { return {w - o.w, x - o.x, y - o.y, z - o.z}; }
    Quaternion operator*(double s) const { return {w * s, x * s, y * s, z * s}; }
    double dot(const Quaternion& o) const { return w * o.w + x * o.x + y * o.y + z * o.z; }
    double length() const { return std::sqrt(dot(*this)); }
};

// Element (row, column) of a column-stored matrix.
double at(const Mat3& m, int row, int column)
{
    return Mat3::component(m.column(static_cast<std::size_t>(column)), static_cast<std::size_t>(row));
}

Quaternion quaternionOf(const Mat3& m)
{
    const double m00 = at(m, 0, 0), m11 = at(m, 1, 1), m22 = at(m, 2, 2);
    const double trace = m00 + m11 + m22;
    if (trace > 0.0) {
        const double s = std::sqrt(trace + 1.0) * 2.0;
        return {0.25 * s, (at(m, 2, 1) - at(m, 1, 2)) / s, (at(m, 0, 2) - at(m, 2, 0)) / s,
                (at(m, 1, 0) - at(m, 0, 1)) / s};
    }
    // With a trace of zero or less, w may be near zero, so the largest diagonal element picks the
    // divisor. A half turn about x, diag(1, -1, -1), has trace -1; here s = 4, giving x = 1 and w
    // = 0.
    if (m00 > m11 && m00 > m22) {
        const double s = std::sqrt(1.0 + m00 - m11 - m22) * 2.0;
        return {(at(m, 2, 1) - at(m, 1, 2)) / s, 0.25 * s, (at(m, 0, 1) + at(m, 1, 0)) / s,
                (at(m, 0, 2) + at(m, 2, 0)) / s};
    }
    if (m11 > m22) {
        const double s = std::sqrt(1.0 + m11 - m00 - m22) * 2.0;
        return {(at(m, 0, 2) - at(m, 2, 0)) / s, (at(m, 0, 1) + at(m, 1, 0)) / s, 0.25 * s,
                (at(m, 1, 2) + at(m, 2, 1)) / s};
    }
    const double s = std::sqrt(1.0 + m22 - m00 - m11) * 2.0;
    return {(at(m, 1, 0) - at(m, 0, 1)) / s, (at(m, 0, 2) + at(m, 2, 0)) / s, (at(m, 1, 2) + at(m, 2, 1)) / s,
            0.25 * s};
}

Mat3 matrixOf(const Quaternion& q)
{
    const double w = q.w, x = q.x, y = q.y, z = q.z;
    return Mat3::fromColumns({1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y)},
                             {2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x)},
                             {2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y)});
}

double sinc(double x)
{
    // The limit at zero; without it two equal rotations would divide 0 by 0 in `slerp`.
    return x == 0.0 ? 1.0 : std::sin(x) / x;
}

Quaternion slerp(const Quaternion& q0, Quaternion q1, double t)
{
    // q and -q are the same rotation; flipping one takes the shorter way and keeps theta within 90
    // degrees, so `sinc(theta)` cannot reach zero.
    if (q0.dot(q1) < 0.0)
        q1 = q1 * -1.0;
    const double theta = 2.0 * std::atan2((q0 - q1).length(), (q0 + q1).length());
    const double denominator = sinc(theta);
    const Quaternion q =
        q0 * ((1.0 - t) * sinc((1.0 - t) * theta) / denominator) + q1 * (t * sinc(t * theta) / denominator);
    const double len = q.length();
    // Written as a negation so that a NaN length also ends in the identity.
    if (!(len > 0.0))
        return {};
    return q * (1.0 / len);
}

template <typename T>
std::optional<T> entry(const PlaneMap<T>& map, DentalPlane plane)
{
    const auto it = map.find(plane);
    if (it == map.end())
        return std::nullopt;
    return it->second;
}

} // namespace

MPRViewState MPRViewState::interpolated(const MPRViewState& from, const MPRViewState& to, const Mat3& base, double t)
{
    // The end states are returned untouched, so absent pane entries stay absent there, while a
    // blend fills in all planes.
    if (t <= 0.0)
        return from;
    if (t >= 1.0)
        return to;
    // The transpose is the inverse only while `base` is a pure rotation.
    const Mat3 baseInverse = base.transposed();
    const Quaternion q0 = quaternionOf(planning::multiply(from.rotation, baseInverse));
    const Quaternion q1 = quaternionOf(planning::multiply(to.rotation, baseInverse));
    MPRViewState result;
    result.rotation = planning::multiply(matrixOf(slerp(q0, q1, t)), base);
    result.crosshair = from.crosshair + (to.crosshair - from.crosshair) * t;
    for (const DentalPlane plane : kDentalPlanes) {
        const Vec3 n = planning::dentalPlaneBasis(plane, result.rotation, base).n;
        const Vec3 start = entry(from.paneCenters, plane).value_or(from.crosshair);
        const Vec3 end = entry(to.paneCenters, plane).value_or(to.crosshair);
        const Vec3 startOffset = start - from.crosshair;
        const Vec3 offset = startOffset + ((end - to.crosshair) - startOffset) * t;
        // Removing the part along the normal keeps the centre on the slice through the moving
        // crosshair.
        result.paneCenters[plane] = result.crosshair + offset - n * n.dot(offset);
        const double zs = entry(from.paneZooms, plane).transform([](double z) { return std::max(z, 0.01); }).value_or(1.0);
        const double ze = entry(to.paneZooms, plane).transform([](double z) { return std::max(z, 0.01); }).value_or(1.0);
        // Zoom grows by equal ratios: from 1 to 4, halfway is 2, not 2.5. The floor of 0.01 above
        // keeps the ratio finite and positive.
        result.paneZooms[plane] = zs * std::pow(ze / zs, t);
    }
    return result;
}

MPRViewState MPRViewState::withRotation(const Mat3& newRotation) const
{
    MPRViewState result = *this;
    result.rotation = newRotation;
    for (const DentalPlane plane : kDentalPlanes) {
        const Vec3 n = planning::dentalPlaneBasis(plane, newRotation, newRotation).n;
        const Vec3 c = entry(paneCenters, plane).value_or(crosshair);
        // Shifts the centre only along the new normal, onto the plane through the crosshair; its
        // in-plane position is kept.
        result.paneCenters[plane] = c - n * n.dot(c - crosshair);
    }
    return result;
}

} // namespace quor::workspace
