// SPDX-License-Identifier: LicenseRef-Quor
#include "comparison/SuperimpositionTransform.h"

#include "volume/Volume.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quor::comparison {
namespace {

// Computes the matrices that place an overlay volume over a base volume. The angles become a
// rotation, which `matrix` inverts and joins with both volumes' orientations and centres, so a
// base point leads to the overlay point shown there. `overlayTextureTransform` then scales that
// result to texture coordinates. Failure travels up as an empty optional until the texture
// transform replaces it with the identity. The functions share no state.
constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;

// Rows of a column-stored matrix as a Mat4 block.
core::Mat4 affine(const volume::Mat3& linear, const core::Vec3& offset)
{
    // The bottom row stays 0 0 0 1 from the identity, as an affine matrix needs.
    core::Mat4 m = core::Mat4::identity();
    for (int r = 0; r < 3; ++r) {
        const core::Vec3 row = linear.row(static_cast<std::size_t>(r));
        m(r, 0) = row.x;
        m(r, 1) = row.y;
        m(r, 2) = row.z;
    }
    m(0, 3) = offset.x;
    m(1, 3) = offset.y;
    m(2, 3) = offset.z;
    return m;
}

volume::Mat3 product(const volume::Mat3& a, const volume::Mat3& b)
{
    // Column i of a product is `a` applied to column i of `b`, so the right factor acts first.
    return volume::Mat3::fromColumns(a * b.column(0), a * b.column(1), a * b.column(2));
}

} // namespace

volume::Mat3 rotationMatrixFromDegrees(const core::Vec3& rotationDeg)
{
    const double a = rotationDeg.x * kRadiansPerDegree;
    const double b = rotationDeg.y * kRadiansPerDegree;
    const double g = rotationDeg.z * kRadiansPerDegree;
    const double ca = std::cos(a), sa = std::sin(a);
    const double cb = std::cos(b), sb = std::sin(b);
    const double cg = std::cos(g), sg = std::sin(g);
    const auto rx = volume::Mat3::fromColumns({1, 0, 0}, {0, ca, sa}, {0, -sa, ca});
    const auto ry = volume::Mat3::fromColumns({cb, 0, -sb}, {0, 1, 0}, {sb, 0, cb});
    const auto rz = volume::Mat3::fromColumns({cg, sg, 0}, {-sg, cg, 0}, {0, 0, 1});
    // The x rotation is innermost and acts first. With (0, 0, 90) only `rz` turns, and the x axis
    // lands on the y axis.
    return product(rz, product(ry, rx));
}

std::optional<core::Vec3> rotationDegreesFromMatrix(const volume::Mat3& r)
{
    const core::Vec3 row0 = r.row(0), row1 = r.row(1), row2 = r.row(2);
    // Tested before the clamp, which would turn an infinite entry into 1 or -1 and so into a
    // finite angle.
    if (!row2.isFinite())
        return std::nullopt;
    // The last row of R is (-sin b, cos b * sin a, cos b * cos a). The clamp absorbs rounding that
    // pushes the sine just past 1, where asin gives NaN.
    const double beta = std::asin(std::clamp(-row2.x, -1.0, 1.0));
    double alpha = 0.0;
    double gamma = 0.0;
    // Up to about 89.19 degrees of beta the cosine is large enough for both atan2 calls, which
    // cancel it as a common positive factor.
    if (std::abs(row2.x) < 0.9999) {
        alpha = std::atan2(row2.y, row2.z);
        gamma = std::atan2(row1.x, row0.x);
    } else {
        // Near beta = 90 only alpha - gamma can be told (alpha + gamma near -90), so all of it
        // goes to alpha: (30, 90, 10) comes back as (20, 90, 0), the same rotation.
        alpha = std::atan2(-row1.z, row1.y);
    }
    const core::Vec3 degrees = core::Vec3{alpha, beta, gamma} / kRadiansPerDegree;
    if (!degrees.isFinite())
        return std::nullopt;
    return degrees;
}

core::Vec3 extent(const volume::Volume& v)
{
    return {v.cols * v.voxelSpacing.x, v.rows * v.voxelSpacing.y, v.slices * v.voxelSpacing.z};
}

core::Vec3 halfExtent(const volume::Volume& v) { return extent(v) / 2.0; }

volume::Mat3 orientation(const volume::Volume& v)
{
    return v.hasOrientation ? v.voxelToLPS : volume::Mat3::identity();
}

core::Vec3 centeredPatientPoint(const volume::Volume& v, const core::Vec3& pointMM)
{
    return orientation(v) * (pointMM - halfExtent(v));
}

volume::Mat3 linearPart(const core::Mat4& m)
{
    return volume::Mat3::fromColumns({m(0, 0), m(1, 0), m(2, 0)}, {m(0, 1), m(1, 1), m(2, 1)},
                                     {m(0, 2), m(1, 2), m(2, 2)});
}

std::optional<core::Mat4> SuperimpositionTransform::matrix(const volume::Volume& base,
                                                           const volume::Volume& overlay) const
{
    const auto overlayInverse = affine(orientation(overlay), {}).inverted();
    if (!overlayInverse)
        return std::nullopt;
    const volume::Mat3 toOverlay = linearPart(*overlayInverse);
    // R is a pure rotation, so its transpose is its inverse.
    const volume::Mat3 rInverse = rotationMatrixFromDegrees(rotationDeg).transposed();
    const volume::Mat3 linear = product(toOverlay, product(rInverse, orientation(base)));
    const core::Vec3 back = toOverlay * (rInverse * translationMM);
    // Multiplying out c_o + L * (p - c_b) - back leaves L * p plus this constant. With a zero
    // translation the base centre lands on the overlay centre.
    const core::Vec3 offset = halfExtent(overlay) - linear * halfExtent(base) - back;
    const core::Mat4 m = affine(linear, offset);
    for (const auto& row : m.m)
        for (double value : row)
            if (!std::isfinite(value))
                return std::nullopt;
    return m;
}

core::Float4x4 overlayTextureTransform(const SuperimpositionTransform& transform, const volume::Volume& base,
                                       const volume::Volume& overlay)
{
    const core::Vec3 e = extent(overlay);
    // Written as !(x > 0) so that a NaN extent is refused as well.
    if (overlay.cols < 1 || overlay.rows < 1 || overlay.slices < 1 || !(e.x > 0.0) || !(e.y > 0.0) || !(e.z > 0.0))
        return core::Float4x4::identity();
    core::Mat4 scale = core::Mat4::scaling({1.0 / e.x, 1.0 / e.y, 1.0 / e.z});
    // Half a texel in normalised units: with 4 columns voxel 0 falls at 0.125 and voxel 3 at
    // 0.875.
    scale(0, 3) = 0.5 / overlay.cols;
    scale(1, 3) = 0.5 / overlay.rows;
    scale(2, 3) = 0.5 / overlay.slices;
    const auto toOverlay = transform.matrix(base, overlay);
    if (!toOverlay)
        return core::Float4x4::identity();
    const core::Mat4 m = scale * *toOverlay;
    core::Float4x4 out;
    // Everything stays in doubles up to here; the narrowing to float comes last, column by column.
    for (int c = 0; c < 4; ++c)
        out.columns[static_cast<std::size_t>(c)] =
            core::Float4(static_cast<float>(m(0, c)), static_cast<float>(m(1, c)), static_cast<float>(m(2, c)),
                         static_cast<float>(m(3, c)));
    return out;
}

} // namespace quor::comparison
