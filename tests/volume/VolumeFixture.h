// SPDX-License-Identifier: LicenseRef-Quor
// Small volumes made in code for the volume tests.
#pragma once

#include "volume/Volume.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace quor::volume::test {

/// A consistent unsigned volume whose voxel (x, y, z) holds value(x, y, z),
/// spacing 1 mm, identity orientation, one identity-rescale transform per slice.
inline Volume makeVolume(int cols, int rows, int slices,
                         const std::function<std::uint16_t(int, int, int)>& value)
{
    Volume volume;
    volume.cols = cols;
    volume.rows = rows;
    volume.slices = slices;
    std::vector<std::uint16_t> voxels;
    voxels.reserve(static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows) * static_cast<std::size_t>(slices));
    for (int z = 0; z < slices; ++z)
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < cols; ++x)
                voxels.push_back(value(x, y, z));
    volume.data = VoxelBuffer(std::move(voxels));
    volume.sliceRescaleTransforms.assign(static_cast<std::size_t>(slices), RescaleTransform{1.0, 0.0});
    volume.hasOrientation = true;
    return volume;
}

inline Volume makeUniformVolume(int cols, int rows, int slices, std::uint16_t value)
{
    return makeVolume(cols, rows, slices, [value](int, int, int) { return value; });
}

} // namespace quor::volume::test
