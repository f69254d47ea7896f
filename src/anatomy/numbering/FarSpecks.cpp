// SPDX-License-Identifier: LicenseRef-Quor
#include "anatomy/numbering/FarSpecks.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

namespace quor::anatomy::numbering {
namespace {

// Runs a one-dimensional squared-distance pass along x, then y, then z over the box around the
// tooth and pulp labels, which gives each cell its distance to the nearest cell flagged in
// `teeth`. Labelled cells beyond the reach are marked, gathered by flood fill into masses joined
// through faces, and relabelled in place from the labels counted at their border. The passes share
// one distance array, where kFar means no flagged cell has been reached yet, so marking has to
// wait for the third pass.
constexpr double kFar = std::numeric_limits<double>::max() / 4.0;

/// Squared distances along one line of `count` values `step` apart: each value becomes
/// the least of value[j] + ((i - j) step)^2 over j, the lower envelope of the parabolas
/// rooted at the values (values of kFar root none).
void distanceAlongLine(std::vector<double>& line, std::size_t count, double step, std::vector<std::size_t>& vertex,
                       std::vector<double>& bound)
{
    const auto at = [step](std::size_t i) { return static_cast<double>(i) * step; };
    // Where the parabolas rooted at q and v cross, in the units of step; q lies past v, so beyond
    // this point q's is the lower. With step 1 and both values 0, roots at 0 and 4 cross at (16 -
    // 0) / 8 = 2.
    const auto meet = [&](std::size_t q, std::size_t v) {
        return ((line[q] + at(q) * at(q)) - (line[v] + at(v) * at(v))) / (2.0 * (at(q) - at(v)));
    };
    vertex.assign(count, 0);
    bound.assign(count + 1, 0.0);
    std::size_t k = 0;
    bool any = false;
    for (std::size_t q = 0; q < count; ++q) {
        if (line[q] >= kFar)
            continue;
        if (!any) {
            any = true;
            vertex[0] = q;
            bound[0] = -kFar;
            bound[1] = kFar;
            continue;
        }
        double s = meet(q, vertex[k]);
        // A parabola whose reign would start at or after the new crossing is nowhere lowest, so it
        // is dropped and the crossing taken again with the one before. bound[0] is -kFar, which
        // keeps k from falling below 0.
        while (s <= bound[k]) {
            --k;
            s = meet(q, vertex[k]);
        }
        ++k;
        vertex[k] = q;
        bound[k] = s;
        bound[k + 1] = kFar;
    }
    // A line without a root keeps its kFar values; a later axis may still reach its cells.
    if (!any)
        return;
    // A second array, because the roots' own values in line are still read for later cells.
    std::vector<double> out(count, 0.0);
    k = 0;
    for (std::size_t q = 0; q < count; ++q) {
        // at(q) rises with q, so k never has to step back, and the last bound, kFar, ends the
        // walk.
        while (bound[k + 1] < at(q))
            ++k;
        const double d = at(q) - at(vertex[k]);
        out[q] = d * d + line[vertex[k]];
    }
    std::copy(out.begin(), out.end(), line.begin());
}

bool isToothOrPulp(std::uint8_t label)
{
    return isTooth(label) || isPulp(label);
}

} // namespace

void clearFarSpecks(std::span<std::uint8_t> labels, std::span<const std::uint8_t> teeth, int slices,
                    const std::array<double, 3>& cellMM)
{
    const auto depth = static_cast<std::size_t>(slices);
    // The box of all tooth and pulp labels: nothing outside it needs a distance.
    std::array<std::size_t, 3> lo{kNumberingSide, kNumberingSide, depth}, hi{0, 0, 0};
    bool anyTooth = false;
    for (std::size_t index = 0; index < labels.size(); ++index) {
        if (!isToothOrPulp(labels[index]))
            continue;
        const std::array<std::size_t, 3> c{index % kNumberingSide, (index / kNumberingSide) % kNumberingSide,
                                           index / kPlane};
        for (std::size_t a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], c[a]);
            hi[a] = std::max(hi[a], c[a] + 1);
        }
        anyTooth = anyTooth || teeth[index] != 0;
    }
    // This also keeps the box sizes below from wrapping: with no tooth or pulp label, lo still
    // lies above hi.
    if (!anyTooth)
        return;
    const std::array<std::size_t, 3> n{hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]};
    const auto boxIndex = [&](std::size_t x, std::size_t y, std::size_t z) { return x + n[0] * (y + n[1] * z); };
    const auto gridOf = [&](std::size_t x, std::size_t y, std::size_t z) {
        return (x + lo[0]) + kNumberingSide * ((y + lo[1]) + kNumberingSide * (z + lo[2]));
    };
    std::vector<double> distance(n[0] * n[1] * n[2], kFar);
    for (std::size_t z = 0; z < n[2]; ++z)
        for (std::size_t y = 0; y < n[1]; ++y)
            for (std::size_t x = 0; x < n[0]; ++x)
                if (teeth[gridOf(x, y, z)] != 0)
                    distance[boxIndex(x, y, z)] = 0.0;
    // Squared distances to the nearest tooth cell, axis by axis.
    std::vector<double> line, bound;
    std::vector<std::size_t> vertex;
    const std::array<std::size_t, 3> stride{1, n[0], n[0] * n[1]};
    for (std::size_t axis = 0; axis < 3; ++axis) {
        const std::size_t count = n[axis];
        line.resize(count);
        for (std::size_t start = 0; start < distance.size(); ++start) {
            // Lets through the first cell of each line along the axis. In a 4 x 3 x 2 box, the y
            // lines start at 0 to 3 and 12 to 15.
            if ((start / stride[axis]) % count != 0)
                continue;
            for (std::size_t i = 0; i < count; ++i)
                line[i] = distance[start + i * stride[axis]];
            // Each pass adds its axis's square to the earlier ones: 3 mm along x and 1 mm along z
            // give 9 + 1 = 10, beyond a reach of 3 mm (9).
            distanceAlongLine(line, count, cellMM[axis], vertex, bound);
            for (std::size_t i = 0; i < count; ++i)
                distance[start + i * stride[axis]] = line[i];
        }
    }
    // The far cells, mass by mass, take the label most common around them.
    const double reach2 = kSpeckReachMM * kSpeckReachMM;
    // 0 is not far, 1 far and waiting, 2 taken into a mass.
    std::vector<std::uint8_t> far(labels.size(), 0);
    for (std::size_t z = 0; z < n[2]; ++z)
        for (std::size_t y = 0; y < n[1]; ++y)
            for (std::size_t x = 0; x < n[0]; ++x) {
                const std::size_t index = gridOf(x, y, z);
                if (isToothOrPulp(labels[index]) && distance[boxIndex(x, y, z)] > reach2)
                    far[index] = 1;
            }
    std::vector<std::uint32_t> mass, stack;
    std::array<std::size_t, 256> around{};
    for (std::size_t start = 0; start < labels.size(); ++start) {
        if (far[start] != 1)
            continue;
        mass.clear();
        around.fill(0);
        stack.assign(1, static_cast<std::uint32_t>(start));
        // Marked when pushed, not when popped, so no cell enters the stack twice.
        far[start] = 2;
        while (!stack.empty()) {
            const std::size_t index = stack.back();
            stack.pop_back();
            mass.push_back(static_cast<std::uint32_t>(index));
            const std::size_t x = index % kNumberingSide, y = (index / kNumberingSide) % kNumberingSide,
                              z = index / kPlane;
            // At the grid's edge the neighbour's index may wrap or run past the end, so inside is
            // tested before it is used.
            const auto visit = [&](bool inside, std::size_t neighbour) {
                if (!inside)
                    return;
                if (far[neighbour] == 1) {
                    far[neighbour] = 2;
                    stack.push_back(static_cast<std::uint32_t>(neighbour));
                } else if (!isToothOrPulp(labels[neighbour])) {
                    // Counts faces, not cells: a bone cell touching two cells of the mass counts
                    // twice. The mass's own cells still carry tooth or pulp labels here, so they
                    // stay out of the count.
                    ++around[labels[neighbour]];
                }
            };
            visit(x > 0, index - 1);
            visit(x + 1 < kNumberingSide, index + 1);
            visit(y > 0, index - kNumberingSide);
            visit(y + 1 < kNumberingSide, index + kNumberingSide);
            visit(z > 0, index - kPlane);
            visit(z + 1 < depth, index + kPlane);
        }
        // On a tie the first maximum wins, which is the smallest label.
        const auto most = std::max_element(around.begin(), around.end());
        const auto label = *most > 0 ? static_cast<std::uint8_t>(most - around.begin()) : std::uint8_t{0};
        for (const std::uint32_t index : mass)
            labels[index] = label;
    }
}

} // namespace quor::anatomy::numbering
