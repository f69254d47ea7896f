// SPDX-License-Identifier: LicenseRef-Quor
// The triangle index's second hierarchy, for the queries whose answer is a least value and so
// does not depend on the order triangles are met in: the first crossing of a ray (the overlap
// depth) and the distance within a radius. Eight children to a node and eight triangles to a
// leaf, stored lane by lane so that one node's boxes or one leaf's triangles are tested at
// once: in one instruction with AVX2 where the processor has it, else four lanes at a time,
// with the same values. Qt-free; immutable once built.
#pragma once

#include "core/Float3.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace quor::scans {

class ScanWideTree {
public:
    /// A node of the binary tree it is made from: children, or a leaf's run of corners.
    struct Binary {
        std::int32_t left = -1, right = -1;
        std::int32_t start = 0, count = 0; ///< count 0 in an inner node
    };

    /// Children of a node, triangles of a packet.
    static constexpr std::size_t width = 8;
    /// A leaf's packets, side by side; a leaf reference is ~(first × leafPackets + count - 1).
    static constexpr std::size_t leafPackets = 1;
    /// Room for the rounding of the slab and box arithmetic (as in the binary tree).
    static constexpr float padding = 1e-4f;

    ScanWideTree() = default;
    /// Over `corners` (a leaf's triangles side by side) and the binary tree on them (root at 0):
    /// its upper levels are kept, eight to a node, and its leaves split further at the median.
    ScanWideTree(std::span<const std::array<core::Float3, 3>> corners, std::span<const Binary> binary);

    /// The least t in [0, limit) where o + t·r crosses a triangle, with the triangle index's
    /// tolerant test (barycentrics down to -1e-5, determinants above 1e-8); `limit` when none.
    float firstCrossing(core::Float3 o, core::Float3 r, float limit) const;
    /// Lowers `best` to the least squared distance from p to a triangle when that is at most
    /// `best`, and says whether there was one.
    bool nearestSquared(core::Float3 p, float& best) const;

    bool empty() const { return m_nodes.empty(); }

    /// Whether the queries may take the processor's eight-lane instructions where it has
    /// them (the default); off, they take four lanes at a time. For tests and comparisons:
    /// the values are the same.
    static void allowWideInstructions(bool allowed);
    /// Whether the queries take the eight-lane instructions now.
    static bool wideInstructionsInUse();

    /// Eight child boxes, grown for the arithmetic's rounding and the crossing test's tolerance.
    struct alignas(32) Node {
        /// The lower then the upper corners, per axis, per child. An unused lane's box runs
        /// from +infinity down to -infinity, which no ray enters and which has no distance.
        std::array<float, width> bounds[2][3];
        /// A child node's index, or a leaf as ~its reference.
        std::array<std::int32_t, width> child;
    };
    /// Up to eight triangles' corners; unused lanes hold NaN, which every test refuses.
    struct alignas(32) Packet {
        std::array<float, width> corner[3][3]; ///< corner, axis, lane
    };
private:
    struct Builder;
    friend struct Builder;
    template <class>
    friend struct ScanWideSearch;
    /// The queries with AVX2, in a file of their own built for it.
    float firstCrossingWide(core::Float3 o, core::Float3 r, float limit) const;
    bool nearestSquaredWide(core::Float3 p, float& best) const;

    std::vector<Node> m_nodes;
    std::vector<Packet> m_packets;
};

} // namespace quor::scans
