// SPDX-License-Identifier: LicenseRef-Quor
#include "core/Mat4.h"

#include <cmath>

namespace quor::core {

// Builds affine matrices and multiplies, applies, transposes and inverts them, with points as
// column vectors and the translation in the last column. The builders start from the identity, so
// their bottom row stays 0, 0, 0, 1. The determinant and the inverse both draw their cofactors
// from minor3.
Mat4 Mat4::translation(const Vec3& offset)
{
    Mat4 r = identity();
    r(0, 3) = offset.x;
    r(1, 3) = offset.y;
    r(2, 3) = offset.z;
    return r;
}

Mat4 Mat4::scaling(const Vec3& factors)
{
    Mat4 r = identity();
    r(0, 0) = factors.x;
    r(1, 1) = factors.y;
    r(2, 2) = factors.z;
    return r;
}

// Rodrigues' formula; normalising keeps the axis's length from scaling the result. A quarter turn
// about z has c = 0, s = 1 and t = 1, so r(0, 1) = -1 and r(1, 0) = 1, which takes x to y.
Mat4 Mat4::rotation(const Vec3& axis, double angleRad)
{
    const Vec3 a = axis.normalized();
    const double c = std::cos(angleRad);
    const double s = std::sin(angleRad);
    const double t = 1.0 - c;
    Mat4 r = identity();
    r(0, 0) = t * a.x * a.x + c;
    r(0, 1) = t * a.x * a.y - s * a.z;
    r(0, 2) = t * a.x * a.z + s * a.y;
    r(1, 0) = t * a.x * a.y + s * a.z;
    r(1, 1) = t * a.y * a.y + c;
    r(1, 2) = t * a.y * a.z - s * a.x;
    r(2, 0) = t * a.x * a.z - s * a.y;
    r(2, 1) = t * a.y * a.z + s * a.x;
    r(2, 2) = t * a.z * a.z + c;
    return r;
}

Mat4 Mat4::fromColumns(const Vec3& xAxis, const Vec3& yAxis, const Vec3& zAxis, const Vec3& origin)
{
    Mat4 r = identity();
    const Vec3 columns[4] = {xAxis, yAxis, zAxis, origin};
    for (int c = 0; c < 4; ++c) {
        r(0, c) = columns[c].x;
        r(1, c) = columns[c].y;
        r(2, c) = columns[c].z;
    }
    return r;
}

// The right-hand matrix acts first on a point: (A * B) applied to p is A applied to B's result.
Mat4 Mat4::operator*(const Mat4& other) const
{
    Mat4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k)
                sum += (*this)(i, k) * other(k, j);
            r(i, j) = sum;
        }
    return r;
}

// Takes the fourth coordinate as 1 and neither reads the bottom row nor divides by it, so the
// result holds for affine matrices only.
Vec3 Mat4::transformPoint(const Vec3& p) const
{
    const Mat4& a = *this;
    return {a(0, 0) * p.x + a(0, 1) * p.y + a(0, 2) * p.z + a(0, 3),
            a(1, 0) * p.x + a(1, 1) * p.y + a(1, 2) * p.z + a(1, 3),
            a(2, 0) * p.x + a(2, 1) * p.y + a(2, 2) * p.z + a(2, 3)};
}

Vec3 Mat4::transformDirection(const Vec3& d) const
{
    const Mat4& a = *this;
    return {a(0, 0) * d.x + a(0, 1) * d.y + a(0, 2) * d.z,
            a(1, 0) * d.x + a(1, 1) * d.y + a(1, 2) * d.z,
            a(2, 0) * d.x + a(2, 1) * d.y + a(2, 2) * d.z};
}

Mat4 Mat4::transposed() const
{
    Mat4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r(i, j) = (*this)(j, i);
    return r;
}

namespace {

// Determinant of the 3x3 minor that leaves out `skipRow` and `skipColumn`.
double minor3(const Mat4& a, int skipRow, int skipColumn)
{
    // Leaving out row 1 gives rows = {0, 2, 3}. Both skipped indices must lie in 0 to 3, or a
    // fourth entry would be written past the array.
    int rows[3];
    int columns[3];
    for (int i = 0, n = 0; i < 4; ++i)
        if (i != skipRow)
            rows[n++] = i;
    for (int j = 0, n = 0; j < 4; ++j)
        if (j != skipColumn)
            columns[n++] = j;
    auto e = [&](int r, int c) { return a(rows[r], columns[c]); };
    return e(0, 0) * (e(1, 1) * e(2, 2) - e(1, 2) * e(2, 1)) - e(0, 1) * (e(1, 0) * e(2, 2) - e(1, 2) * e(2, 0))
         + e(0, 2) * (e(1, 0) * e(2, 1) - e(1, 1) * e(2, 0));
}

} // namespace

double Mat4::determinant() const
{
    double det = 0.0;
    for (int j = 0; j < 4; ++j) {
        // Expansion along row 0, whose cofactor signs run +, -, +, -.
        const double sign = (j % 2 == 0) ? 1.0 : -1.0;
        det += sign * (*this)(0, j) * minor3(*this, 0, j);
    }
    return det;
}

std::optional<Mat4> Mat4::inverted() const
{
    const double det = determinant();
    // NaN passes any "less than" test as false, hence the separate finiteness test. The limit is
    // absolute: scaling all three axes by 1e-101 gives about 1e-303 and is refused.
    if (!std::isfinite(det) || std::abs(det) < 1e-300)
        return std::nullopt;
    Mat4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            // For scaling by (2, 4, 5) the determinant is 40 and the first minor 20, so r(0, 0) =
            // 20 / 40 = 0.5.
            const double sign = ((i + j) % 2 == 0) ? 1.0 : -1.0;
            r(j, i) = sign * minor3(*this, i, j) / det; // adjugate is the transposed cofactor matrix
        }
    return r;
}

} // namespace quor::core
