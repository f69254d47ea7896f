// SPDX-License-Identifier: LicenseRef-Quor
// Small synthetic volumes for the workspace actions.
#pragma once

#include "volume/Volume.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace quor::workspace::test {

/// A reliable, unoriented volume of cols x rows x slices voxels; each voxel's stored
/// value comes from `value(x, y, z)` (0 when none is given).
inline std::shared_ptr<const volume::Volume> testVolume(int cols, int rows, int slices, core::Vec3 spacing = {1, 1, 1},
                                                        const std::function<std::uint16_t(int, int, int)>& value = {})
{
    auto v = std::make_shared<volume::Volume>();
    v->cols = cols;
    v->rows = rows;
    v->slices = slices;
    v->voxelSpacing = spacing;
    std::vector<std::uint16_t> data(static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows) *
                                    static_cast<std::size_t>(slices));
    if (value)
        for (int z = 0; z < slices; ++z)
            for (int y = 0; y < rows; ++y)
                for (int x = 0; x < cols; ++x)
                    data[(static_cast<std::size_t>(z) * static_cast<std::size_t>(rows) + static_cast<std::size_t>(y)) *
                             static_cast<std::size_t>(cols) +
                         static_cast<std::size_t>(x)] = value(x, y, z);
    v->data = volume::VoxelBuffer(std::move(data));
    v->sliceRescaleTransforms.assign(static_cast<std::size_t>(slices), {});
    v->hasReliablePixelSpacing = true;
    v->hasReliableSliceGeometry = true;
    return v;
}

} // namespace quor::workspace::test
