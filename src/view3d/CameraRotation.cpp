// SPDX-License-Identifier: LicenseRef-Quor
#include "view3d/CameraRotation.h"

#include <cmath>

namespace quor::view3d::CameraRotation {

// Rodrigues' formula written out by column, the storage order of Float3x3. A quarter turn about z
// has c = 0, s = 1 and t = 1, so column 0 becomes (0, 1, 0): x turns towards y.
Float3x3 axisAngle(float angle, Float3 axis)
{
    const float length = axis.length();
    // The negated test also sends a NaN length to the identity.
    if (!(length > 1e-9f))
        return Float3x3::identity();
    const Float3 k = axis / length;
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const float t = 1.0f - c;
    Float3x3 r;
    r.columns[0] = {c + t * k.x * k.x, t * k.x * k.y + s * k.z, t * k.x * k.z - s * k.y};
    r.columns[1] = {t * k.x * k.y - s * k.z, c + t * k.y * k.y, t * k.y * k.z + s * k.x};
    r.columns[2] = {t * k.x * k.z + s * k.y, t * k.y * k.z - s * k.x, c + t * k.z * k.z};
    return r;
}

// Each result column is `a` applied to that column of `b`, so the product turns a vector by `b`
// first and by `a` second.
Float3x3 multiply(const Float3x3& a, const Float3x3& b)
{
    Float3x3 r;
    for (std::size_t i = 0; i < 3; ++i)
        r.columns[i] = a * b.columns[i];
    return r;
}

Float3x3 transposed(const Float3x3& m)
{
    Float3x3 r;
    r.columns[0] = {m.columns[0].x, m.columns[1].x, m.columns[2].x};
    r.columns[1] = {m.columns[0].y, m.columns[1].y, m.columns[2].y};
    r.columns[2] = {m.columns[0].z, m.columns[1].z, m.columns[2].z};
    return r;
}

float determinant(const Float3x3& m)
{
    return m.columns[0].dot(m.columns[1].cross(m.columns[2]));
}

Float3x3 orthonormalised(const Float3x3& m)
{
    // Forward keeps its direction, down loses its share along forward, and right is rebuilt from
    // both. The order decides which axis absorbs the error: forward is only rescaled.
    const Float3 forward = m.columns[2];
    const float fl = forward.length();
    if (!(fl > 1e-6f))
        return Float3x3::identity();
    const Float3 f = forward / fl;
    Float3 down = m.columns[1] - f * f.dot(m.columns[1]);
    // Down was parallel to forward or zero, so it is derived from the right column instead; this
    // is the one place where column 0 is read.
    if (!(down.length() > 1e-6f)) {
        down = m.columns[0].cross(f); // right x forward = down for a proper frame
        if (!(down.length() > 1e-6f))
            return Float3x3::identity();
    }
    down = down.normalized();
    Float3x3 r;
    // Building right as this cross product makes the determinant +1, even for a mirrored input.
    r.columns[0] = down.cross(f); // right = down x forward
    r.columns[1] = down;
    r.columns[2] = f;
    return r;
}

Quaternion fromMatrix(const Float3x3& m)
{
    // Element (row, column).
    const auto at = [&](int row, int col) { return m.columns[static_cast<std::size_t>(col)][row]; };
    // For a unit quaternion the trace is 4w² - 1. Each branch divides by four times the component
    // it takes from the diagonal, chosen large enough to keep s well away from zero. A half turn
    // about x has the diagonal (1, -1, -1) and trace -1, so the second branch gives s = 4, x = 1
    // and w = 0.
    const float trace = at(0, 0) + at(1, 1) + at(2, 2);
    Quaternion q;
    if (trace > 0.0f) {
        const float s = std::sqrt(trace + 1.0f) * 2.0f;
        q.w = 0.25f * s;
        q.x = (at(2, 1) - at(1, 2)) / s;
        q.y = (at(0, 2) - at(2, 0)) / s;
        q.z = (at(1, 0) - at(0, 1)) / s;
    } else if (at(0, 0) > at(1, 1) && at(0, 0) > at(2, 2)) {
        const float s = std::sqrt(1.0f + at(0, 0) - at(1, 1) - at(2, 2)) * 2.0f;
        q.w = (at(2, 1) - at(1, 2)) / s;
        q.x = 0.25f * s;
        q.y = (at(0, 1) + at(1, 0)) / s;
        q.z = (at(0, 2) + at(2, 0)) / s;
    } else if (at(1, 1) > at(2, 2)) {
        const float s = std::sqrt(1.0f + at(1, 1) - at(0, 0) - at(2, 2)) * 2.0f;
        q.w = (at(0, 2) - at(2, 0)) / s;
        q.x = (at(0, 1) + at(1, 0)) / s;
        q.y = 0.25f * s;
        q.z = (at(1, 2) + at(2, 1)) / s;
    } else {
        const float s = std::sqrt(1.0f + at(2, 2) - at(0, 0) - at(1, 1)) * 2.0f;
        q.w = (at(1, 0) - at(0, 1)) / s;
        q.x = (at(0, 2) + at(2, 0)) / s;
        q.y = (at(1, 2) + at(2, 1)) / s;
        q.z = 0.25f * s;
    }
    const float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (!(n > 0.0f))
        return {};
    return {q.x / n, q.y / n, q.z / n, q.w / n};
}

// Expects a unit quaternion, since nothing is normalised here. q and -q give the same matrix
// because each term is a product of two components.
Float3x3 toMatrix(const Quaternion& q)
{
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    Float3x3 r;
    r.columns[0] = {1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w)};
    r.columns[1] = {2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w)};
    r.columns[2] = {2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y)};
    return r;
}

namespace {

float sinc(float x)
{
    return x == 0.0f ? 1.0f : std::sin(x) / x;
}

float norm(const Quaternion& q)
{
    return std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
}

} // namespace

Quaternion slerp(const Quaternion& q0, const Quaternion& q1In, float t)
{
    Quaternion q1 = q1In;
    if (q0.x * q1.x + q0.y * q1.y + q0.z * q1.z + q0.w * q1.w < 0.0f)
        q1 = {-q1.x, -q1.y, -q1.z, -q1.w};
    const Quaternion diff{q0.x - q1.x, q0.y - q1.y, q0.z - q1.z, q0.w - q1.w};
    const Quaternion sum{q0.x + q1.x, q0.y + q1.y, q0.z + q1.z, q0.w + q1.w};
    // Twice the atan2 of both norms is the angle between unit quaternions; it stays accurate for
    // nearly equal ones, where an arccosine loses digits.
    const float theta = 2.0f * std::atan2(norm(diff), norm(sum));
    // After the sign flip theta is at most a quarter turn for unit inputs, so base is at least
    // about 0.64 and can be divided by. At theta = 0 the weights become 1 - t and t.
    const float base = sinc(theta);
    const float a = (1.0f - t) * sinc((1.0f - t) * theta) / base;
    const float b = t * sinc(t * theta) / base;
    const Quaternion q{a * q0.x + b * q1.x, a * q0.y + b * q1.y, a * q0.z + b * q1.z, a * q0.w + b * q1.w};
    const float n = norm(q);
    if (!(n > 0.0f))
        return {};
    return {q.x / n, q.y / n, q.z / n, q.w / n};
}

// Both halves meet at 0.5 with slope 2, so the speed does not jump. t = 0.75 gives u = 0.5 and
// 0.875. t is not clamped.
float easeInOut(float t)
{
    if (t < 0.5f)
        return 2.0f * t * t;
    const float u = 2.0f - 2.0f * t;
    return 1.0f - u * u / 2.0f;
}

} // namespace quor::view3d::CameraRotation
