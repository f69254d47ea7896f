// SPDX-License-Identifier: LicenseRef-Quor
#include "anatomy/LowerJawBone.h"

#include "core/LargeVector.h"
#include "volume/Volume.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace quor::anatomy::ExplodeSplit {
namespace {

constexpr std::uint8_t kKnown = 1;   // the cell's bone test has run
constexpr std::uint8_t kBone = 2;    // its mean HU reaches the bone level
constexpr std::uint8_t kLower = 4;   // reached from the lower jaw's body first
constexpr std::uint8_t kUpper = 8;   // reached from the upper teeth first

/// The mask grid over the network grid: where each mask cell's network cell lies.
class MaskGrid {
public:
    MaskGrid(const volume::Volume& volume, const SegmentationResult& result)
        : m_width(result.field.maskWidth), m_height(result.field.maskHeight), m_slices(volume.slices),
          m_flipZ(result.turn.flipZ)
    {
        const SegmentationField& field = result.field;
        m_network.assign(static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height), -1);
        for (int i = 0; i < m_height; ++i)
            for (int j = 0; j < m_width; ++j) {
                int x = j - field.originX;
                int y = i - field.originY;
                x = result.turn.flipX ? 255 - x : x;
                y = result.turn.flipY ? 255 - y : y;
                if (x >= 0 && x <= 255 && y >= 0 && y <= 255)
                    m_network[column(j, i)] = x + 256 * y;
            }
    }

    int width() const { return m_width; }
    int height() const { return m_height; }
    int slices() const { return m_slices; }
    std::size_t plane() const { return static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height); }
    std::size_t cells() const { return plane() * static_cast<std::size_t>(m_slices); }
    std::size_t column(int j, int i) const
    {
        return static_cast<std::size_t>(j) + static_cast<std::size_t>(m_width) * static_cast<std::size_t>(i);
    }
    int turned(int stored) const { return m_flipZ ? m_slices - 1 - stored : stored; }
    /// Calls `visit` with each of the six neighbours of `cell` inside the grid.
    template <typename Visit>
    void neighbours(std::size_t cell, Visit&& visit) const
    {
        const auto w = static_cast<std::size_t>(m_width);
        const std::size_t x = cell % w;
        const std::size_t y = (cell % plane()) / w;
        const std::size_t z = cell / plane();
        if (x > 0)
            visit(cell - 1);
        if (x + 1 < w)
            visit(cell + 1);
        if (y > 0)
            visit(cell - w);
        if (y + 1 < static_cast<std::size_t>(m_height))
            visit(cell + w);
        if (z > 0)
            visit(cell - plane());
        if (z + 1 < static_cast<std::size_t>(m_slices))
            visit(cell + plane());
    }
    /// The cell over `cell` (towards the skull's top), or nothing on the top slice.
    std::optional<std::size_t> above(std::size_t cell) const
    {
        const int z = static_cast<int>(cell / plane());
        const int next = m_flipZ ? z - 1 : z + 1;
        if (next < 0 || next >= m_slices)
            return std::nullopt;
        return cell % plane() + plane() * static_cast<std::size_t>(next);
    }
    /// The distance in mm between two cells whose sides are `side` mm.
    double distanceMM(std::size_t a, std::size_t b, const std::array<double, 3>& side) const
    {
        const auto w = static_cast<std::size_t>(m_width);
        const auto axis = [](std::size_t p, std::size_t q, double mm) {
            return (static_cast<double>(p) - static_cast<double>(q)) * mm;
        };
        const double dx = axis(a % w, b % w, side[0]);
        const double dy = axis((a % plane()) / w, (b % plane()) / w, side[1]);
        const double dz = axis(a / plane(), b / plane(), side[2]);
        return std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    /// The network cell of a mask column on the network's slice 0, or -1 outside the window.
    std::int32_t networkColumn(std::size_t column) const { return m_network[column]; }
    /// The network cell of a mask cell, or -1 outside the window.
    std::int64_t network(std::size_t cell) const
    {
        const std::int32_t c = m_network[cell % plane()];
        if (c < 0)
            return -1;
        return c + 65536 * static_cast<std::int64_t>(turned(static_cast<int>(cell / plane())));
    }

private:
    int m_width;
    int m_height;
    int m_slices;
    bool m_flipZ;
    std::vector<std::int32_t> m_network;
};

/// The mean HU of the voxels under each mask cell, computed when first asked.
class CellDensity {
public:
    CellDensity(const volume::Volume& volume, const MaskGrid& grid) : m_volume(volume), m_grid(grid)
    {
        m_columns = spans(volume.cols, grid.width());
        m_rows = spans(volume.rows, grid.height());
    }

