// SPDX-License-Identifier: LicenseRef-Quor
// The nearest point of a fixed point set: a k-d tree split at the median on x, y, z in turn,
// over the set thinned by a fixed stride to about a largest count. The walk reads a subtree of
// up to 128 points as one bucket, four squared distances at a time, and answers as the walk
// node by node would. Qt-free; immutable once built, so any number of threads may query it.
#pragma once

#include "core/Float3.h"

#include <array>
#include <cstdint>
#include <vector>

namespace quor::scans {

class ScanKDTree {
public:
    /// One point per node, in depth-first pre-order: a node's left subtree (points before it
    /// on the node's axis, which is its depth mod 3: x, y, z) starts right after it.
    struct Node {
        core::Float3 point;
        /// The right subtree's first node; `leftOnly` when only a left subtree follows,
        /// `noChildren` for a node without subtrees.
        std::int32_t right = noChildren;
    };
    static constexpr std::int32_t leftOnly = -1;
    static constexpr std::int32_t noChildren = -2;

    ScanKDTree() = default;
    /// Keeps every point when there are fewer than 2 × `maximumPoints`, otherwise the points
    /// at indexes 0, s, 2s, … with s = count / `maximumPoints`.
    ScanKDTree(const std::vector<core::Float3>& points, std::int64_t maximumPoints);

    /// Lowers `bestSquared` and sets `bestPoint` when a strictly nearer point is found (of
    /// equally near points the first met stays). Start with 3.4028235e38; an empty tree
    /// leaves both unchanged.
    void nearest(core::Float3 query, float& bestSquared, core::Float3& bestPoint) const;

    bool empty() const { return m_nodes.empty(); }
    std::size_t size() const { return m_nodes.size(); }
    /// The root is element 0 when the tree is not empty.
    const std::vector<Node>& nodes() const { return m_nodes; }

private:
    void build(std::vector<core::Float3>& points, std::size_t begin, std::size_t end, int axis);
    /// `exact` walks every node one by one; otherwise a small subtree is read as a bucket.
    void search(std::int32_t index, int axis, core::Float3 query, float& bestSquared, core::Float3& bestPoint,
                std::array<float, 3>& offsets, float cellSquared, bool exact) const;
    void searchBucket(std::int32_t index, int axis, core::Float3 query, float& bestSquared, core::Float3& bestPoint,
                      std::array<float, 3>& offsets, float cellSquared) const;

    std::vector<Node> m_nodes;
    /// The points again, coordinate by coordinate in the nodes' order (a subtree's points lie
    /// side by side), and each node's subtree size.
    std::vector<float> m_x, m_y, m_z;
    std::vector<std::int32_t> m_sizes;
};

} // namespace quor::scans
