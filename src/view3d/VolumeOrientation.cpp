// SPDX-License-Identifier: LicenseRef-Quor
#include "view3d/VolumeOrientation.h"

#include <cmath>

namespace quor::view3d {

// Inverts the volume-to-patient matrix and carries directions both ways with it. The conversions
// go through the same inversion test, so a singular matrix makes both directions fall back to the
// unchanged axes together. Nothing is cached: the inverse is worked out again on each call.
std::optional<Float3x3> VolumeOrientation::inverse(const Float3x3& m)
{
    const Float3 a = m.columns[0];
    const Float3 b = m.columns[1];
    const Float3 c = m.columns[2];
    const double det = static_cast<double>(a.dot(b.cross(c)));
    // The finite test is needed on its own, since a NaN would pass the size comparison.
    if (!std::isfinite(det) || std::abs(det) < 1e-6)
        return std::nullopt;
    // Rows of the inverse are the cross products of the columns over the determinant.
    const float k = static_cast<float>(1.0 / det);
    const Float3 r0 = b.cross(c) * k;
    const Float3 r1 = c.cross(a) * k;
    const Float3 r2 = a.cross(b) * k;
    Float3x3 inv;
    // The rows are written across the columns because the matrix is stored by column.
    inv.columns[0] = {r0.x, r1.x, r2.x};
    inv.columns[1] = {r0.y, r1.y, r2.y};
    inv.columns[2] = {r0.z, r1.z, r2.z};
    return inv;
}

bool VolumeOrientation::usable() const
{
    return hasOrientation && inverse(voxelToLPS).has_value();
}

Float3x3 VolumeOrientation::lpsToVoxel() const
{
    if (!hasOrientation)
        return Float3x3::identity();
    return inverse(voxelToLPS).value_or(Float3x3::identity());
}

Float3 VolumeOrientation::toVolume(Float3 lpsDirection) const
{
    // Normalising comes last, because a scaled matrix changes the length of the direction.
    return (lpsToVoxel() * lpsDirection).normalized();
}

Float3 VolumeOrientation::toPatient(Float3 volumeDirection) const
{
    return usable() ? voxelToLPS * volumeDirection : volumeDirection;
}

Float3 VolumeOrientation::upAxis() const
{
    return toVolume({0, 0, 1});
}

} // namespace quor::view3d
