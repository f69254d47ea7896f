// SPDX-License-Identifier: LicenseRef-Quor
#include "scans/ScanKDTree.h"

#include "scans/ScanLanes.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quor::scans {

using core::Float3;

namespace kdtree {

/// Subtrees of at most this many points are read as buckets: their squared distances four at
/// a time, one node after another only when two of them tie for the least.
constexpr std::int32_t bucketSize = 128;

} // namespace kdtree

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
    m_sizes.reserve(kept.size());
    if (!kept.empty())
        build(kept, 0, kept.size(), 0);
    m_x.reserve(m_nodes.size());
    m_y.reserve(m_nodes.size());
    m_z.reserve(m_nodes.size());
    for (const Node& node : m_nodes) {
        m_x.push_back(node.point.x);
        m_y.push_back(node.point.y);
        m_z.push_back(node.point.z);
    }
}

void ScanKDTree::build(std::vector<Float3>& points, std::size_t begin, std::size_t end, int axis)
{
    const std::size_t middle = begin + (end - begin) / 2;
    // Only which points go to each side matters; equal coordinates may fall either way. One
    // comparison per axis, so that the selection's inner loop reads the coordinate directly.
    const auto first = points.begin() + static_cast<std::ptrdiff_t>(begin);
    const auto nth = points.begin() + static_cast<std::ptrdiff_t>(middle);
    const auto last = points.begin() + static_cast<std::ptrdiff_t>(end);
    if (axis == 0)
        std::nth_element(first, nth, last, [](const Float3& a, const Float3& b) { return a.x < b.x; });
    else if (axis == 1)
        std::nth_element(first, nth, last, [](const Float3& a, const Float3& b) { return a.y < b.y; });
    else
        std::nth_element(first, nth, last, [](const Float3& a, const Float3& b) { return a.z < b.z; });
    const std::size_t index = m_nodes.size();
    m_nodes.push_back({points[middle], noChildren});
    m_sizes.push_back(static_cast<std::int32_t>(end - begin));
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
    search(0, 0, query, bestSquared, bestPoint, offsets, 0.0f, false);
}

void ScanKDTree::search(std::int32_t index, int axis, Float3 query, float& bestSquared, Float3& bestPoint,
                        std::array<float, 3>& offsets, float cellSquared, bool exact) const
{
    if (!exact && m_sizes[static_cast<std::size_t>(index)] <= kdtree::bucketSize) {
        searchBucket(index, axis, query, bestSquared, bestPoint, offsets, cellSquared);
        return;
    }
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
        search(nearSide, next, query, bestSquared, bestPoint, offsets, cellSquared, exact);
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
    search(farSide, next, query, bestSquared, bestPoint, offsets, farCell, exact);
    offsets[k] = previous;
}

void ScanKDTree::searchBucket(std::int32_t index, int axis, Float3 query, float& bestSquared, Float3& bestPoint,
                              std::array<float, 3>& offsets, float cellSquared) const
{
    using namespace lanes;
    // Every point of the subtree, with the walk's own arithmetic ((p - q) squared, summed x, y,
    // z). The walk would end on the first met of the least: when one point alone has it, that
    // is the one; a tie (rare) is left to the walk itself, which fixes which comes first.
    const auto first = static_cast<std::size_t>(index);
    const auto count = static_cast<std::size_t>(m_sizes[first]);
    alignas(16) std::array<float, kdtree::bucketSize + 3> squared;
    const Lanes qx = splat(query.x), qy = splat(query.y), qz = splat(query.z);
    Lanes least4 = splat(bestSquared);
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const Lanes dx = loadUnaligned(&m_x[first + i]) - qx, dy = loadUnaligned(&m_y[first + i]) - qy,
                    dz = loadUnaligned(&m_z[first + i]) - qz;
        const Lanes d2 = dx * dx + dy * dy + dz * dz;
        store(&squared[i], d2);
        least4 = minOf(least4, d2);
    }
    alignas(16) std::array<float, 4> leastLanes{};
    store(leastLanes.data(), least4);
    float least = std::min(std::min(leastLanes[0], leastLanes[1]), std::min(leastLanes[2], leastLanes[3]));
    for (; i < count; ++i) {
        squared[i] = (m_nodes[first + i].point - query).lengthSquared();
        least = std::min(least, squared[i]);
    }
    // Nothing strictly nearer than the best (NaN distances compare as nothing either way).
    if (!(least < bestSquared))
        return;
    std::size_t at = count, ties = 0;
    for (std::size_t j = 0; j < count; ++j) {
        if (squared[j] == least) {
            at = std::min(at, j);
            ++ties;
        }
    }
    if (at == count)
        return;
    if (ties > 1) {
        search(index, axis, query, bestSquared, bestPoint, offsets, cellSquared, true);
        return;
    }
    bestSquared = least;
    bestPoint = m_nodes[first + at].point;
}

} // namespace quor::scans
