// SPDX-License-Identifier: LicenseRef-Quor
#include "anatomy/AnatomyTeethMap.h"

#include "anatomy/AnatomyLog.h"
#include "anatomy/ToothComponents.h"
#include "core/LargeVector.h"
#include "volume/Volume.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>

namespace quor::anatomy {
namespace {

// Turns a segmentation into a label grid cropped around the teeth, with a list of those teeth, and
// answers point queries against it. `build` labels whole teeth on the full mask grid, then raises
// pulp cells by 32 and ring cells by 64, then crops. The pulp pass has to come first, because the
// rim pass touches any cell still labelled 3 to 34. Queries take the offsets off again through
// `toothLabelOf`, so a hit on pulp or rim leads to the same tooth record. `renumbered` changes
// tooth numbers but not labels, so grid and list keep matching by label.
AnatomyTooth::Box grown(const AnatomyTooth& tooth, float margin)
{
    AnatomyTooth::Box box{tooth.boxMinMM, tooth.boxMaxMM};
    for (std::size_t axis = 0; axis < 3; ++axis) {
        box.first[axis] -= margin;
        box.second[axis] += margin;
    }
    return box;
}

} // namespace

AnatomyTooth::Box AnatomyTooth::boxPadded() const
{
    return grown(*this, 1.5F);
}

AnatomyTooth::Box AnatomyTooth::boxWithMargin(bool wide) const
{
    return grown(*this, wide ? 8.0F : 3.0F);
}

std::optional<AnatomyTeethMap> AnatomyTeethMap::build(const SegmentationResult& result, const volume::Volume& volume)
{
    const int n = volume.slices;
    if (n <= 0 || !result.matches(n))
        return std::nullopt;
    const SegmentationField& field = result.field;
    if (field.maskWidth < 1 || field.maskHeight < 1)
        return std::nullopt;
    // Full size of the volume in mm. The mask grid spans the same size whatever its resolution:
    // 512 columns of 0.25 mm give 128 mm, so 256 mask cells are 0.5 mm wide each.
    const std::array<double, 3> extents{volume.voxelSpacing.x * volume.cols, volume.voxelSpacing.y * volume.rows,
                                        volume.voxelSpacing.z * n};
    const auto width = static_cast<std::size_t>(field.maskWidth);
    const auto height = static_cast<std::size_t>(field.maskHeight);
    std::vector<std::uint8_t> grid;
    core::resizeLarge(grid, width * height * static_cast<std::size_t>(n));
    const std::vector<ExplodeTooth> teeth =
        labelToothComponents(result.classes, n, result.turn, field, extents, grid);
    if (teeth.empty())
        return std::nullopt;

    // Pulp cells of a tooth take its pulp label.
    std::array<int, 35> pulpCounts{};
    for (std::size_t word = 0; word < result.pulp.words.size(); ++word) {
        // Clearing the lowest set bit each round runs the body once per set bit. Bit 5 of word 2
        // is index 133, which is x 133, y 0, z 0.
        for (std::uint64_t bits = result.pulp.words[word]; bits != 0; bits &= bits - 1) {
            const std::size_t index = word * 64 + static_cast<std::size_t>(std::countr_zero(bits));
            int x = static_cast<int>(index % 256);
            int y = static_cast<int>((index / 256) % 256);
            int z = static_cast<int>(index / 65536);
            // From the network's window to the mask grid: mirror inside the 256 cells first, then
            // shift by the origin. With a flip and origin 20, x 10 becomes 245 and then 265. The
            // result may lie off the mask, hence the bounds test below.
            x = field.originX + (result.turn.flipX ? 255 - x : x);
            y = field.originY + (result.turn.flipY ? 255 - y : y);
            z = result.turn.flipZ ? n - 1 - z : z;
            if (x < 0 || x >= field.maskWidth || y < 0 || y >= field.maskHeight || z < 0 || z >= n)
                continue;
            std::uint8_t& cell = grid[static_cast<std::size_t>(x) +
                                      width * (static_cast<std::size_t>(y) + height * static_cast<std::size_t>(z))];
            // Pulp counts only inside a labelled tooth; elsewhere the cell stays as it is. Label 7
            // becomes 39.
            if (cell >= 3 && cell <= 34) {
                ++pulpCounts[cell];
                cell = static_cast<std::uint8_t>(cell + pulpOffset);
            }
        }
    }

    // Rim cells, the ring the pieces grew by, take their tooth's rim label: a cell is the
    // tooth's own where the network gave it that tooth (pulp cells stay pulp).
    for (std::size_t index = 0; index < grid.size(); ++index) {
        std::uint8_t& cell = grid[index];
        if (cell < 3 || cell > 34)
            continue;
        // The way back from mask to network runs in reverse order: take off the origin, then
        // mirror. Depth needs no bounds test, since the index stays inside the grid of `n` slices.
        int x = static_cast<int>(index % width) - field.originX;
        int y = static_cast<int>((index / width) % height) - field.originY;
        int z = static_cast<int>(index / (width * height));
        x = result.turn.flipX ? 255 - x : x;
        y = result.turn.flipY ? 255 - y : y;
        z = result.turn.flipZ ? n - 1 - z : z;
        // Mask cells beyond the 256 window have no class to read; they count as 0, so a tooth cell
        // there becomes rim.
        const bool inWindow = x >= 0 && x <= 255 && y >= 0 && y <= 255;
        const int fdi = inWindow ? result.classes[static_cast<std::size_t>(x) + 256 * static_cast<std::size_t>(y) +
                                                  65536 * static_cast<std::size_t>(z)]
                                 : 0;
        // The range test keeps classes that are not tooth numbers away from `toothLabel`. A cell
        // labelled 7 whose class maps to another label becomes 71.
        const bool own = fdi >= 11 && fdi <= 48 && toothLabel(fdi) == cell;
        if (!own)
            cell = static_cast<std::uint8_t>(cell + rimOffset);
    }

    AnatomyTeethMap map;
    map.cellMM = {static_cast<float>(extents[0] / field.maskWidth), static_cast<float>(extents[1] / field.maskHeight),
                  static_cast<float>(extents[2] / n)};
    const std::array<int, 3> gridSize{field.maskWidth, field.maskHeight, n};
    std::array<int, 3> loCell{};
    std::array<int, 3> size{};
    for (std::size_t axis = 0; axis < 3; ++axis) {
        // Both bounds start at the opposite end so that the first tooth replaces them; the list is
        // known not to be empty here.
        double lo = extents[axis];
        double hi = 0.0;
        for (const ExplodeTooth& tooth : teeth) {
            lo = std::min(lo, static_cast<double>(tooth.boxMinMM[axis]));
            hi = std::max(hi, static_cast<double>(tooth.boxMaxMM[axis]));
        }
        lo = std::max(lo - 3.0, 0.0);
        hi = std::min(hi + 3.0, extents[axis]);
        // Floor and ceiling widen the crop outwards, so the margin is never cut short by rounding.
        // With 0.4 mm cells and teeth from 10 to 20 mm, the range 7 to 23 mm becomes cells 17 up
        // to, but not including, 58: 41 cells.
        loCell[axis] = static_cast<int>(std::floor(lo / map.cellMM[axis]));
        const int hiCell = static_cast<int>(std::ceil(hi / map.cellMM[axis]));
        size[axis] = std::min(gridSize[axis], hiCell) - loCell[axis];
        if (size[axis] <= 0)
            return std::nullopt;
    }
    map.width = size[0];
    map.height = size[1];
    map.depth = size[2];
    map.labels.reserve(static_cast<std::size_t>(size[0]) * static_cast<std::size_t>(size[1]) *
                       static_cast<std::size_t>(size[2]));
    // Copies row by row with x running fastest, then y, then z; `labelAt` computes its index from
    // this order.
    for (int z = loCell[2]; z < loCell[2] + size[2]; ++z)
        for (int y = loCell[1]; y < loCell[1] + size[1]; ++y) {
            const auto begin = grid.begin() + static_cast<std::ptrdiff_t>(
                                                  static_cast<std::size_t>(loCell[0]) +
                                                  width * (static_cast<std::size_t>(y) + height * static_cast<std::size_t>(z)));
            map.labels.insert(map.labels.end(), begin, begin + size[0]);
        }
    int withPulp = 0;
    for (const ExplodeTooth& tooth : teeth) {
        // At least 12 pulp cells are needed. A tooth with fewer is listed without pulp, though
        // those cells keep their pulp labels.
        const bool hasPulp = pulpCounts[tooth.label] > 11;
        withPulp += hasPulp ? 1 : 0;
        map.teeth.push_back({tooth.fdi, tooth.label, tooth.centerMM, tooth.boxMinMM, tooth.boxMaxMM, hasPulp});
    }
    anatomyLog("[Teeth3D] зубов " + std::to_string(map.teeth.size()) + ", с пульпой " + std::to_string(withPulp) +
               ", маска " + std::to_string(map.width) + "×" + std::to_string(map.height) + "×" +
               std::to_string(map.depth));
    // The origin is a whole number of cells, so the cropped cells stay aligned with the mask grid.
    for (std::size_t axis = 0; axis < 3; ++axis)
        map.originMM[axis] = static_cast<float>(loCell[axis]) * map.cellMM[axis];
    return map;
}

AnatomyTeethMap AnatomyTeethMap::renumbered(std::span<const UserToothNumber> userNumbers) const
{
    AnatomyTeethMap map = *this;
    if (userNumbers.empty())
        return map;
    for (AnatomyTooth& tooth : map.teeth) {
        // The limit is inclusive and ties keep the earlier entry: of distances 4.0, 2.5 and 2.5
        // the second wins. Each tooth chooses on its own, and one without a number in reach keeps
        // its own.
        double nearest = 4.0;
        std::optional<int> fdi;
        for (const UserToothNumber& number : userNumbers) {
            double sum = 0.0;
            for (std::size_t axis = 0; axis < 3; ++axis) {
                const double d = static_cast<double>(tooth.centerMM[axis]) - number.centroidMM[axis];
                sum += d * d;
            }
            const double distance = std::sqrt(sum);
            if (distance <= nearest && (!fdi || distance < nearest)) {
                nearest = distance;
                fdi = number.fdi;
            }
        }
        if (fdi)
            tooth.fdi = *fdi;
    }
    return map;
}

std::uint8_t AnatomyTeethMap::toothLabelOf(std::uint8_t label)
{
    // The three label ranges do not overlap, so the label alone tells the layer: 71 and 39 both
    // give 7, while 2 gives 0.
    if (label >= 3 + rimOffset && label <= 34 + rimOffset)
        return static_cast<std::uint8_t>(label - rimOffset);
    if (label >= 3 + pulpOffset && label <= 34 + pulpOffset)
        return static_cast<std::uint8_t>(label - pulpOffset);
    return label >= 3 && label <= 34 ? label : 0;
}

std::uint8_t AnatomyTeethMap::labelAt(const std::array<float, 3>& pointMM) const
{
    std::array<int, 3> cell{};
    const std::array<int, 3> size{width, height, depth};
    for (std::size_t axis = 0; axis < 3; ++axis) {
        const float q = (pointMM[axis] - originMM[axis]) / cellMM[axis];
        // Written as negations so that a NaN coordinate is refused too, before the cast to an
        // integer.
        if (!(q >= 0.0F) || !(q < static_cast<float>(size[axis])))
            return 0;
        cell[axis] = static_cast<int>(q);
        if (cell[axis] >= size[axis])
            return 0;
    }
    const std::size_t index = static_cast<std::size_t>(cell[0]) +
                              static_cast<std::size_t>(width) * (static_cast<std::size_t>(cell[1]) +
                                                                 static_cast<std::size_t>(height) * static_cast<std::size_t>(cell[2]));
    return index < labels.size() ? labels[index] : 0;
}

std::optional<AnatomyTooth> AnatomyTeethMap::toothNear(const std::array<float, 3>& pointMM,
                                                       std::array<float, 3> direction) const
{
    // Ten probes are tried in order: the point itself, three steps along the direction, then one
    // step each way on every axis. The first probe on a listed tooth wins, so the viewing
    // direction outranks the sides.
    const float length = std::sqrt(direction[0] * direction[0] + direction[1] * direction[1] + direction[2] * direction[2]);
    // A direction of nearly zero length cannot be normalised; +z stands in for it.
    direction = length > 1e-6F ? std::array{direction[0] / length, direction[1] / length, direction[2] / length}
                               : std::array{0.0F, 0.0F, 1.0F};
    // Half the smallest cell edge, so that a step does not jump over a cell. Cells of 0.4, 0.4 and
    // 0.3 mm give probes at 0, 0.15, 0.3 and 0.45 mm along the direction.
    const float h = 0.5F * std::min({cellMM[0], cellMM[1], cellMM[2]});
    std::vector<std::array<float, 3>> probes;
    for (int k = 0; k < 4; ++k)
        probes.push_back({pointMM[0] + static_cast<float>(k) * h * direction[0],
                          pointMM[1] + static_cast<float>(k) * h * direction[1],
                          pointMM[2] + static_cast<float>(k) * h * direction[2]});
    for (const float sign : {-1.0F, 1.0F})
        for (std::size_t axis = 0; axis < 3; ++axis) {
            std::array<float, 3> p = pointMM;
            p[axis] += sign * h;
            probes.push_back(p);
        }
    for (const auto& p : probes) {
        const std::uint8_t label = toothLabelOf(labelAt(p));
        if (label == 0)
            continue;
        const auto found = std::find_if(teeth.begin(), teeth.end(), [&](const AnatomyTooth& t) { return t.label == label; });
        if (found != teeth.end())
            return *found;
    }
    return std::nullopt;
}

std::array<float, 3> AnatomyTeethMap::maxCornerMM() const
{
    // The far corner is exclusive: `labelAt` returns 0 for a point on these faces.
    return {originMM[0] + static_cast<float>(width) * cellMM[0], originMM[1] + static_cast<float>(height) * cellMM[1],
            originMM[2] + static_cast<float>(depth) * cellMM[2]};
}

} // namespace quor::anatomy
