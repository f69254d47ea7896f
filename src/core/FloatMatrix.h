// SPDX-License-Identifier: LicenseRef-Quor
// Single-precision column-major matrices in the layout the GPU blocks use.
#pragma once

#include "core/Float3.h"

#include <array>
#include <optional>

namespace quor::core {

/// A 3x3 float matrix stored as three columns (rotation of the 3-D view, LPS-to-voxel map).
struct Float3x3 {
    std::array<Float3, 3> columns{Float3{1, 0, 0}, Float3{0, 1, 0}, Float3{0, 0, 1}};

    static constexpr Float3x3 identity() { return {}; }
    constexpr Float3 operator*(Float3 v) const { return columns[0] * v.x + columns[1] * v.y + columns[2] * v.z; }
    constexpr bool operator==(const Float3x3&) const = default;
};

/// A 4x4 float matrix stored as four columns of four floats (64 bytes, as GPU blocks hold it).
/// Acts on column vectors: M * (p, 1).
struct Float4x4 {
    std::array<Float4, 4> columns{Float4{1, 0, 0, 0}, Float4{0, 1, 0, 0}, Float4{0, 0, 1, 0}, Float4{0, 0, 0, 1}};

    static constexpr Float4x4 identity() { return {}; }
    constexpr float at(int row, int column) const
    {
        const Float4& c = columns[static_cast<std::size_t>(column)];
        return row == 0 ? c.x : (row == 1 ? c.y : (row == 2 ? c.z : c.w));
    }
    constexpr Float4 operator*(Float4 v) const
    {
        Float4 r;
        r.x = at(0, 0) * v.x + at(0, 1) * v.y + at(0, 2) * v.z + at(0, 3) * v.w;
        r.y = at(1, 0) * v.x + at(1, 1) * v.y + at(1, 2) * v.z + at(1, 3) * v.w;
        r.z = at(2, 0) * v.x + at(2, 1) * v.y + at(2, 2) * v.z + at(2, 3) * v.w;
        r.w = at(3, 0) * v.x + at(3, 1) * v.y + at(3, 2) * v.z + at(3, 3) * v.w;
        return r;
    }
    constexpr bool operator==(const Float4x4&) const = default;

    /// The inverse (computed in double precision), or nothing when the matrix is singular.
    std::optional<Float4x4> inverted() const;
};

static_assert(sizeof(Float3x3) == 36 && sizeof(Float4x4) == 64);

} // namespace quor::core
