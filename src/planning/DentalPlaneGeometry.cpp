// SPDX-License-Identifier: LicenseRef-Quor
#include "planning/DentalPlaneGeometry.h"

#include <algorithm>
#include <cmath>

namespace quor::planning {

using core::Vec3;
using volume::Mat3;

std::string_view dentalPlaneName(DentalPlane plane)
{
    switch (plane) {
    case DentalPlane::axial:
        return "axial";
    case DentalPlane::sagittal:
        return "sagittal";
    case DentalPlane::coronal:
        return "coronal";
    }
    return "axial";
}

std::optional<DentalPlane> dentalPlaneFromName(std::string_view name)
{
    for (const DentalPlane plane : kDentalPlanes)
        if (dentalPlaneName(plane) == name)
            return plane;
    return std::nullopt;
}

namespace {

// The part of `candidate` orthogonal to the unit normal, or nothing when too short.
std::optional<Vec3> orthogonalised(const Vec3& candidate, const Vec3& normal)
{
    const Vec3 rest = candidate - normal * normal.dot(candidate);
    const double len = rest.length();
    if (!(len >= 1e-6))
        return std::nullopt;
    return rest / len;
}

} // namespace

DentalPlaneAxes dentalPlaneBasis(DentalPlane plane, const Mat3& m, const Mat3& q)
{
    Vec3 normal;
    Vec3 vCandidate;
    switch (plane) {
    case DentalPlane::axial:
        normal = m.column(2);
        vCandidate = q.column(1);
        break;
    case DentalPlane::sagittal:
        normal = -m.column(0);
        vCandidate = -q.column(2);
        break;
    case DentalPlane::coronal:
        normal = m.column(1);
        vCandidate = -q.column(2);
        break;
    }
    normal = normal.normalized();
    std::optional<Vec3> v = orthogonalised(vCandidate, normal);
    if (!v) {
        const Vec3 fallback = std::abs(normal.x) >= 0.9 ? Vec3{0, 1, 0} : Vec3{1, 0, 0};
        v = orthogonalised(fallback, normal);
    }
    const Vec3 vAxis = v.value_or(Vec3{0, 1, 0});
    const Vec3 u = vAxis.cross(normal).normalized();
    return {u, vAxis, normal};
}

Mat3 rotationMatrixAboutAxis(const Vec3& axis, double angle)
{
    const double len = axis.length();
    if (!(len > 1e-9))
        return Mat3::identity();
    const Vec3 k = axis / len;
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    const double t = 1.0 - c;
    // Columns of Rodrigues' matrix.
    return Mat3::fromColumns({t * k.x * k.x + c, t * k.x * k.y + s * k.z, t * k.x * k.z - s * k.y},
                             {t * k.x * k.y - s * k.z, t * k.y * k.y + c, t * k.y * k.z + s * k.x},
                             {t * k.x * k.z + s * k.y, t * k.y * k.z - s * k.x, t * k.z * k.z + c});
}

Mat3 multiply(const Mat3& a, const Mat3& b)
{
    return Mat3::fromColumns(a * b.column(0), a * b.column(1), a * b.column(2));
}

double determinant(const Mat3& m)
{
    return m.column(0).dot(m.column(1).cross(m.column(2)));
}

Vec3 clampToExtent(const Vec3& p, const Vec3& extent)
{
    return {std::clamp(p.x, 0.0, std::max(extent.x, 0.0)), std::clamp(p.y, 0.0, std::max(extent.y, 0.0)),
            std::clamp(p.z, 0.0, std::max(extent.z, 0.0))};
}

Vec3 clampToExtentInPlane(const Vec3& p, const Vec3& n, const Vec3& extent)
{
    const Vec3 c = clampToExtent(p, extent);
    return c + n * n.dot(p - c);
}

Mat3 straightOrientation(const Mat3& voxelToLPS, bool hasOrientation)
{
    return hasOrientation ? voxelToLPS.transposed() : Mat3::identity();
}

} // namespace quor::planning