    double hu(std::size_t cell) const
    {
        const std::size_t plane = m_grid.plane();
        const auto z = static_cast<std::size_t>(cell / plane);
        const std::size_t c = cell % plane;
        const auto [x0, x1] = m_columns[c % static_cast<std::size_t>(m_grid.width())];
        const auto [y0, y1] = m_rows[c / static_cast<std::size_t>(m_grid.width())];
        double sum = 0.0;
        for (int y = y0; y < y1; ++y) {
            const std::size_t row = static_cast<std::size_t>(m_volume.cols) *
                                    (static_cast<std::size_t>(y) + static_cast<std::size_t>(m_volume.rows) * z);
            for (int x = x0; x < x1; ++x)
                sum += m_volume.commonValue(row + static_cast<std::size_t>(x));
        }
        return m_volume.huFromCommon(sum / static_cast<double>((x1 - x0) * (y1 - y0)));
    }

private:
    /// Voxels under each of `cells` cells across `voxels` voxels (at least one each).
    static std::vector<std::pair<int, int>> spans(int voxels, int cells)
    {
        std::vector<std::pair<int, int>> out(static_cast<std::size_t>(cells));
        for (int c = 0; c < cells; ++c) {
            const int first = std::min(voxels - 1, static_cast<int>(std::floor(double(c) * voxels / cells)));
            const int end = std::clamp(static_cast<int>(std::floor(double(c + 1) * voxels / cells)), first + 1, voxels);
            out[static_cast<std::size_t>(c)] = {first, end};
        }
        return out;
    }

    const volume::Volume& m_volume;
    const MaskGrid& m_grid;
    std::vector<std::pair<int, int>> m_columns;
    std::vector<std::pair<int, int>> m_rows;
};

/// Claims for the upper jaw the maxilla's cavities (`cavity`) and every cell of `claimable`
/// within `reachMM` of them: each cell measures from the cavity cell its path set out
/// from, which is its nearest one up to a cell's side.
template <typename Claimable>
void claimMaxillaWalls(const MaskGrid& grid, std::span<const std::size_t> cavity, const std::array<double, 3>& side,
                       double reachMM, std::vector<std::uint8_t>& state, Claimable&& claimable)
{
    struct Reach {
        std::size_t cell;
        std::size_t origin;
    };
    std::vector<Reach> reached;
    reached.reserve(cavity.size());
    for (const std::size_t cell : cavity)
        if (!(state[cell] & (kLower | kUpper))) {
            state[cell] |= kUpper;
            reached.push_back({cell, cell});
        }
    for (std::size_t head = 0; head < reached.size(); ++head) {
        const Reach from = reached[head];
        grid.neighbours(from.cell, [&](std::size_t next) {
            if (!(state[next] & (kLower | kUpper)) && claimable(next) &&
                grid.distanceMM(next, from.origin, side) <= reachMM) {
                state[next] |= kUpper;
                reached.push_back({next, from.origin});
            }
        });
    }
}

double median(std::vector<double> values)
{
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

} // namespace

