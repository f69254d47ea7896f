// SPDX-License-Identifier: LicenseRef-Quor
// Double-precision 2-vector for points and directions in a plane.
#pragma once

#include <cmath>

namespace quor::core {

/// A point or direction in a plane, in millimetres unless a caller says
/// otherwise (for example the axial plane of a volume). Plain value.
struct Vec2 {
    double x = 0.0;
    double y = 0.0;

    constexpr Vec2 operator+(const Vec2& other) const { return {x + other.x, y + other.y}; }
    constexpr Vec2 operator-(const Vec2& other) const { return {x - other.x, y - other.y}; }
    constexpr Vec2 operator-() const { return {-x, -y}; }
    constexpr Vec2 operator*(double scale) const { return {x * scale, y * scale}; }
    constexpr Vec2 operator/(double divisor) const { return {x / divisor, y / divisor}; }
    constexpr Vec2& operator+=(const Vec2& other) { return *this = *this + other; }
    constexpr Vec2& operator-=(const Vec2& other) { return *this = *this - other; }
    constexpr bool operator==(const Vec2&) const = default;

    constexpr double dot(const Vec2& other) const { return x * other.x + y * other.y; }
    /// The z component of the 3-D cross product.
    constexpr double cross(const Vec2& other) const { return x * other.y - y * other.x; }
    double length() const { return std::sqrt(dot(*this)); }
    constexpr double lengthSquared() const { return dot(*this); }
};

constexpr Vec2 operator*(double scale, const Vec2& v) { return v * scale; }

inline double distance(const Vec2& a, const Vec2& b) { return (a - b).length(); }

} // namespace quor::core
