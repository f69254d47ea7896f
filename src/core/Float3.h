// SPDX-License-Identifier: LicenseRef-Quor
// Single-precision vectors in the layout the GPU blocks use.
#pragma once

#include <cmath>

namespace quor::core {

/// Two 32-bit floats, 8 bytes: positions on the screen or in the axial plane.
struct Float2 {
    float x = 0.0f;
    float y = 0.0f;

    constexpr Float2 operator+(Float2 o) const { return {x + o.x, y + o.y}; }
    constexpr Float2 operator-(Float2 o) const { return {x - o.x, y - o.y}; }
    constexpr Float2 operator*(float s) const { return {x * s, y * s}; }
    constexpr float dot(Float2 o) const { return x * o.x + y * o.y; }
    float length() const { return std::sqrt(dot(*this)); }
    constexpr bool operator==(const Float2&) const = default;
};

/// Three 32-bit floats (12 bytes, packed). Inside GPU blocks a 3-vector takes 16 bytes;
/// those blocks hold `Float4` or a `Float3` followed by explicit padding.
struct Float3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr Float3 operator+(Float3 o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Float3 operator-(Float3 o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Float3 operator-() const { return {-x, -y, -z}; }
    constexpr Float3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr Float3 operator/(float s) const { return {x / s, y / s, z / s}; }
    constexpr Float3& operator+=(Float3 o) { return *this = *this + o; }
    constexpr float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
    /// Compares numerically: 0 equals -0, NaN equals nothing.
    constexpr bool operator==(const Float3&) const = default;

    constexpr float dot(Float3 o) const { return x * o.x + y * o.y + z * o.z; }
    constexpr Float3 cross(Float3 o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
    float length() const { return std::sqrt(dot(*this)); }
    constexpr float lengthSquared() const { return dot(*this); }
    constexpr float maxComponent() const { return x > y ? (x > z ? x : z) : (y > z ? y : z); }
    /// The unit vector; a zero vector stays zero.
    Float3 normalized() const
    {
        const float len = length();
        return len > 0.0f ? *this / len : *this;
    }
};

constexpr Float3 operator*(float s, Float3 v) { return v * s; }

/// Four 32-bit floats, 16 bytes: a GPU 3-vector with its fourth lane, or an RGBA colour.
struct Float4 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;

    constexpr Float4() = default;
    constexpr Float4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    constexpr Float4(Float3 v, float w_) : x(v.x), y(v.y), z(v.z), w(w_) {}
    constexpr Float3 xyz() const { return {x, y, z}; }
    constexpr bool operator==(const Float4&) const = default;
};

static_assert(sizeof(Float2) == 8 && sizeof(Float3) == 12 && sizeof(Float4) == 16);

} // namespace quor::core