std::size_t joinLowerJawBone(std::vector<std::uint8_t>& labels, const volume::Volume& volume,
                             const SegmentationResult& result, std::span<const std::uint8_t> groups,
                             std::span<const std::int32_t> cuts, const LowerJawBoneRules& rules)
{
    const MaskGrid grid(volume, result);
    const int n = grid.slices();
    if (n < 1 || labels.size() != grid.cells() || cuts.size() != grid.plane() ||
        groups.size() != 65536 * static_cast<std::size_t>(n) || volume.voxelCount() == 0 || !volume.isConsistent())
        return 0;
    const auto groupOf = [&](std::size_t cell) -> std::uint8_t {
        const std::int64_t c = grid.network(cell);
        return c < 0 ? 0 : groups[static_cast<std::size_t>(c)];
    };

    // The body: the network's lower-jaw bone, and the density that counts as bone.
    const CellDensity density(volume, grid);
    // The seeds in one pass: the lower jaw's body, the upper teeth and the maxilla's cavities
    // (the sinuses, the nose, the palate).
    std::vector<std::size_t> stack;
    std::vector<std::size_t> upperTeeth;
    std::vector<std::size_t> cavity;
    // Slice by slice, so that the network cell of a mask cell costs no division.
    for (int z = 0; z < n; ++z) {
        const std::int64_t slice = 65536 * static_cast<std::int64_t>(grid.turned(z));
        const std::size_t first = grid.plane() * static_cast<std::size_t>(z);
        for (std::size_t column = 0; column < grid.plane(); ++column) {
            const std::int32_t inWindow = grid.networkColumn(column);
            if (inWindow < 0)
                continue;
            const std::int64_t c = inWindow + slice;
            const std::size_t cell = first + column;
            const std::uint8_t group = groups[static_cast<std::size_t>(c)];
            const std::uint8_t label = result.classes[static_cast<std::size_t>(c)];
            if (group == 1)
                stack.push_back(cell);
            else if (group == 4)
                upperTeeth.push_back(cell);
            else if (label == 5 || label == 6 || result.nose.contains(c) || result.palate.contains(c))
                cavity.push_back(cell);
        }
    }
    if (stack.empty())
        return 0;
    std::vector<double> sampled;
    const std::size_t every = std::max<std::size_t>(1, stack.size() / 20000);
    for (std::size_t k = 0; k < stack.size(); k += every)
        sampled.push_back(density.hu(stack[k]));
    const double boneHU = std::clamp(rules.shareOfJawMedian * median(std::move(sampled)), rules.minimumHU, rules.maximumHU);

    std::vector<std::uint8_t> state;
    core::resizeLarge(state, grid.cells());
    const auto isBone = [&](std::size_t cell) {
        if (!(state[cell] & kKnown))
            state[cell] |= static_cast<std::uint8_t>(kKnown | (density.hu(cell) >= boneHU ? kBone : 0));
        return (state[cell] & kBone) != 0;
    };
    const int highest = static_cast<int>(std::floor(rules.highestAboveBiteMM / volume.voxelSpacing.z));
    const auto tooHigh = [&](std::size_t cell) {
        const int rise = grid.turned(static_cast<int>(cell / grid.plane())) - cuts[cell % grid.plane()];
        return rise > highest;
    };
    // Bone inside bone: a cell on a thin contact has a neighbour that is not bone.
    const auto isCore = [&](std::size_t cell) {
        if (!isBone(cell))
            return false;
        int boneNeighbours = 0;
        grid.neighbours(cell, [&](std::size_t next) { boneNeighbours += isBone(next) ? 1 : 0; });
        return boneNeighbours == 6;
    };
    // Both jaws grow at once, the lower from its body, the upper from its teeth, each
    // through its own network cells and through inner bone; a cell goes to the jaw that
    // reaches it first. The network calls the rami's upper parts upper-jaw bone as often
    // as not, so its upper label does not stop the lower jaw: the bone's path does.
    const auto enters = [&](std::size_t cell, std::uint8_t jaw) {
        const std::uint8_t group = groupOf(cell);
        if ((group == 1 && jaw == kLower) || (group == 2 && jaw == kUpper))
            return true;
        return (group == 0 || group == 2) && !tooHigh(cell) && isCore(cell);
    };
    std::vector<std::size_t> queue = std::move(stack);
    for (const std::size_t cell : queue)
        state[cell] |= kLower;
    for (const std::size_t cell : upperTeeth) {
        state[cell] |= kUpper;
        queue.push_back(cell);
    }
    // The walls of the sinuses, the nose and the palate are the maxilla's even where a bridge
    // of bone (the coronoid process on the zygoma, a closed bite) joins them to a ramus that
    // reaches them before the upper teeth do. They are claimed, not grown from: the maxilla
    // grown from its cavities would come round to the rami's tops before the lower jaw
    // climbs to them, and the joint space and the coronoid gap already part the rest.
    const std::array<double, 3> side{volume.voxelSpacing.x * volume.cols / grid.width(),
                                     volume.voxelSpacing.y * volume.rows / grid.height(), volume.voxelSpacing.z};
    claimMaxillaWalls(grid, cavity, side, rules.maxillaWallMM, state, [&](std::size_t cell) {
        const std::uint8_t group = groupOf(cell);
        return group == 0 || group == 2;
    });
    // An upper tooth is seated in the maxilla's bone above it: the bone its crown or its distal
    // side touches at the bite (the front of a ramus by the last molar) is not its socket, and
    // grown sideways from the tooth the maxilla took the ramus before the lower jaw climbed there.
    // So the upper jaw leaves a tooth only upwards, into the socket over the tooth's column.
    const auto grow = [&](std::size_t cell, std::uint8_t jaw) {
        if (!(state[cell] & (kLower | kUpper)) && enters(cell, jaw)) {
            state[cell] |= jaw;
            queue.push_back(cell);
        }
    };
    const std::size_t upperTeethEnd = queue.size();
    std::vector<std::size_t> moved;
    for (std::size_t head = 0; head < queue.size(); ++head) {
        const std::size_t cell = queue[head];
        const std::uint8_t jaw = state[cell] & (kLower | kUpper);
        if (jaw == kLower && labels[cell] == 2) {
            labels[cell] = 1;
            moved.push_back(cell);
        }
        if (head >= upperTeethEnd - upperTeeth.size() && head < upperTeethEnd) {
            if (const auto above = grid.above(cell))
                grow(*above, jaw);
            continue;
        }
        grid.neighbours(cell, [&](std::size_t next) { grow(next, jaw); });
    }
    // The rim that the bone test left out: partial-volume cells around the joined bone.
    std::vector<std::size_t> front = moved;
    for (int ring = 0; ring < rules.rimCells; ++ring) {
        std::vector<std::size_t> next;
        for (const std::size_t cell : front)
            grid.neighbours(cell, [&](std::size_t around) {
                const std::uint8_t group = groupOf(around);
                if (labels[around] == 2 && (group == 0 || group == 2) && !(state[around] & kUpper) && !tooHigh(around)) {
                    labels[around] = 1;
                    next.push_back(around);
                }
            });
        moved.insert(moved.end(), next.begin(), next.end());
        front = std::move(next);
    }
    return moved.size();
}

} // namespace quor::anatomy::ExplodeSplit
