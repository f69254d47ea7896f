// SPDX-License-Identifier: LicenseRef-Quor
// The 512^3 CBCT-like volume and the planes that the renderer benchmarks share.
#pragma once

#include "core/Parallel.h" // before any Qt header: oneTBB uses the name "emit"
#include "core/Vec3.h"
#include "volume/Volume.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace quor::bench {

inline constexpr int kSide = 512;
inline constexpr double kSpacingMM = 0.3;
inline constexpr int kImageSide = 512;
inline constexpr double kSlabMM = 20.0;

/// A head-like phantom: air, a soft-tissue ellipsoid, a bone shell and a few
/// metal-dense spots, with a deterministic texture. Stored values, HU = value - 1000.
inline const volume::Volume& phantom()
{
    static const volume::Volume volume = [] {
        volume::Volume v;
        v.cols = v.rows = v.slices = kSide;
        v.voxelSpacing = {kSpacingMM, kSpacingMM, kSpacingMM};
        v.rescaleSlope = 1.0;
        v.rescaleIntercept = -1000.0;
        v.sliceRescaleTransforms.assign(kSide, volume::RescaleTransform{1.0, -1000.0});
        std::vector<std::uint16_t> data(std::size_t{kSide} * kSide * kSide);
        core::parallelFor(0, kSide, [&](std::size_t z) {
            const double c = kSide / 2.0;
            for (int y = 0; y < kSide; ++y)
                for (int x = 0; x < kSide; ++x) {
                    const double dx = (x - c) / (0.42 * kSide);
                    const double dy = (y - c) / (0.46 * kSide);
                    const double dz = (static_cast<double>(z) - c) / (0.48 * kSide);
                    const double r = std::sqrt(dx * dx + dy * dy + dz * dz);
                    double hu = -1000.0;
                    if (r < 1.0)
                        hu = r > 0.9 ? 1200.0 : 40.0 + 30.0 * std::sin(x * 0.21) * std::cos(y * 0.17);
                    if ((x / 40 + y / 40 + static_cast<int>(z) / 40) % 7 == 0 && r < 0.6)
                        hu = 2500.0;
                    data[(z * kSide + static_cast<std::size_t>(y)) * kSide + static_cast<std::size_t>(x)] =
                        static_cast<std::uint16_t>(hu + 1000.0);
                }
        });
        v.data = volume::VoxelBuffer(std::move(data));
        return v;
    }();
    return volume;
}

/// The oblique plane through the centre that every MPR benchmark draws.
struct BenchPlane {
    core::Vec3 center;
    core::Vec3 u;
    core::Vec3 v;
    core::Vec3 n;
};

inline BenchPlane obliquePlane()
{
    const core::Vec3 n = core::Vec3{0.2, -0.3, 1.0}.normalized();
    const core::Vec3 u = core::Vec3{0.0, 1.0, 0.0}.cross(n).normalized();
    const double c = (kSide - 1) / 2.0 * kSpacingMM;
    return {{c, c, c}, u, n.cross(u), n};
}

} // namespace quor::bench
