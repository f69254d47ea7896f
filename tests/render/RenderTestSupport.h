// SPDX-License-Identifier: LicenseRef-Quor
// Phantoms and helpers shared by the renderer tests.
#pragma once

#include "desktop/GpuContext.h"
#include "volume/Volume.h"

#include <gtest/gtest.h>

#include <QtGui/QImage>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <vector>

namespace quor::render::test {

/// The GPU context, or nullptr after recording a failure when QUOR_REQUIRE_GPU is set.
inline desktop::GpuContext* requireContext()
{
    desktop::GpuContext* context = desktop::GpuContext::shared();
    if (!context && std::getenv("QUOR_REQUIRE_GPU"))
        ADD_FAILURE() << "no OpenGL 4.5 context although QUOR_REQUIRE_GPU is set";
    return context;
}

/// A volume whose stored value at voxel (x, y, z) is `value(x, y, z)`, HU = value - 1000.
inline volume::Volume makeVolume(int cols, int rows, int slices, core::Vec3 spacing,
                                 const std::function<std::uint16_t(int, int, int)>& value)
{
    volume::Volume v;
    v.cols = cols;
    v.rows = rows;
    v.slices = slices;
    v.voxelSpacing = spacing;
    v.rescaleSlope = 1.0;
    v.rescaleIntercept = -1000.0;
    v.suggestedWindow = {400.0, 1500.0};
    v.sliceRescaleTransforms.assign(static_cast<std::size_t>(slices), volume::RescaleTransform{1.0, -1000.0});
    std::vector<std::uint16_t> data(static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows) *
                                    static_cast<std::size_t>(slices));
    std::size_t i = 0;
    for (int z = 0; z < slices; ++z)
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < cols; ++x)
                data[i++] = value(x, y, z);
    v.data = volume::VoxelBuffer(std::move(data));
    return v;
}

/// A smooth phantom: a gaussian blob of 1500 above a ramp along x, all values
/// below 2048 so that half floats hold them exactly. Smoothness keeps the GPU's
/// lower-precision filtering weights within a gray level of the CPU reference.
inline volume::Volume smoothPhantom(int side, core::Vec3 spacing)
{
    const double centre = (side - 1) / 2.0;
    const double sigma = side / 6.0;
    return makeVolume(side, side, side, spacing, [=](int x, int y, int z) {
        const double dx = x - centre;
        const double dy = y - centre * 0.8;
        const double dz = z - centre * 1.1;
        const double blob = 1500.0 * std::exp(-(dx * dx + dy * dy + dz * dz) / (2.0 * sigma * sigma));
        return static_cast<std::uint16_t>(std::lround(300.0 + 6.0 * x + blob));
    });
}

/// Largest and mean absolute difference of two 8-bit gray images over a region.
struct ImageDifference {
    int largest = 0;
    double mean = 0.0;
};

inline ImageDifference compareGray(const QImage& gpu, const std::vector<std::uint8_t>& cpu, int width, int x0,
                                   int y0, int x1, int y1)
{
    ImageDifference d;
    long sum = 0;
    long count = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const int a = qGray(gpu.pixel(x, y));
            const int b = cpu[static_cast<std::size_t>(y * width + x)];
            d.largest = std::max(d.largest, std::abs(a - b));
            sum += std::abs(a - b);
            ++count;
        }
    d.mean = count ? static_cast<double>(sum) / static_cast<double>(count) : 0.0;
    return d;
}

} // namespace quor::render::test
