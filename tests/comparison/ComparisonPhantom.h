// SPDX-License-Identifier: LicenseRef-Quor
// Volumes made in code for the superimposition tests: analytic phantoms seen through known transforms.
#pragma once

#include "comparison/SuperimpositionTransform.h"
#include "volume/Volume.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace quor::comparison::test {

/// How a phantom volume is stored.
struct PhantomGrid {
    int cols = 64;
    int rows = 64;
    int slices = 64;
    core::Vec3 spacing{1, 1, 1};
    volume::Mat3 voxelToLPS = volume::Mat3::identity();
    bool hasOrientation = false;
    double rescaleSlope = 1.0;
    double rescaleIntercept = -1024.0;
};

/// An empty volume of that grid (no voxels).
inline volume::Volume gridVolume(const PhantomGrid& grid)
{
    volume::Volume v;
    v.cols = grid.cols;
    v.rows = grid.rows;
    v.slices = grid.slices;
    v.voxelSpacing = grid.spacing;
    v.voxelToLPS = grid.voxelToLPS;
    v.hasOrientation = grid.hasOrientation;
    v.rescaleSlope = grid.rescaleSlope;
    v.rescaleIntercept = grid.rescaleIntercept;
    v.hasReliablePixelSpacing = true;
    v.hasReliableSliceGeometry = true;
    return v;
}

/// A volume whose HU at each voxel is `hu` of the voxel's centred patient point.
inline std::shared_ptr<volume::Volume> makePhantom(const PhantomGrid& grid,
                                                   const std::function<double(const core::Vec3&)>& hu)
{
    auto v = std::make_shared<volume::Volume>(gridVolume(grid));
    std::vector<std::uint16_t> voxels;
    voxels.reserve(static_cast<std::size_t>(grid.cols) * static_cast<std::size_t>(grid.rows) *
                   static_cast<std::size_t>(grid.slices));
    for (int z = 0; z < grid.slices; ++z)
        for (int y = 0; y < grid.rows; ++y)
            for (int x = 0; x < grid.cols; ++x) {
                const core::Vec3 p{x * grid.spacing.x, y * grid.spacing.y, z * grid.spacing.z};
                const double stored = (hu(centeredPatientPoint(*v, p)) - grid.rescaleIntercept) / grid.rescaleSlope;
                voxels.push_back(static_cast<std::uint16_t>(std::clamp(std::round(stored), 0.0, 65535.0)));
            }
    v->data = volume::VoxelBuffer(std::move(voxels));
    v->sliceRescaleTransforms.assign(static_cast<std::size_t>(grid.slices),
                                     volume::RescaleTransform{grid.rescaleSlope, grid.rescaleIntercept});
    return v;
}

/// The same anatomy seen as the overlay of `transform`: the overlay voxel with centred
/// patient point Q shows what the base shows at R * Q + t.
inline std::function<double(const core::Vec3&)> seenThrough(std::function<double(const core::Vec3&)> hu,
                                                            const SuperimpositionTransform& transform)
{
    const volume::Mat3 r = rotationMatrixFromDegrees(transform.rotationDeg);
    return [hu = std::move(hu), r, t = transform.translationMM](const core::Vec3& q) { return hu(r * q + t); };
}

/// Soft tissue (0 HU) with a dozen dense blobs of different sizes placed without symmetry.
inline double blobPhantom(const core::Vec3& p)
{
    struct Blob {
        core::Vec3 centre;
        double sigma;
        double hu;
    };
    static const Blob blobs[] = {
        {{-18, -10, 4}, 6, 1400},  {{14, -16, -9}, 4, 900},  {{2, 19, 12}, 8, 1100},  {{-22, 15, -14}, 5, 700},
        {{20, 12, 18}, 7, 1300},   {{-6, -24, -20}, 5, 1000}, {{8, 2, -3}, 3, 800},    {{-12, 6, 22}, 4, 600},
        {{25, -4, -18}, 6, 1200},  {{-28, -2, 10}, 3.5, 900}, {{4, -8, 26}, 5, 1000},  {{16, 24, -8}, 4, 750},
    };
    double value = 0.0;
    for (const Blob& b : blobs)
        value += b.hu * std::exp(-(p - b.centre).lengthSquared() / (2.0 * b.sigma * b.sigma));
    return value;
}

} // namespace quor::comparison::test
