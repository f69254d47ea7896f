// SPDX-License-Identifier: LicenseRef-Quor
// One tooth's share of the teeth map's cells, smoothed, for showing the tooth alone.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace quor::anatomy {

struct AnatomyTeethMap;
struct AnatomyTooth;

/// How much of one tooth (its own and pulp cells, not its rim) lies at each cell of the
/// teeth map around it, blurred over a fixed distance in millimetres: 255 deep inside, 0
/// far away. Its half-level is a smooth surface through the cells, where the cells
/// themselves (several voxels across on a fine volume) would show their steps.
/// Cell (x, y, z) at x + width (y + height z) is the map's cell `firstCell` + (x, y, z);
/// the grid spans `minMM`...`maxMM`, the map cells that hold the tooth's padded box, so
/// a value sampled linearly at fraction (p - min) / (max - min) interpolates between the
/// cells' centres. Plain value.
struct ToothShareGrid {
    int width = 0;
    int height = 0;
    int depth = 0;
    std::array<int, 3> firstCell{};
    std::array<float, 3> minMM{};
    std::array<float, 3> maxMM{};
    std::vector<std::uint8_t> values;

    /// The blur's standard deviation: three quarters of the map's largest cell edge, so
    /// a step of one cell becomes a slope a few cells long on every axis.
    static float blurMM(const AnatomyTeethMap& map);
    /// The grid of `tooth` over `map`; nothing when the tooth's box misses the map.
    static std::optional<ToothShareGrid> make(const AnatomyTeethMap& map, const AnatomyTooth& tooth);

    /// The value of cell (x, y, z) of the grid.
    std::uint8_t at(int x, int y, int z) const;
};

} // namespace quor::anatomy
