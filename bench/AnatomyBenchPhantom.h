// SPDX-License-Identifier: LicenseRef-Quor
// The volumes of the anatomy benchmarks, made once per run.
#pragma once

#include "volume/Volume.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

namespace quor::bench {

/// The wall time of a benchmark's first run, the cold one (fresh output memory,
/// tables and worker buffers made for the first time).
class FirstRun {
public:
    void start()
    {
        if (!m_seconds)
            m_start = std::chrono::steady_clock::now();
    }
    void stop()
    {
        if (!m_seconds)
            m_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
    }
    double milliseconds() const { return m_seconds.value_or(0.0) * 1000.0; }

private:
    std::chrono::steady_clock::time_point m_start;
    std::optional<double> m_seconds;
};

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
