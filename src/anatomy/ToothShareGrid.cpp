// SPDX-License-Identifier: LicenseRef-Quor
#include "anatomy/ToothShareGrid.h"

#include "anatomy/AnatomyTeethMap.h"

#include <algorithm>
#include <cmath>

namespace quor::anatomy {
namespace {

// Normalised Gaussian weights for offsets -radius...radius.
std::vector<float> gaussian(float sigmaCells)
{
    // The kernel ends at 2.5 standard deviations, rounded up to whole cells: a sigma of 0.75 cells
    // gives radius 2 and five weights. make() sizes its margins by the same 2.5, so the two must
    // change together.
    const int radius = std::max(1, static_cast<int>(std::ceil(2.5F * sigmaCells)));
    std::vector<float> weights(static_cast<std::size_t>(2 * radius + 1));
    float sum = 0.0F;
    for (int k = -radius; k <= radius; ++k) {
        const float w = std::exp(-0.5F * static_cast<float>(k * k) / (sigmaCells * sigmaCells));
        weights[static_cast<std::size_t>(k + radius)] = w;
        sum += w;
    }
    // Dividing by the sum makes up for the cut tails, so the inside of a large solid region stays
    // at 1.
    for (float& w : weights)
        w /= sum;
    return weights;
}

// Blurs `field` (size[0] x size[1] x size[2]) along one axis, cells beyond its ends reading 0.
void blurAxis(std::vector<float>& field, std::vector<float>& scratch, const std::array<int, 3>& size, std::size_t axis,
              const std::vector<float>& weights)
{
    const int radius = static_cast<int>(weights.size() / 2);
    const std::array<std::size_t, 3> stride{1, static_cast<std::size_t>(size[0]),
                                            static_cast<std::size_t>(size[0]) * static_cast<std::size_t>(size[1])};
    // Each sum needs its neighbours' values from before this pass, so the results go to a second
    // buffer, and the swap at the end hands them back in `field`.
    scratch.assign(field.size(), 0.0F);
    for (int z = 0; z < size[2]; ++z)
        for (int y = 0; y < size[1]; ++y)
            for (int x = 0; x < size[0]; ++x) {
                const std::array<int, 3> c{x, y, z};
                const std::size_t index = static_cast<std::size_t>(x) + stride[1] * static_cast<std::size_t>(y) +
                                          stride[2] * static_cast<std::size_t>(z);
                // The offsets stop at the ends of the axis and the weights are not rescaled, so
                // what lies beyond counts as 0: at c = 0 the sum starts with k = 0.
                const int lo = std::max(-radius, -c[axis]);
                const int hi = std::min(radius, size[axis] - 1 - c[axis]);
                float sum = 0.0F;
                for (int k = lo; k <= hi; ++k) {
                    const auto offset = static_cast<std::ptrdiff_t>(k) * static_cast<std::ptrdiff_t>(stride[axis]);
                    sum += weights[static_cast<std::size_t>(k + radius)] *
                           field[static_cast<std::size_t>(static_cast<std::ptrdiff_t>(index) + offset)];
                }
                scratch[index] = sum;
            }
    field.swap(scratch);
}

} // namespace

float ToothShareGrid::blurMM(const AnatomyTeethMap& map)
{
    return 0.75F * std::max({map.cellMM[0], map.cellMM[1], map.cellMM[2]});
}

// Finds the map cells under the tooth's padded box, marks the tooth in a field wider by the blur's
// reach, blurs that along each axis in turn and keeps the inner part as bytes.
std::optional<ToothShareGrid> ToothShareGrid::make(const AnatomyTeethMap& map, const AnatomyTooth& tooth)
{
    const std::array<int, 3> mapSize{map.width, map.height, map.depth};
    if (std::min({map.width, map.height, map.depth}) < 1 ||
        map.labels.size() != static_cast<std::size_t>(map.width) * static_cast<std::size_t>(map.height) *
                                 static_cast<std::size_t>(map.depth))
        return std::nullopt;
    const float sigmaMM = blurMM(map);
    const auto [boxMin, boxMax] = tooth.boxPadded();
    ToothShareGrid grid;
    std::array<int, 3> size{};
    std::array<int, 3> margin{};
    std::array<float, 3> sigmaCells{};
    for (std::size_t axis = 0; axis < 3; ++axis) {
        // The negated test turns away a NaN cell edge along with zero and negative ones, before
        // anything is divided by it.
        if (!(map.cellMM[axis] > 0.0F))
            return std::nullopt;
        const float lo = (boxMin[axis] - map.originMM[axis]) / map.cellMM[axis];
        const float hi = (boxMax[axis] - map.originMM[axis]) / map.cellMM[axis];
        // Rounded outwards to whole cells, then held to the map. With origin 0 and 0.5 mm cells, a
        // box from 1.2 to 2.9 mm gives 2.4 and 5.8, so cells 2 to 5 and a grid from 1.0 to 3.0 mm.
        const int first = std::clamp(static_cast<int>(std::floor(lo)), 0, mapSize[axis]);
        const int end = std::clamp(static_cast<int>(std::ceil(hi)), 0, mapSize[axis]);
        if (end <= first)
            return std::nullopt;
        grid.firstCell[axis] = first;
        size[axis] = end - first;
        grid.minMM[axis] = map.originMM[axis] + static_cast<float>(first) * map.cellMM[axis];
        grid.maxMM[axis] = map.originMM[axis] + static_cast<float>(end) * map.cellMM[axis];
        // One width in mm is a different number of cells on each axis: cells of 0.4, 0.4 and 0.8
        // mm give 0.6 mm, so 1.5, 1.5 and 0.75 cells and margins of 4, 4 and 2.
        sigmaCells[axis] = sigmaMM / map.cellMM[axis];
        // The blur reads the map's cells this far beyond the grid.
        margin[axis] = static_cast<int>(std::ceil(2.5F * sigmaCells[axis]));
    }
    grid.width = size[0];
    grid.height = size[1];
    grid.depth = size[2];

    // The tooth's cells over the grid and its margins (0 off the map), then blurred axis by axis.
    const std::array<int, 3> wide{size[0] + 2 * margin[0], size[1] + 2 * margin[1], size[2] + 2 * margin[2]};
    std::vector<float> field(static_cast<std::size_t>(wide[0]) * static_cast<std::size_t>(wide[1]) *
                             static_cast<std::size_t>(wide[2]));
    const auto pulp = static_cast<std::uint8_t>(tooth.label + AnatomyTeethMap::pulpOffset);
    std::size_t index = 0;
    for (int z = 0; z < wide[2]; ++z)
        for (int y = 0; y < wide[1]; ++y)
            for (int x = 0; x < wide[0]; ++x, ++index) {
                const std::array<int, 3> c{grid.firstCell[0] - margin[0] + x, grid.firstCell[1] - margin[1] + y,
                                           grid.firstCell[2] - margin[2] + z};
                // A skipped cell keeps the 0 the vector began with, and `index` still moves on
                // because the loop header steps it.
                if (c[0] < 0 || c[1] < 0 || c[2] < 0 || c[0] >= map.width || c[1] >= map.height || c[2] >= map.depth)
                    continue;
                const std::uint8_t label =
                    map.labels[static_cast<std::size_t>(c[0]) +
                               static_cast<std::size_t>(map.width) *
                                   (static_cast<std::size_t>(c[1]) +
                                    static_cast<std::size_t>(map.height) * static_cast<std::size_t>(c[2]))];
                field[index] = label == tooth.label || label == pulp ? 1.0F : 0.0F;
            }
    std::vector<float> scratch;
    // Sums near the outer edge of the wide field fall short, but only in the margins: the cells
    // kept below have the whole kernel inside the field in every pass.
    for (std::size_t axis = 0; axis < 3; ++axis)
        blurAxis(field, scratch, wide, axis, gaussian(sigmaCells[axis]));

    grid.values.reserve(static_cast<std::size_t>(size[0]) * static_cast<std::size_t>(size[1]) *
                        static_cast<std::size_t>(size[2]));
    for (int z = 0; z < size[2]; ++z)
        for (int y = 0; y < size[1]; ++y)
            for (int x = 0; x < size[0]; ++x) {
                const float share =
                    field[static_cast<std::size_t>(x + margin[0]) +
                          static_cast<std::size_t>(wide[0]) *
                              (static_cast<std::size_t>(y + margin[1]) +
                               static_cast<std::size_t>(wide[1]) * static_cast<std::size_t>(z + margin[2]))];
                // The clamp takes off rounding errors of the float sums. Across a flat face, at a
                // sigma of 0.75 cells, the last cell inside has a share of about 0.766 and is
                // stored as 195, the first outside about 0.234 and 60, so the half-level falls on
                // the face between them.
                grid.values.push_back(static_cast<std::uint8_t>(std::lround(std::clamp(share, 0.0F, 1.0F) * 255.0F)));
            }
    return grid;
}

// The coordinates count from `firstCell`, not from the map's origin, and must lie within width,
// height and depth, as the index is used unchecked.
std::uint8_t ToothShareGrid::at(int x, int y, int z) const
{
    return values[static_cast<std::size_t>(x) +
                  static_cast<std::size_t>(width) *
                      (static_cast<std::size_t>(y) + static_cast<std::size_t>(height) * static_cast<std::size_t>(z))];
}

} // namespace quor::anatomy
