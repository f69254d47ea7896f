// SPDX-License-Identifier: LicenseRef-Quor
// The volumes of the anatomy benchmarks, made once per run.
#pragma once

#include "volume/Volume.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace quor::bench {

/// A 512^3 label volume of 0.3 mm voxels: stored 1000 inside a few overlapping
/// balls (a skull-sized blob with holes), 0 elsewhere; HU = stored.
inline const volume::Volume& labelVolume512()
{
    static const volume::Volume volume = [] {
        constexpr int n = 512;
        std::vector<std::uint16_t> voxels(static_cast<std::size_t>(n) * n * n, 0);
        struct Ball {
            double x, y, z, r;
            std::uint16_t value;
        };
        const Ball balls[] = {{256, 256, 256, 200, 1000}, {180, 250, 300, 60, 0}, {330, 260, 220, 50, 0},
                              {256, 120, 150, 80, 1000},  {256, 380, 360, 40, 0}};
        for (int z = 0; z < n; ++z)
            for (int y = 0; y < n; ++y)
                for (int x = 0; x < n; ++x)
                    for (const Ball& b : balls)
                        if (std::hypot(x - b.x, y - b.y, z - b.z) <= b.r)
                            voxels[static_cast<std::size_t>(x) + n * (static_cast<std::size_t>(y) + n * static_cast<std::size_t>(z))] = b.value;
        volume::Volume v;
        v.cols = v.rows = v.slices = n;
        v.voxelSpacing = {0.3, 0.3, 0.3};
        v.data = volume::VoxelBuffer(std::move(voxels));
        v.sliceRescaleTransforms.assign(n, volume::RescaleTransform{1.0, 0.0});
        v.hasOrientation = true;
        return v;
    }();
    return volume;
}

} // namespace quor::bench
