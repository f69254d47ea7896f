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

void ScanKDTree::build(std::vector<Float3>& points, std::size_t begin, std::size_t end, int axis)
{
    const std::size_t middle = begin + (end - begin) / 2;
    // Only which points go to each side matters; equal coordinates may fall either way.
    std::nth_element(points.begin() + static_cast<std::ptrdiff_t>(begin), points.begin() + static_cast<std::ptrdiff_t>(middle),
                     points.begin() + static_cast<std::ptrdiff_t>(end),
                     [axis](const Float3& a, const Float3& b) { return a[axis] < b[axis]; });
    const std::size_t index = m_nodes.size();
    m_nodes.push_back({points[middle], noChildren});
    const int next = (axis + 1) % 3;
    if (middle > begin)
        build(points, begin, middle, next);
    if (middle + 1 < end) {
        m_nodes[index].right = static_cast<std::int32_t>(m_nodes.size());
        build(points, middle + 1, end, next);
    } else if (middle > begin) {
        m_nodes[index].right = leftOnly;
    }
}

void ScanKDTree::nearest(Float3 query, float& bestSquared, Float3& bestPoint) const
{
    if (m_nodes.empty())
        return;
    std::array<float, 3> offsets{0.0f, 0.0f, 0.0f};
    search(0, 0, query, bestSquared, bestPoint, offsets, 0.0f);
}

void ScanKDTree::search(std::int32_t index, int axis, Float3 query, float& bestSquared, Float3& bestPoint,
                        std::array<float, 3>& offsets, float cellSquared) const
{
    const Node& node = m_nodes[static_cast<std::size_t>(index)];
    const float d2 = (node.point - query).lengthSquared();
    if (d2 < bestSquared) {
        bestSquared = d2;
        bestPoint = node.point;
    }
    if (node.right == noChildren)
        return;
    const std::int32_t left = index + 1;
    const std::int32_t right = node.right; // leftOnly when there is none
    const float diff = query[axis] - node.point[axis];
    const std::int32_t nearSide = diff < 0.0f ? left : right;
    const std::int32_t farSide = diff < 0.0f ? right : left;
    const int next = axis == 2 ? 0 : axis + 1;
    if (nearSide >= 0)
        search(nearSide, next, query, bestSquared, bestPoint, offsets, cellSquared);
    if (farSide < 0)
        return;
    // The far side's cell lies at least this far: the squared distance to the split plane
    // on this axis with the offsets already crossed on the others. It is never below diff²,
    // so this prunes at least what the split plane alone would, and a side that cannot hold
    // a strictly nearer point is never the one to change the answer.
    const auto k = static_cast<std::size_t>(axis);
    const float previous = offsets[k];
    const float farCell = cellSquared - previous * previous + diff * diff;
    if (!(farCell < bestSquared))
        return;
    offsets[k] = diff;
    search(farSide, next, query, bestSquared, bestPoint, offsets, farCell);
    offsets[k] = previous;
}

} // namespace quor::scans
