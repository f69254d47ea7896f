// SPDX-License-Identifier: LicenseRef-Quor
#include "scans/ScanKDTree.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quor::scans {

using core::Float3;

ScanKDTree::ScanKDTree(const std::vector<Float3>& points, std::int64_t maximumPoints)
{
    const auto n = static_cast<std::int64_t>(points.size());
    const std::int64_t step = maximumPoints > 0 ? n / maximumPoints : 1;
    std::vector<Float3> kept;
    if (step < 2) {
        kept = points;
    } else {
        kept.reserve(static_cast<std::size_t>(n / step + 1));
        for (std::int64_t i = 0; i < n; i += step)
            kept.push_back(points[static_cast<std::size_t>(i)]);
    }
    // A non-finite point is nearest to nothing, and its NaN key would break the median split.
    std::erase_if(kept, [](const Float3& p) { return !std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z); });
    // Beyond 2^31 points the 32-bit child indexes would not reach; thin further instead.
    constexpr std::size_t capacity = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
    if (kept.size() > capacity) {
        const std::size_t stride = kept.size() / capacity + 1;
        std::vector<Float3> thinner;
        for (std::size_t i = 0; i < kept.size(); i += stride)
            thinner.push_back(kept[i]);
        kept = std::move(thinner);
    }
    m_nodes.reserve(kept.size());
    if (!kept.empty())
        build(kept, 0, kept.size(), 0);
}

std::int32_t ScanKDTree::build(std::vector<Float3>& points, std::size_t begin, std::size_t end, int depth)
{
    if (begin >= end)
        return -1;
    const int axis = depth % 3;
    const std::size_t middle = begin + (end - begin) / 2;
    // Only which points go to each side matters; equal coordinates may fall either way.
    std::nth_element(points.begin() + static_cast<std::ptrdiff_t>(begin), points.begin() + static_cast<std::ptrdiff_t>(middle),
                     points.begin() + static_cast<std::ptrdiff_t>(end),
                     [axis](const Float3& a, const Float3& b) { return a[axis] < b[axis]; });
    const auto index = static_cast<std::int32_t>(m_nodes.size());
    m_nodes.push_back({points[middle], axis, -1, -1});
    const std::int32_t left = build(points, begin, middle, depth + 1);
    const std::int32_t right = build(points, middle + 1, end, depth + 1);
    m_nodes[static_cast<std::size_t>(index)].left = left;
    m_nodes[static_cast<std::size_t>(index)].right = right;
    return index;
}

void ScanKDTree::nearest(Float3 query, float& bestSquared, Float3& bestPoint) const
{
    if (!m_nodes.empty())
        search(0, query, bestSquared, bestPoint);
}

void ScanKDTree::search(std::int32_t index, Float3 query, float& bestSquared, Float3& bestPoint) const
{
    while (index >= 0) {
        const Node& node = m_nodes[static_cast<std::size_t>(index)];
        const float d2 = (node.point - query).lengthSquared();
        if (d2 < bestSquared) {
            bestSquared = d2;
            bestPoint = node.point;
        }
        const float diff = query[node.axis] - node.point[node.axis];
        const std::int32_t nearSide = diff < 0.0f ? node.left : node.right;
        const std::int32_t farSide = diff < 0.0f ? node.right : node.left;
        search(nearSide, query, bestSquared, bestPoint);
        if (!(diff * diff < bestSquared))
            return;
        // The far side last: continue there without a further call.
        index = farSide;
    }
}

} // namespace quor::scans
