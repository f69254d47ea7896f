// SPDX-License-Identifier: LicenseRef-Quor
// The 3-D view's head phantom as the anatomy engine sees it: its segmentation label grid
// (teeth by FDI number, the two jaw bones) and an explode mask made straight from it.
#pragma once

#include "anatomy/ExplodeSplit.h"
#include "anatomy/SegmentationResult.h"
#include "view3d/View3dPhantom.h" // tests/view3d

#include <algorithm>
#include <cmath>

namespace quor::anatomymode::test {

/// A label grid of `slices` slices in which the model found nothing (the default field).
inline anatomy::SegmentationResult emptySegmentation(int slices)
{
    const std::size_t count = 65536 * static_cast<std::size_t>(slices);
    anatomy::SegmentationResult result;
    result.classes.assign(count, 0);
    result.field = anatomy::SegmentationField::defaultField(slices);
    result.pulp = anatomy::VoxelBits(count);
    result.nose = anatomy::VoxelBits(count);
    result.palate = anatomy::VoxelBits(count);
    return result;
}

/// The label grid of the `side`-voxel head (1 mm voxels, the default field): every cell
/// takes the class of the phantom at its centre: the tooth's FDI number (roots included),
/// 1 for the mandible, 2 for the maxilla, 0 elsewhere.
inline anatomy::SegmentationResult phantomSegmentation(int side)
{
    anatomy::SegmentationResult result = emptySegmentation(side);
    const auto teeth = view3d::test::phantomTeeth(side);
    const double cell = side / 256.0;
    for (int z = 0; z < side; ++z)
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) {
                const double px = (x + 0.5) * cell;
                const double py = (y + 0.5) * cell;
                const double pz = z + 0.5;
                const double hu = view3d::test::phantomHU(px, py, pz, side);
                std::uint8_t label = 0;
                // Teeth with their roots: upper ones reach 6 mm into the maxilla, lower ones 8 mm
                // into the mandible, as a model labels them.
                for (const auto& t : teeth) {
                    const bool upper = t.fdi / 10 <= 2;
                    const double top = upper ? t.z1 + 6.0 * side / 128.0 : t.z1;
                    const double bottom = upper ? t.z0 : t.z0 - 8.0 * side / 128.0;
                    if (pz >= bottom && pz <= top && std::hypot(px - t.x, py - t.y) <= 3.2 * side / 128.0)
                        label = static_cast<std::uint8_t>(t.fdi);
                }
                if (label == 0 && hu == 800.0)
                    label = 1;
                else if (label == 0 && hu == 750.0)
                    label = 2;
                result.classes[static_cast<std::size_t>(x) + 256 * static_cast<std::size_t>(y) +
                               65536 * static_cast<std::size_t>(z)] = label;
            }
    return result;
}

/// An explode mask of the head made without the jaw split: lower jaw below the bite,
/// upper above, each tooth with its own label (3, 4, ...) over its cylinder.
inline anatomy::ToothSegMask phantomExplodeMask(int side)
{
    anatomy::ToothSegMask mask;
    mask.size = mask.height = mask.depth = side;
    const double k = side / 128.0;
    mask.labels.assign(static_cast<std::size_t>(side) * static_cast<std::size_t>(side) * static_cast<std::size_t>(side), 1);
    for (int z = 0; z < side; ++z)
        if (z + 0.5 > 50.5 * k)
            std::fill_n(mask.labels.begin() + static_cast<std::ptrdiff_t>(z) * side * side, side * side, 2);
    const auto teeth = view3d::test::phantomTeeth(side);
    for (std::size_t n = 0; n < teeth.size(); ++n) {
        const view3d::test::PhantomTooth& t = teeth[n];
        anatomy::ExplodeTooth tooth;
        tooth.fdi = t.fdi;
        tooth.label = static_cast<std::uint8_t>(3 + n);
        tooth.upper = t.fdi / 10 <= 2;
        tooth.centerMM = {static_cast<float>(t.x), static_cast<float>(t.y), static_cast<float>((t.z0 + t.z1) / 2)};
        tooth.boxMinMM = {static_cast<float>(t.x - 4 * k), static_cast<float>(t.y - 4 * k), static_cast<float>(t.z0 - 1)};
        tooth.boxMaxMM = {static_cast<float>(t.x + 4 * k), static_cast<float>(t.y + 4 * k), static_cast<float>(t.z1 + 1)};
        mask.teeth.push_back(tooth);
        for (int z = std::max(static_cast<int>(t.z0) - 1, 0); z <= std::min(static_cast<int>(t.z1) + 1, side - 1); ++z)
            for (int y = std::max(static_cast<int>(t.y - 4 * k), 0); y <= std::min(static_cast<int>(t.y + 4 * k), side - 1); ++y)
                for (int x = std::max(static_cast<int>(t.x - 4 * k), 0); x <= std::min(static_cast<int>(t.x + 4 * k), side - 1); ++x)
                    if (std::hypot(x + 0.5 - t.x, y + 0.5 - t.y) <= 3.6 * k)
                        mask.labels[static_cast<std::size_t>(x) +
                                    static_cast<std::size_t>(side) *
                                        (static_cast<std::size_t>(y) + static_cast<std::size_t>(side) * static_cast<std::size_t>(z))] =
                            tooth.label;
    }
    return mask;
}

} // namespace quor::anatomymode::test
