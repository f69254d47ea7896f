// SPDX-License-Identifier: LicenseRef-Quor
// Double-precision 4x4 matrix for affine transforms in patient space.
#pragma once

#include "core/Vec3.h"

#include <array>
#include <optional>

namespace quor::core {

/// A 4x4 matrix in row-major order (`m[row][column]`), acting on column vectors:
/// `transformPoint(p)` computes M * (p, 1). Used for voxel-to-patient (LPS, mm)
/// transforms and rigid registrations.
struct Mat4 {
    std::array<std::array<double, 4>, 4> m{};

    static constexpr Mat4 identity()
    {
        Mat4 r;
        for (int i = 0; i < 4; ++i)
            r.m[static_cast<std::size_t>(i)][static_cast<std::size_t>(i)] = 1.0;
        return r;
    }
    static Mat4 translation(const Vec3& offset);
    static Mat4 scaling(const Vec3& factors);
    /// Rotation by `angleRad` (right-handed) around the unit `axis`.
    static Mat4 rotation(const Vec3& axis, double angleRad);
    /// The affine matrix whose columns are the three axes and the origin.
    static Mat4 fromColumns(const Vec3& xAxis, const Vec3& yAxis, const Vec3& zAxis, const Vec3& origin);

    constexpr double& operator()(int row, int column)
    {
        return m[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
    }
    constexpr double operator()(int row, int column) const
    {
        return m[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
    }

    Mat4 operator*(const Mat4& other) const;
    bool operator==(const Mat4&) const = default;

    Vec3 transformPoint(const Vec3& p) const;
    /// Applies only the linear part (no translation), as for directions.
    Vec3 transformDirection(const Vec3& d) const;
    Mat4 transposed() const;
    /// The inverse, or nothing when the matrix is singular or not finite.
    std::optional<Mat4> inverted() const;
    double determinant() const;
};

} // namespace quor::core
