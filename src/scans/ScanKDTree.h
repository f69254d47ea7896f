// SPDX-License-Identifier: LicenseRef-Quor
// The nearest point of a fixed point set: a k-d tree split at the median on x, y, z in turn,
// over the set thinned by a fixed stride to about a largest count. Qt-free; immutable once
// built, so any number of threads may query it.
#pragma once

#include "core/Float3.h"

#include <cstdint>
#include <vector>

namespace quor::scans {

class ScanKDTree {
public:
    struct Node {
        core::Float3 point;
        std::int32_t axis = 0;      ///< 0 = x, 1 = y, 2 = z
        std::int32_t left = -1;     ///< child indexes into `nodes`, -1 for none
        std::int32_t right = -1;
    };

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
    std::int32_t build(std::vector<core::Float3>& points, std::size_t begin, std::size_t end, int depth);
    void search(std::int32_t index, core::Float3 query, float& bestSquared, core::Float3& bestPoint) const;

    std::vector<Node> m_nodes;
};

} // namespace quor::scans
