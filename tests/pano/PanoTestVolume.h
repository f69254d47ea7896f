// SPDX-License-Identifier: LicenseRef-Quor
// Small synthetic volumes for the pano tests.
#pragma once

#include "volume/Volume.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace quor::pano::test {

/// A consistent unsigned volume whose voxel (x, y, z) holds value(x, y, z).
inline volume::Volume makeVolume(int cols, int rows, int slices, core::Vec3 spacing,
                                 const std::function<std::uint16_t(int, int, int)>& value)
{
    volume::Volume volume;
    volume.cols = cols;
    volume.rows = rows;
    volume.slices = slices;
    volume.voxelSpacing = spacing;
    volume.hasReliablePixelSpacing = true;
    volume.hasReliableSliceGeometry = true;
    std::vector<std::uint16_t> voxels;
    voxels.reserve(static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows) * static_cast<std::size_t>(slices));
    for (int z = 0; z < slices; ++z)
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < cols; ++x)
                voxels.push_back(value(x, y, z));
    volume.data = volume::VoxelBuffer(std::move(voxels));
    return volume;
}

} // namespace quor::pano::test
