// SPDX-License-Identifier: LicenseRef-Quor
// The cephalometric projection of a volume: simulated X-ray, MIP or mean.
#include "volume/Volume.h"

#include "core/Parallel.h"
#include "volume/VolumeWorkCancellation.h"
#include "volume/VoxelSampler.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quor::volume {

namespace {

using core::Vec3;

// Simulates a parallel-beam radiograph by marching one ray per pixel through the volume.
// `cephProjection` first sets up three perpendicular unit directions in voxel axes (across the
// image, down it and along the rays), then derives the pixel size and sample count from the box's
// extent along them. Positions stay in mm and are divided by the voxel spacing only when the
// sampler is called. Rows run in parallel and share just the result buffer, in which each row
// writes its own stretch.
Vec3 unitAxis(int axis, double sign)
{
    Vec3 v;
    (axis == 0 ? v.x : axis == 1 ? v.y : v.z) = sign;
    return v;
}

// Rotation of v by angleDeg about the unit axis k (right-handed), as the unit
// quaternion with half angle angleDeg / 2 rotates it.
Vec3 rotate(const Vec3& v, const Vec3& k, double angleDeg)
{
    const double angle = angleDeg * std::numbers::pi / 180.0;
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    return v * c + k.cross(v) * s + k * (k.dot(v) * (1.0 - c));
}

// Length of the box's shadow on a unit axis. An axis at 45 degrees between two 100 mm sides gives
// about 141 mm, so a turned view still has room for the corners.
double projectedExtent(const Vec3& axis, const Vec3& extent)
{
    return std::abs(axis.x) * extent.x + std::abs(axis.y) * extent.y + std::abs(axis.z) * extent.z;
}

int roundedAtLeast(double value, int minimum)
{
    const double rounded = std::round(value);
    // The negated test also sends NaN to the minimum; the 1e9 cap below keeps the cast within int
    // range.
    if (!(rounded >= minimum))
        return minimum;
    return static_cast<int>(std::min(rounded, 1.0e9));
}

} // namespace

Volume::CephProjection Volume::cephProjection(CephAxis axis, CephMode mode, int maxPixels,
                                              const VolumeWorkCancellation* cancellation, double slabMM,
                                              double yawDeg, double rollDeg) const
{
    if (!isConsistent())
        return {};

    // Signed voxel-axis unit vectors along patient L, P and S.
    const auto patientAxis = [&](int patient) {
        const int voxelAxis = voxelAxisAlong(patient);
        const double component = Mat3::component(voxelToLPS.column(static_cast<std::size_t>(voxelAxis)),
                                                  static_cast<std::size_t>(patient));
        return unitAxis(voxelAxis, component < 0.0 ? -1.0 : 1.0);
    };
    const Vec3 eL = patientAxis(0);
    const Vec3 eP = patientAxis(1);
    const Vec3 eS = patientAxis(2);

    Vec3 h = axis == CephAxis::lateral ? eP : eL;
    Vec3 r = axis == CephAxis::lateral ? eL : eP;
    // Image rows count downwards, so the vertical direction points away from the patient's head.
    Vec3 v = -eS;
    // Yaw turns about `v`, which therefore stays put. Roll must follow, because its axis is the
    // already turned `h`; all three directions stay perpendicular.
    if (yawDeg != 0.0 && std::isfinite(yawDeg)) {
        h = rotate(h, v, yawDeg);
        r = rotate(r, v, yawDeg);
    }
    if (rollDeg != 0.0 && std::isfinite(rollDeg)) {
        const Vec3 turnedH = h.normalized();
        v = rotate(v, turnedH, rollDeg);
        r = rotate(r, turnedH, rollDeg);
    }
    h = h.normalized();
    v = v.normalized();
    r = r.normalized();

    const Vec3 spacing = voxelSpacing;
    const Vec3 extent{cols * spacing.x, rows * spacing.y, slices * spacing.z};
    const double extentH = projectedExtent(h, extent);
    const double extentV = projectedExtent(v, extent);
    const double depth = projectedExtent(r, extent);
    const double minSpacing = std::min({spacing.x, spacing.y, spacing.z});
    // Pixels are square and never finer than the smallest voxel side. A 160 x 100 mm view with 0.2
    // mm voxels and maxPixels 400 gets k = 0.4 mm and 400 x 250 pixels.
    const double k = std::max(minSpacing, std::max(extentH, extentV) / std::max(maxPixels, 64));
    if (!(k > 0.0) || !std::isfinite(k))
        return {};

    CephProjection result;
    result.width = roundedAtLeast(extentH / k, 2);
    result.height = roundedAtLeast(extentV / k, 2);
    result.pixelSizeMM = k;
    const double rayLength = slabMM > 0.0 && slabMM < depth ? slabMM : depth;
    const int samples = roundedAtLeast(rayLength / k, 1);
    result.values.assign(static_cast<std::size_t>(result.width) * static_cast<std::size_t>(result.height), 0);

    const Vec3 centre = extent / 2.0;
    const Vec3 stepH = h * k;
    const Vec3 stepV = v * k;
    const Vec3 stepR = r * k;
    // Half the distance between the first and last sample, which centres the ray on the volume's
    // middle. With a 20 mm slab and k = 0.4 there are 50 samples, from -9.8 to +9.8 mm.
    const Vec3 rayBack = samples < 2 ? Vec3{} : r * ((samples - 1) * k / 2.0);
    const double halfWidth = result.width / 2.0 - 0.5;
    const double halfHeight = result.height / 2.0 - 0.5;
    // Only the X-ray mode without a slab sums attenuation times step length; an X-ray slab sums
    // squared attenuation, which favours dense voxels.
    const bool integrate = mode == CephMode::xray && slabMM <= 0.0;
    const double slope = rescaleSlope;
    const double intercept = rescaleIntercept;

    detail::withSampler(*this, data.data(), [&](const auto& sampler) {
        core::parallelFor(0, static_cast<std::size_t>(result.height), [&](std::size_t row) {
            // A cancelled row keeps its zeros and the partly filled image is still returned, so
            // the caller has to check the token itself.
            if (cancellation && cancellation->isCancelled())
                return;
            std::int32_t* out = result.values.data() + row * static_cast<std::size_t>(result.width);
            const Vec3 rowStart = centre + stepV * (static_cast<double>(row) - halfHeight) - rayBack;
            for (int column = 0; column < result.width; ++column) {
                const Vec3 start = rowStart + stepH * (column - halfWidth);
                double maxHU = -1000.0;
                double sumHU = 0.0;
                double accumulated = 0.0;
                for (int j = 0; j < samples; ++j) {
                    const Vec3 p = start + stepR * static_cast<double>(j);
                    const double hu =
                        intercept + slope * sampler.sample(p.x / spacing.x, p.y / spacing.y, p.z / spacing.z);
                    // Attenuation relative to water: -1000 HU gives 0, 0 HU gives 1 and 1000 HU
                    // gives 2. The last adds 2k to an integral, or 4 to a slab sum.
                    const double mu = (hu + 1000.0) / 1000.0;
                    maxHU = std::max(maxHU, hu);
                    sumHU += hu;
                    if (integrate) {
                        accumulated += k * std::clamp(mu, 0.0, 4.0);
                    } else {
                        const double positive = std::max(mu, 0.0);
                        accumulated += positive * positive;
                    }
                }
                const double value = mode == CephMode::xray ? accumulated
                                     : mode == CephMode::mip ? maxHU
                                                             : sumHU / samples;
                out[column] = detail::clampToInt32(value);
            }
        });
    });
    return result;
}

} // namespace quor::volume
