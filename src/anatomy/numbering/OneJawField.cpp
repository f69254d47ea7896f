// SPDX-License-Identifier: LicenseRef-Quor
#include "anatomy/numbering/OneJawField.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace quor::anatomy::numbering {
namespace {

constexpr std::uint8_t kLowerBone = 1;
constexpr std::uint8_t kUpperBone = 2;

/// Calls `visit(neighbour)` for the 6 neighbours of `index` inside the grid.
template <typename Visit> void forNeighbours(std::size_t index, std::size_t depth, Visit visit)
{
    const std::size_t x = index % kNumberingSide;
    const std::size_t y = (index / kNumberingSide) % kNumberingSide;
    const std::size_t z = index / kPlane;
    if (x > 0)
        visit(index - 1);
    if (x + 1 < kNumberingSide)
        visit(index + 1);
    if (y > 0)
        visit(index - kNumberingSide);
    if (y + 1 < kNumberingSide)
        visit(index + kNumberingSide);
    if (z > 0)
        visit(index - kPlane);
    if (z + 1 < depth)
        visit(index + kPlane);
}

} // namespace

bool oneJawTeeth(std::vector<std::uint8_t>& jaws, std::span<const std::uint8_t> labels, int slices)
{
    std::size_t lower = 0, upper = 0;
    for (const std::uint8_t label : labels) {
        lower += label == kLowerBone ? 1U : 0U;
        upper += label == kUpperBone ? 1U : 0U;
    }
    const auto bone = static_cast<double>(lower + upper);
    if (bone == 0.0)
        return false;
    std::uint8_t boneLabel = 0, jaw = 0;
    if (static_cast<double>(upper) < kAbsentJawShare * bone) {
        boneLabel = kLowerBone;
        jaw = 1;
    } else if (static_cast<double>(lower) < kAbsentJawShare * bone) {
        boneLabel = kUpperBone;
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
        visited[start] = 1;
        bool rooted = false;
        while (!stack.empty()) {
            const std::uint32_t index = stack.back();
            stack.pop_back();
            mass.push_back(index);
            forNeighbours(index, depth, [&](std::size_t neighbour) {
                rooted = rooted || labels[neighbour] == boneLabel;
                if (visited[neighbour] == 0 && isTooth(labels[neighbour])) {
                    visited[neighbour] = 1;
                    stack.push_back(static_cast<std::uint32_t>(neighbour));
                }
            });
        }
        if (rooted)
            for (const std::uint32_t index : mass)
                jaws[index] = jaw;
    }
    return true;
}

} // namespace quor::anatomy::numbering
