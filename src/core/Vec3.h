// SPDX-License-Identifier: LicenseRef-Quor
// Double-precision 3-vector for positions and directions in patient space.
#pragma once

#include <cmath>

namespace quor::core {

/// A point or direction in patient coordinates (LPS, millimetres), or any other
/// 3-D quantity. Plain value; all operations are exact IEEE double arithmetic.
struct Vec3 {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;

    constexpr Vec3 operator+(const Vec3& other) const { return {x + other.x, y + other.y, z + other.z}; }
    constexpr Vec3 operator-(const Vec3& other) const { return {x - other.x, y - other.y, z - other.z}; }
    constexpr Vec3 operator-() const { return {-x, -y, -z}; }
    constexpr Vec3 operator*(double scale) const { return {x * scale, y * scale, z * scale}; }
    constexpr Vec3 operator/(double divisor) const { return {x / divisor, y / divisor, z / divisor}; }
    constexpr Vec3& operator+=(const Vec3& other) { return *this = *this + other; }
    constexpr Vec3& operator-=(const Vec3& other) { return *this = *this - other; }
    constexpr Vec3& operator*=(double scale) { return *this = *this * scale; }
    constexpr bool operator==(const Vec3&) const = default;

    constexpr double dot(const Vec3& other) const { return x * other.x + y * other.y + z * other.z; }
    constexpr Vec3 cross(const Vec3& other) const
    {
        return {y * other.z - z * other.y, z * other.x - x * other.z, x * other.y - y * other.x};
    }
    double length() const { return std::sqrt(dot(*this)); }
    constexpr double lengthSquared() const { return dot(*this); }
    bool isFinite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }

    /// The unit vector in the same direction; a zero or non-finite vector stays as it is.
    Vec3 normalized() const
    {
        const double len = length();
        if (!(len > 0.0) || !std::isfinite(len))
            return *this;
        return *this / len;
    }
};

constexpr Vec3 operator*(double scale, const Vec3& v) { return v * scale; }

inline double distance(const Vec3& a, const Vec3& b) { return (a - b).length(); }

} // namespace quor::core
