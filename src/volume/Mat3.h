// SPDX-License-Identifier: LicenseRef-Quor
// A 3x3 matrix stored by columns, for voxel-axis to patient-axis directions.
#pragma once

#include "core/Vec3.h"

#include <array>
#include <cstddef>

namespace quor::volume {

/// A 3x3 matrix held as its three columns. For `Volume::voxelToLPS` the columns
/// are the unit LPS directions of voxel x, y and z, so `m * d` turns a direction
/// in voxel axes into patient LPS. Plain value.
struct Mat3 {
    std::array<core::Vec3, 3> columns{core::Vec3{1, 0, 0}, core::Vec3{0, 1, 0}, core::Vec3{0, 0, 1}};

    static constexpr Mat3 identity() { return {}; }
    static constexpr Mat3 fromColumns(const core::Vec3& c0, const core::Vec3& c1, const core::Vec3& c2)
    {
        return Mat3{{c0, c1, c2}};
    }

    constexpr const core::Vec3& column(std::size_t index) const { return columns[index]; }
    /// Row `index` (0 = L, 1 = P, 2 = S for `voxelToLPS`).
    constexpr core::Vec3 row(std::size_t index) const
    {
        return {component(columns[0], index), component(columns[1], index), component(columns[2], index)};
    }
    constexpr core::Vec3 operator*(const core::Vec3& v) const
    {
        return columns[0] * v.x + columns[1] * v.y + columns[2] * v.z;
    }
    /// The transpose; the inverse when the columns are orthonormal (LPS to voxel axes).
    constexpr Mat3 transposed() const { return fromColumns(row(0), row(1), row(2)); }
    constexpr bool operator==(const Mat3&) const = default;

    static constexpr double component(const core::Vec3& v, std::size_t index)
    {
        return index == 0 ? v.x : (index == 1 ? v.y : v.z);
    }
};

} // namespace quor::volume
