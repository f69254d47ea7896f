// SPDX-License-Identifier: LicenseRef-Quor
// The 512^3 CBCT-like phantom and the view that the ray-marching benchmarks share.
#pragma once

#include "core/Parallel.h" // before any Qt header: oneTBB uses the name "emit"
#include "render/TransferFunction.h"
#include "volume/Volume.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace quor::bench {

inline constexpr int kRayMarchSide = 512;
inline constexpr double kRayMarchSpacingMM = 0.3;
inline constexpr int kFrameWidth = 800;
inline constexpr int kFrameHeight = 600;
inline constexpr double kStepMM = 0.5;

/// A head-like volume: air, a soft-tissue ellipsoid with texture, a bone shell, a
/// dental arch of dense teeth and one metal implant. Stored values, HU = value - 1000.
inline const volume::Volume& rayMarchPhantom()
{
    static const volume::Volume volume = [] {
        constexpr int n = kRayMarchSide;
        volume::Volume v;
        v.cols = v.rows = v.slices = n;
        v.voxelSpacing = {kRayMarchSpacingMM, kRayMarchSpacingMM, kRayMarchSpacingMM};
        v.rescaleIntercept = -1000.0;
        v.sliceRescaleTransforms.assign(n, volume::RescaleTransform{1.0, -1000.0});
        v.hasOrientation = true;
        std::vector<std::uint16_t> data(std::size_t{n} * n * n);
        core::parallelFor(0, n, [&](std::size_t zi) {
            const double z = static_cast<double>(zi);
            for (int y = 0; y < n; ++y)
                for (int x = 0; x < n; ++x) {
                    const double c = n / 2.0;
                    const double dx = (x - c) / (0.42 * n);
                    const double dy = (y - c) / (0.46 * n);
                    const double dz = (z - c) / (0.48 * n);
                    const double r = std::sqrt(dx * dx + dy * dy + dz * dz);
                    double hu = -1000.0;
                    if (r < 1.0)
                        hu = r > 0.92 ? 1100.0 : 40.0 + 30.0 * std::sin(x * 0.21) * std::cos(y * 0.17);
                    // A horseshoe of teeth in the lower third.
                    const double ax = (x - c) / (0.25 * n);
                    const double ay = (y - 0.35 * n) / (0.3 * n);
                    const double arch = std::abs(ay - ax * ax);
                    if (z > 0.3 * n && z < 0.42 * n && arch < 0.08 && ay > 0.0 && ay < 1.0)
                        hu = std::fmod(std::abs(ax) * 8.0, 1.0) < 0.8 ? 2200.0 : 300.0;
                    // One implant: a metal cylinder.
                    if (std::hypot(x - 0.62 * n, y - 0.5 * n) < 8 && z > 0.25 * n && z < 0.36 * n)
                        hu = 3500.0;
                    data[(zi * n + static_cast<std::size_t>(y)) * n + static_cast<std::size_t>(x)] =
                        static_cast<std::uint16_t>(hu + 1000.0);
                }
        });
        v.data = volume::VoxelBuffer(std::move(data));
        return v;
    }();
    return volume;
}

/// The render scale that the adaptive scaler gives our full 800 x 600 frame for a 16 ms
/// budget; the VTK benchmark renders the same number of pixels.
double adaptiveScale();

} // namespace quor::bench
