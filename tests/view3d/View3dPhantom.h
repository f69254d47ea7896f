// SPDX-License-Identifier: LicenseRef-Quor
// A small synthetic head for the 3-D view's tests, screens and benchmark: soft tissue, a
// skull cap, upper and lower jaws along an arch and fourteen teeth per jaw with pulp.
#pragma once

#include "anatomy/AnatomyTeethMap.h"
#include "volume/Volume.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace quor::view3d::test {

struct PhantomTooth {
    int fdi = 0;
    double x = 0, y = 0; ///< axial centre, mm
    double z0 = 0, z1 = 0;
};

/// The arch: y = 40 + 40 ((x - c) / 30)^2 for |x - c| <= 30, in a head of `side` mm.
inline double archY(double x, double side)
{
    const double u = (x - side / 2) / (30.0 * side / 128.0);
    return (40.0 + 40.0 * u * u) * side / 128.0;
}

inline std::vector<PhantomTooth> phantomTeeth(double side)
{
    std::vector<PhantomTooth> teeth;
    const double k = side / 128.0;
    for (int i = 0; i < 7; ++i) {
        const double dx = (3.5 + 7.5 * i) * 30.0 / 52.0 * k;
        for (const int sign : {-1, 1}) {
            const double x = side / 2 + sign * dx;
            // Patient left is +x (LPS): quadrants 2 (upper left), 3 (lower left).
            const int upper = sign > 0 ? 20 : 10;
            const int lower = sign > 0 ? 30 : 40;
            teeth.push_back({upper + i + 1, x, archY(x, side), 51 * k, 58 * k});
            teeth.push_back({lower + i + 1, x, archY(x, side), 42 * k, 50 * k});
        }
    }
    return teeth;
}

/// HU of the head at voxel centre (x, y, z) in mm.
inline double phantomHU(double x, double y, double z, double side)
{
    const double k = side / 128.0;
    const double c = side / 2;
    const auto ellipsoid = [&](double rx, double ry, double rz) {
        return std::pow((x - c) / (rx * k), 2) + std::pow((y - c) / (ry * k), 2) + std::pow((z - c) / (rz * k), 2);
    };
    for (const PhantomTooth& t : phantomTeeth(side)) {
        const double r = std::hypot(x - t.x, y - t.y);
        if (z >= t.z0 && z <= t.z1 && r <= 3.2 * k)
            return r <= 1.0 * k ? 400.0 : 2500.0;
    }
    const double arch = std::abs(y - archY(x, side));
    const bool onArch = std::abs(x - c) <= 32 * k && arch <= 6 * k;
    if (onArch && z >= 26 * k && z < 42 * k)
        return 800.0; // mandible
    if (onArch && z > 58 * k && z <= 64 * k)
        return 750.0; // maxilla
    if (z > 64 * k && ellipsoid(46, 50, 54) <= 1.0 && ellipsoid(41, 45, 49) > 1.0)
        return 850.0; // skull cap
    if (ellipsoid(52, 56, 60) <= 1.0)
        return 40.0;
    return -1000.0;
}

/// The head as a volume of `side`^3 voxels of 1 mm, identity orientation.
inline volume::Volume headPhantom(int side = 128)
{
    volume::Volume v;
    v.cols = v.rows = v.slices = side;
    v.rescaleIntercept = -1000.0;
    v.hasOrientation = true;
    v.suggestedWindow = {400.0, 2000.0};
    v.sliceRescaleTransforms.assign(static_cast<std::size_t>(side), volume::RescaleTransform{1.0, -1000.0});
    std::vector<std::uint16_t> voxels(static_cast<std::size_t>(side) * static_cast<std::size_t>(side) *
                                      static_cast<std::size_t>(side));
    std::size_t i = 0;
    for (int z = 0; z < side; ++z)
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                voxels[i++] = static_cast<std::uint16_t>(phantomHU(x + 0.5, y + 0.5, z + 0.5, side) + 1000.0);
    v.data = volume::VoxelBuffer(std::move(voxels));
    return v;
}

/// HU at a point in mm, as the GPU samples the volume (voxel centres at +0.5).
inline double sampleHU(const volume::Volume& v, double x, double y, double z)
{
    return v.huFromCommon(v.sampleTrilinear(x - 0.5, y - 0.5, z - 0.5));
}

/// The teeth map of the head: one label per tooth (3, 4, ...), pulp labels 32 above.
inline anatomy::AnatomyTeethMap phantomTeethMap(int side = 128)
{
    anatomy::AnatomyTeethMap map;
    map.width = map.height = map.depth = side;
    map.cellMM = {1, 1, 1};
    const auto teeth = phantomTeeth(side);
    map.labels.assign(static_cast<std::size_t>(side) * static_cast<std::size_t>(side) * static_cast<std::size_t>(side), 0);
    for (std::size_t n = 0; n < teeth.size(); ++n) {
        const PhantomTooth& t = teeth[n];
        anatomy::AnatomyTooth tooth;
        tooth.fdi = t.fdi;
        tooth.label = static_cast<std::uint8_t>(3 + n);
        tooth.boxMinMM = {static_cast<float>(t.x - 3.2), static_cast<float>(t.y - 3.2), static_cast<float>(t.z0)};
        tooth.boxMaxMM = {static_cast<float>(t.x + 3.2), static_cast<float>(t.y + 3.2), static_cast<float>(t.z1)};
        tooth.centerMM = {static_cast<float>(t.x), static_cast<float>(t.y), static_cast<float>((t.z0 + t.z1) / 2)};
        tooth.hasPulp = true;
        map.teeth.push_back(tooth);
        for (int z = static_cast<int>(t.z0); z <= static_cast<int>(t.z1) && z < side; ++z)
            for (int y = static_cast<int>(t.y - 4); y <= static_cast<int>(t.y + 4); ++y)
                for (int x = static_cast<int>(t.x - 4); x <= static_cast<int>(t.x + 4); ++x) {
                    if (x < 0 || y < 0 || x >= side || y >= side)
                        continue;
                    const double r = std::hypot(x + 0.5 - t.x, y + 0.5 - t.y);
                    if (r <= 3.4)
                        map.labels[(static_cast<std::size_t>(z) * static_cast<std::size_t>(side) +
                                    static_cast<std::size_t>(y)) * static_cast<std::size_t>(side) +
                                   static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(r <= 1.0 ? 35 + n : 3 + n);
                }
    }
    return map;
}

} // namespace quor::view3d::test
