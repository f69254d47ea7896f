// SPDX-License-Identifier: LicenseRef-Quor
#include "anatomy/numbering/OneJawField.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace quor::anatomy::numbering {
namespace {

// Measures, column by column, how often each jaw's bone reaches beyond the teeth, and goes on only
// if exactly one jaw passes the share. It then floods each face-connected mass of tooth cells and
// notes whether bone touches it. Only after a mass is complete is the jaw written to its cells,
// since the bone may be met at the last one.
constexpr std::uint8_t kLowerBone = 1;
constexpr std::uint8_t kUpperBone = 2;

/// The shares of the columns holding tooth cells whose upper jaw bone reaches at least
/// kJawBeyondMM above their highest tooth cell, and whose lower jaw bone reaches that
/// far below their lowest one.
std::array<double, 2> boneBeyondTheTeeth(std::span<const std::uint8_t> labels, int slices, double cellZ)
{
    const auto depth = static_cast<std::size_t>(slices);
    // At least one cell, however thick the slices: 0.5 mm cells give 6, while 8 mm cells would
    // round to 0.
    const auto beyond = static_cast<std::size_t>(std::max(1.0, std::round(kJawBeyondMM / cellZ)));
    std::size_t columns = 0, capped = 0, floored = 0;
    for (std::size_t column = 0; column < kPlane; ++column) {
        std::size_t lowestTooth = depth, highestTooth = 0, lowestBone = depth, highestBone = 0;
        bool anyTooth = false, anyUpperBone = false;
        for (std::size_t z = 0; z < depth; ++z) {
            const std::uint8_t label = labels[column + z * kPlane];
            if (isTooth(label)) {
                lowestTooth = std::min(lowestTooth, z);
                highestTooth = z;
                anyTooth = true;
            } else if (label == kUpperBone) {
                highestBone = z;
                anyUpperBone = true;
            } else if (label == kLowerBone) {
                lowestBone = std::min(lowestBone, z);
            }
        }
        if (!anyTooth)
            continue;
        ++columns;
        capped += anyUpperBone && highestBone >= highestTooth + beyond ? 1U : 0U;
        // Without lower bone lowestBone is still depth, so the test fails. Adding on the left
        // avoids an unsigned wrap near the floor: with beyond 6 and the lowest tooth at 20, bone
        // must lie at 14 or lower.
        floored += lowestBone + beyond <= lowestTooth ? 1U : 0U;
    }
    // No tooth columns: two zero shares make the caller return false.
    if (columns == 0)
        return {0.0, 0.0};
    return {static_cast<double>(capped) / static_cast<double>(columns),
            static_cast<double>(floored) / static_cast<double>(columns)};
}

} // namespace

bool oneJawTeeth(std::vector<std::uint8_t>& jaws, std::span<const std::uint8_t> labels, int slices, double cellZ)
{
    const auto [upperShare, lowerShare] = boneBeyondTheTeeth(labels, slices, cellZ);
    std::uint8_t jaw = 0;
    // Shares of 0.02 above and 0.35 below give jaw 1. Both passing or both failing decides
    // nothing, and jaws stays untouched.
    if (upperShare < kJawColumnShare && lowerShare >= kJawColumnShare) {
        jaw = 1;
    } else if (lowerShare < kJawColumnShare && upperShare >= kJawColumnShare) {
        jaw = 2;
    } else {
        return false;
    }
    const auto depth = static_cast<std::size_t>(slices);
    std::vector<std::uint8_t> visited(labels.size(), 0);
    std::vector<std::uint32_t> mass, stack;
    for (std::size_t start = 0; start < labels.size(); ++start) {
        if (!isTooth(labels[start]) || visited[start] != 0)
            continue;
        mass.clear();
        stack.assign(1, static_cast<std::uint32_t>(start));
        // Marked when pushed, not when popped, so a cell with several tooth neighbours enters the
        // stack and the mass once.
        visited[start] = 1;
        bool rooted = false;
        while (!stack.empty()) {
            const std::uint32_t index = stack.back();
            stack.pop_back();
            mass.push_back(index);
            forFaceNeighbours(index, depth, [&](std::size_t neighbour) {
                // All the field's jaw bone is the one jaw's, whichever jaw the network called it.
                rooted = rooted || labels[neighbour] == kLowerBone || labels[neighbour] == kUpperBone;
                if (visited[neighbour] == 0 && isTooth(labels[neighbour])) {
                    visited[neighbour] = 1;
                    stack.push_back(static_cast<std::uint32_t>(neighbour));
                }
            });
        }
        // jaws is indexed like labels and must cover the same cells.
        if (rooted)
            for (const std::uint32_t index : mass)
                jaws[index] = jaw;
    }
    return true;
}

} // namespace quor::anatomy::numbering
