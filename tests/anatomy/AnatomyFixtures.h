// SPDX-License-Identifier: LicenseRef-Quor
// Volumes and label grids made in code for the anatomy tests.
#pragma once

#include "anatomy/SegmentationResult.h"
#include "volume/Volume.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace quor::anatomy::test {

/// A volume storing HU + 1024 unsigned (intercept -1024), voxel (x, y, z) =
/// hu(x, y, z), identity orientation, reliable spacing, one transform per slice.
inline volume::Volume makeHUVolume(int cols, int rows, int slices, core::Vec3 spacing,
                                   const std::function<double(int, int, int)>& hu)
{
    volume::Volume volume;
    volume.cols = cols;
    volume.rows = rows;
    volume.slices = slices;
    volume.voxelSpacing = spacing;
    volume.rescaleIntercept = -1024.0;
    std::vector<std::uint16_t> voxels;
    voxels.reserve(static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows) * static_cast<std::size_t>(slices));
    for (int z = 0; z < slices; ++z)
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < cols; ++x)
                voxels.push_back(static_cast<std::uint16_t>(std::lround(std::clamp(hu(x, y, z) + 1024.0, 0.0, 65535.0))));
    volume.data = volume::VoxelBuffer(std::move(voxels));
    volume.sliceRescaleTransforms.assign(static_cast<std::size_t>(slices), volume::RescaleTransform{1.0, -1024.0});
    volume.hasOrientation = true;
    volume.hasReliablePixelSpacing = true;
    volume.hasReliableSliceGeometry = true;
    return volume;
}

/// An empty segmentation (all 0) of `slices` slices with the default field.
inline SegmentationResult makeSegmentation(int slices)
{
    const std::size_t count = 65536 * static_cast<std::size_t>(slices);
    SegmentationResult result;
    result.classes.assign(count, 0);
    result.field = SegmentationField::defaultField(slices);
    result.pulp = VoxelBits(count);
    result.nose = VoxelBits(count);
    result.palate = VoxelBits(count);
    return result;
}

inline std::size_t gridIndex(int x, int y, int z)
{
    return static_cast<std::size_t>(x) + 256 * static_cast<std::size_t>(y) + 65536 * static_cast<std::size_t>(z);
}

/// The stand-in network of tests/data/anatomy: class round(83 x) of the middle
/// slice's value x, part round(5 y) of the next slice's value y.
inline std::filesystem::path standInModelPath()
{
    return std::filesystem::path(QUOR_TEST_DATA_DIR) / "anatomy" / "standin-seg.onnx";
}

/// The HU whose network input value makes the stand-in answer class `label`.
inline double huForClass(int label)
{
    return 3500.0 * label / 83.0 - 1000.0;
}

} // namespace quor::anatomy::test
