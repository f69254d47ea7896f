// SPDX-License-Identifier: LicenseRef-Quor
// Volumes, label grids and planning objects made in code for the implant checks.
#pragma once

#include "anatomy/SegmentationResult.h"
#include "planning/DentalImplant.h"
#include "planning/NerveCanal.h"
#include "volume/Volume.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace quor::planning::test {

/// A volume whose density at voxel centre (x, y, z) mm is `hu(point)`, stored as
/// unsigned values with intercept -1024.
inline std::shared_ptr<volume::Volume> makeDensityVolume(int cols, int rows, int slices, double spacing,
                                                         const std::function<double(const core::Vec3&)>& hu)
{
    auto volume = std::make_shared<volume::Volume>();
    volume->cols = cols;
    volume->rows = rows;
    volume->slices = slices;
    volume->voxelSpacing = {spacing, spacing, spacing};
    // The intercept is negative because the voxels are unsigned: stored 0 stands for -1024.
    volume->rescaleIntercept = -1024.0;
    std::vector<std::uint16_t> voxels;
    voxels.reserve(static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows) * static_cast<std::size_t>(slices));
    // x runs fastest, then y, then z, so voxel (x, y, z) lands at x + cols * (y + rows * z).
    for (int z = 0; z < slices; ++z)
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < cols; ++x) {
                // The intercept is undone before storing: 300 becomes 1324 and reads back as 1324
                // - 1024 = 300. Densities under -1024 are stored as 0, and the cast drops the
                // fraction.
                const double value = hu({x * spacing, y * spacing, z * spacing}) + 1024.0;
                voxels.push_back(static_cast<std::uint16_t>(std::clamp(value, 0.0, 65535.0)));
            }
    volume->data = volume::VoxelBuffer(std::move(voxels));
    volume->sliceRescaleTransforms.assign(static_cast<std::size_t>(slices), volume::RescaleTransform{1.0, 0.0});
    volume->hasOrientation = true;
    return volume;
}

/// A label grid of `slices` slices, the whole slice in the window, no flips.
inline std::shared_ptr<anatomy::SegmentationResult> makeSegmentation(int slices)
{
    auto result = std::make_shared<anatomy::SegmentationResult>();
    // 65536 is 256 x 256 cells per slice. Class 0 is background, so a test labels only the cells
    // it needs.
    result->classes.assign(65536 * static_cast<std::size_t>(slices), 0);
    result->field = anatomy::SegmentationField::defaultField(slices);
    // The bit sets span the same cells as the classes, so one index from cellIndex() serves them
    // all.
    result->pulp = anatomy::VoxelBits(result->classes.size());
    result->nose = anatomy::VoxelBits(result->classes.size());
    result->palate = anatomy::VoxelBits(result->classes.size());
    return result;
}

// Position in a grid of 256 x 256 slices: (10, 10, 4) gives 10 + 2560 + 262144 = 264714.
// Coordinates are not range-checked; x = 256 would name cell (0, y + 1, z).
inline std::size_t cellIndex(int x, int y, int z)
{
    return static_cast<std::size_t>(x) + 256 * static_cast<std::size_t>(y) + 65536 * static_cast<std::size_t>(z);
}

// The axis is stored as given, without normalising, which lets a test pass a zero axis. The id is
// random, so it differs between calls.
inline DentalImplant makeImplant(core::Vec3 centre, core::Vec3 axis = {0, 0, 1}, double diameter = 4.0,
                                 double length = 10.0)
{
    DentalImplant implant;
    implant.id = core::Uuid::random();
    implant.centerMM = centre;
    implant.axisDirection = axis;
    implant.diameter = diameter;
    implant.length = length;
    return implant;
}

inline NerveCanal makeCanal(std::vector<core::Vec3> points, double tubeRadius = 1.5, double margin = 2.0)
{
    NerveCanal canal;
    canal.id = core::Uuid::random();
    canal.pointsMM = std::move(points);
    canal.tubeRadiusMM = tubeRadius;
    canal.safetyMarginMM = margin;
    return canal;
}

} // namespace quor::planning::test
