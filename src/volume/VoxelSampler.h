// SPDX-License-Identifier: LicenseRef-Quor
// Internal: the trilinear sampler shared by the volume's CPU operations.
#pragma once

#include "volume/Volume.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace quor::volume::detail {

/// Clamps to the signed 32-bit range and truncates toward zero; NaN gives 0.
inline std::int32_t clampToInt32(double value)
{
    if (std::isnan(value))
        return 0;
    if (value <= -2147483648.0)
        return std::numeric_limits<std::int32_t>::min();
    if (value >= 2147483647.0)
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(value);
}

/// Reads common values of one consistent volume. Specialised on signedness and
/// on the calibrated domain so the hot loops carry no per-sample branches on them.
template <bool Signed, bool Calibrated>
struct VoxelSampler {
    static constexpr bool kSigned = Signed;
    static constexpr bool kCalibrated = Calibrated;

    const std::uint16_t* voxels = nullptr;
    std::size_t cols = 0;
    std::size_t rows = 0;
    std::size_t slices = 0;
    std::size_t sliceSize = 0;
    double maxX = -1.0;
    double maxY = -1.0;
    double maxZ = -1.0;
    const RescaleTransform* transforms = nullptr;
    double baseIntercept = 0.0;

    static double stored(std::uint16_t element)
    {
        if constexpr (Signed)
            return static_cast<double>(static_cast<std::int16_t>(element));
        else
            return static_cast<double>(element);
    }

    /// Common value of element `index`, which lies in slice `z`.
    double common(std::size_t index, std::size_t z) const
    {
        const double s = stored(voxels[index]);
        if constexpr (Calibrated)
            return transforms[z].slope * s + transforms[z].intercept - baseIntercept;
        else
            return s;
    }

    bool inside(double x, double y, double z) const
    {
        return x >= 0.0 && x <= maxX && y >= 0.0 && y <= maxY && z >= 0.0 && z <= maxZ;
    }

    /// Trilinear interpolation of common values; the position must be inside.
    double interpolate(double x, double y, double z) const
    {
        const auto x0 = static_cast<std::size_t>(x);
        const auto y0 = static_cast<std::size_t>(y);
        const auto z0 = static_cast<std::size_t>(z);
        const std::size_t x1 = x0 + 1 < cols ? x0 + 1 : x0;
        const std::size_t y1 = y0 + 1 < rows ? y0 + 1 : y0;
        const std::size_t z1 = z0 + 1 < slices ? z0 + 1 : z0;
        const double fx = x - static_cast<double>(x0);
        const double fy = y - static_cast<double>(y0);
        const double fz = z - static_cast<double>(z0);

        const std::size_t base0 = z0 * sliceSize;
        const std::size_t base1 = z1 * sliceSize;
        const std::size_t r0 = y0 * cols;
        const std::size_t r1 = y1 * cols;
        const double c00 = lerp(common(base0 + r0 + x0, z0), common(base0 + r0 + x1, z0), fx);
        const double c10 = lerp(common(base0 + r1 + x0, z0), common(base0 + r1 + x1, z0), fx);
        const double c01 = lerp(common(base1 + r0 + x0, z1), common(base1 + r0 + x1, z1), fx);
        const double c11 = lerp(common(base1 + r1 + x0, z1), common(base1 + r1 + x1, z1), fx);
        const double c0 = lerp(c00, c10, fy);
        const double c1 = lerp(c01, c11, fy);
        return lerp(c0, c1, fz);
    }

    /// The sample of `Volume::sampleTrilinear`: 0 outside.
    std::int32_t sample(double x, double y, double z) const
    {
        if (!inside(x, y, z))
            return 0;
        return clampToInt32(interpolate(x, y, z));
    }

    static double lerp(double a, double b, double f) { return a + (b - a) * f; }
};

template <bool Signed, bool Calibrated>
VoxelSampler<Signed, Calibrated> makeSampler(const Volume& volume, const std::uint16_t* voxels)
{
    VoxelSampler<Signed, Calibrated> s;
    s.voxels = voxels;
    s.cols = static_cast<std::size_t>(volume.cols);
    s.rows = static_cast<std::size_t>(volume.rows);
    s.slices = static_cast<std::size_t>(volume.slices);
    s.sliceSize = s.cols * s.rows;
    s.maxX = volume.cols - 1.0;
    s.maxY = volume.rows - 1.0;
    s.maxZ = volume.slices - 1.0;
    s.transforms = volume.sliceRescaleTransforms.data();
    s.baseIntercept = volume.rescaleIntercept;
    return s;
}

/// Calls `body(sampler)` with the sampler specialised for `volume`. The caller
/// makes sure the volume is consistent and `voxels` holds its elements.
template <typename Body>
decltype(auto) withSampler(const Volume& volume, const std::uint16_t* voxels, Body&& body)
{
    if (volume.pixelIsSigned) {
        if (volume.usesCalibratedVoxelDomain)
            return body(makeSampler<true, true>(volume, voxels));
        return body(makeSampler<true, false>(volume, voxels));
    }
    if (volume.usesCalibratedVoxelDomain)
        return body(makeSampler<false, true>(volume, voxels));
    return body(makeSampler<false, false>(volume, voxels));
}

} // namespace quor::volume::detail
