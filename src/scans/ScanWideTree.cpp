// SPDX-License-Identifier: LicenseRef-Quor
#include "scans/ScanWideTree.h"

#include "scans/ScanLanes.h"
#include "scans/ScanWideSearch.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <limits>

namespace quor::scans {

using core::Float3;
using namespace lanes;

// Named, not anonymous: the module is built in unity batches beside the binary tree's file.
namespace wide {

// Packs the triangles of a finished binary tree into nodes with up to eight children, then answers
// ray and distance queries on them. The constructor hands the whole run to the builder, which
// splits it recursively, writes leaves as packets of corners in separate lanes, and returns each
// child's box for its parent to store. A child reference is a node index when it is zero or more
// and a complemented packet code when it is negative; both searches rely on that coding and on
// node 0 being the root. Each query picks one of two instruction paths through a flag shared by
// every tree.
constexpr float largest = std::numeric_limits<float>::max();
constexpr auto packetSize = static_cast<std::int32_t>(ScanWideTree::width);
constexpr auto leafSize = packetSize * static_cast<std::int32_t>(ScanWideTree::leafPackets);
/// The crossing test takes barycentrics 1e-5 beyond a triangle's edges, so a crossing may lie
/// outside the triangle's box by a few 1e-5 of its extent; the boxes are grown by more.
constexpr float tolerance = 1e-4f;

/// Eight lanes as two of the build's four-lane halves.
struct HalvesLanes {
    struct M {
        Mask lo, hi;
        friend M operator&(M a, M b) { return {a.lo & b.lo, a.hi & b.hi}; }
    };
    struct V {
        Lanes lo, hi;
        friend V operator+(V a, V b) { return {a.lo + b.lo, a.hi + b.hi}; }
        friend V operator-(V a, V b) { return {a.lo - b.lo, a.hi - b.hi}; }
        friend V operator*(V a, V b) { return {a.lo * b.lo, a.hi * b.hi}; }
        friend V operator/(V a, V b) { return {a.lo / b.lo, a.hi / b.hi}; }
        friend M operator<(V a, V b) { return {a.lo < b.lo, a.hi < b.hi}; }
        friend M operator<=(V a, V b) { return {a.lo <= b.lo, a.hi <= b.hi}; }
        friend M operator>(V a, V b) { return {a.lo > b.lo, a.hi > b.hi}; }
        friend M operator>=(V a, V b) { return {a.lo >= b.lo, a.hi >= b.hi}; }
    };
    // Reads eight consecutive floats: p to p + 3 fill the low half, p + 4 to p + 7 the high one.
    static V load(const float* p) { return {lanes::load(p), lanes::load(p + 4)}; }
    static V splat(float x) { return {lanes::splat(x), lanes::splat(x)}; }
    static V minOf(V a, V b) { return {lanes::minOf(a.lo, b.lo), lanes::minOf(a.hi, b.hi)}; }
    static V maxOf(V a, V b) { return {lanes::maxOf(a.lo, b.lo), lanes::maxOf(a.hi, b.hi)}; }
    static V abs(V a) { return {lanes::abs(a.lo), lanes::abs(a.hi)}; }
    // Lane i becomes bit i, which the searches turn back into a lane by counting trailing zeros.
    // For example, lane 1 of the low half and lane 0 of the high half give 2 | 1 << 4 = 18, that
    // is lanes 1 and 4.
    static int bits(M m) { return lanes::bits(m.lo) | lanes::bits(m.hi) << 4; }
    static void store(float* p, V a)
    {
        lanes::store(p, a.lo);
        lanes::store(p + 4, a.hi);
    }
};

/// Whether the processor has AVX2 (asked once).
bool processorHasWideLanes()
{
#if defined(__x86_64__) || defined(__i386__)
    static const bool has = __builtin_cpu_supports("avx2") != 0;
    return has;
#else
    return false;
#endif
}

// One flag for the whole process, set from the processor's ability on first use. Being a local
// static, it is ready even when another static object's constructor asks for it.
std::atomic<bool>& wideInUse()
{
    static std::atomic<bool> inUse{processorHasWideLanes()};
    return inUse;
}

} // namespace wide


struct ScanWideTree::Builder {
    /// A run of `order` still to be placed, and the binary node it is when it is one.
    struct Pending {
        std::int32_t binary;
        std::int32_t start, end;
        std::int32_t size() const { return end - start; }
    };
    struct Box {
        // Starts inside out, so the first box added replaces both corners whatever its values.
        Float3 lo{wide::largest, wide::largest, wide::largest}, hi{-wide::largest, -wide::largest, -wide::largest};
        void add(const Box& b)
        {
            lo = {std::min(lo.x, b.lo.x), std::min(lo.y, b.lo.y), std::min(lo.z, b.lo.z)};
            hi = {std::max(hi.x, b.hi.x), std::max(hi.y, b.hi.y), std::max(hi.z, b.hi.z)};
        }
    };

    ScanWideTree& tree;
    std::span<const std::array<Float3, 3>> corners;
    std::span<const Binary> binary;
    // A permutation of indices into `corners`. Runs are positions in this list, and splitting a
    // run reorders it only between the run's own start and end, so the runs of other binary nodes
    // stay valid.
    std::vector<std::int32_t> order;

    const std::array<Float3, 3>& triangle(std::int32_t position) const
    {
        return corners[static_cast<std::size_t>(order[static_cast<std::size_t>(position)])];
    }

    /// The two halves of a run: the binary tree's children of an inner node, else a split at
    /// the median of the centroids along their longest extent.
    std::array<Pending, 2> halves(const Pending& p)
    {
        if (p.binary >= 0) {
            const Binary& b = binary[static_cast<std::size_t>(p.binary)];
            if (b.count == 0) {
                // The two children's runs must lie side by side, the left one first, because the
                // right child's start is taken as the end of the left.
                const std::int32_t middle = binary[static_cast<std::size_t>(b.right)].start;
                return {Pending{b.left, p.start, middle}, Pending{b.right, middle, p.end}};
            }
        }
        // Reached for a binary leaf too large for one wide leaf, or for a run that came from such
        // a split and has no binary node.
        Box centres;
        for (std::int32_t i = p.start; i < p.end; ++i) {
            const auto& t = triangle(i);
            const Float3 c = (t[0] + t[1] + t[2]) / 3.0f;
            centres.add({c, c});
        }
        const Float3 e = centres.hi - centres.lo;
        // On ties x wins over both others, and y wins over z.
        const int axis = (e.x >= e.y && e.x >= e.z) ? 0 : (e.z > e.y ? 2 : 1);
        // Halving by count leaves neither side empty even when all centroids coincide, so the
        // recursion ends. A run from 10 to 51 has 41 triangles and splits at 30, into 20 and 21.
        const std::int32_t middle = p.start + p.size() / 2;
        // Takes a value of `order`, not a position in it, so it reads `corners` directly where
        // `triangle` would look up twice. The sum is not divided by three, as that would not
        // change the ranking.
        const auto key = [this, axis](std::int32_t position) {
            const auto& t = corners[static_cast<std::size_t>(position)];
            return (t[0][axis] + t[1][axis]) + t[2][axis];
        };
        std::nth_element(order.begin() + p.start, order.begin() + middle, order.begin() + p.end,
                         [&key](std::int32_t a, std::int32_t b) { return key(a) < key(b); });
        return {Pending{-1, p.start, middle}, Pending{-1, middle, p.end}};
    }

    // Unused lanes keep infinite, inverted bounds, which no ray enters. For the distance search
    // the two sides add up to infinity minus infinity, which fails the comparison; large finite
    // bounds could cancel to 0 and let the lane in.
    static Node emptyNode()
    {
        Node node{};
        for (std::size_t k = 0; k < 3; ++k) {
            node.bounds[0][k].fill(std::numeric_limits<float>::infinity());
            node.bounds[1][k].fill(-std::numeric_limits<float>::infinity());
        }
        return node;
    }
    static void setLane(Node& node, std::size_t lane, const Box& box, std::int32_t child)
    {
        for (int k = 0; k < 3; ++k) {
            node.bounds[0][k][lane] = box.lo[k];
            node.bounds[1][k][lane] = box.hi[k];
        }
        node.child[lane] = child;
    }

    Box leaf(const Pending& p, std::int32_t& reference)
    {
        const auto first = static_cast<std::int32_t>(tree.m_packets.size());
        Box box;
        for (std::int32_t from = 0; from < p.size(); from += wide::packetSize) {
            Packet packet;
            // Lanes past the end of the run stay NaN, so they fail the determinant comparison in
            // the crossing test. Zeros would act as a real triangle at the origin in the distance
            // search.
            for (auto& corner : packet.corner)
                for (auto& axis : corner)
                    axis.fill(std::numeric_limits<float>::quiet_NaN());
            for (std::int32_t i = from; i < std::min(p.size(), from + wide::packetSize); ++i) {
                const auto& t = triangle(p.start + i);
                const auto lane = static_cast<std::size_t>(i - from);
                Box own;
                for (std::size_t c = 0; c < 3; ++c) {
                    own.add({t[c], t[c]});
                    for (int k = 0; k < 3; ++k)
                        packet.corner[c][static_cast<std::size_t>(k)][lane] = t[c][k];
                }
                const Float3 extent = own.hi - own.lo;
                // The longest extent widens every axis, so a flat triangle's box gets thickness
                // too. With an extent of 10 the tolerance adds 0.001, while a crossing 1e-5 past
                // an edge is off by about 0.0001.
                const float grow = padding + wide::tolerance * std::max({extent.x, extent.y, extent.z});
                own.lo = own.lo - Float3{grow, grow, grow};
                own.hi = own.hi + Float3{grow, grow, grow};
                box.add(own);
            }
            tree.m_packets.push_back(packet);
        }
        const auto packets = static_cast<std::int32_t>(tree.m_packets.size()) - first;
        // Packs the first packet and the packet count into one negative number; the count less one
        // must stay below `leafPackets`, which the size limit in `place` ensures. If `leafPackets`
        // were 2, first 5 with 2 packets gives ~11 = -12, and the search recovers 11 / 2 = 5 and
        // 11 % 2 = 1, so packets 5 and 6.
        reference = ~(first * static_cast<std::int32_t>(leafPackets) + packets - 1);
        return box;
    }

    Box place(const Pending& p, std::int32_t& reference)
    {
        if (p.size() <= wide::leafSize)
            return leaf(p, reference);
        // Up to eight children: the largest splittable run is halved until there are eight.
        std::array<Pending, width> kids{};
        const auto two = halves(p);
        kids[0] = two[0];
        kids[1] = two[1];
        std::size_t n = 2;
        while (n < width) {
            // n stands for "none found"; if it survives the loop, every child already fits in a
            // leaf and the node keeps fewer than eight.
            std::size_t widest = n;
            for (std::size_t i = 0; i < n; ++i)
                if (kids[i].size() > wide::leafSize && (widest == n || kids[i].size() > kids[widest].size()))
                    widest = i;
            if (widest == n)
                break;
            const auto split = halves(kids[widest]);
            kids[widest] = split[0];
            kids[n++] = split[1];
        }
        // The node takes its index before its children are placed, which puts the root at 0.
        const auto index = static_cast<std::int32_t>(tree.m_nodes.size());
        tree.m_nodes.push_back(emptyNode());
        Box total;
        for (std::size_t i = 0; i < n; ++i) {
            std::int32_t child = 0;
            const Box b = place(kids[i], child);
            // Looked up again after the recursive call, since placing the child may have grown
            // `m_nodes` and moved its elements.
            Node& node = tree.m_nodes[static_cast<std::size_t>(index)];
            setLane(node, i, b, child);
            // Leaf boxes are already grown, so plain unions are enough higher up.
            total.add(b);
        }
        reference = index;
        return total;
    }
};

ScanWideTree::ScanWideTree(std::span<const std::array<Float3, 3>> corners, std::span<const Binary> binary)
{
    // Leaves the tree without nodes, which both queries check before they search.
    if (corners.empty() || binary.empty())
        return;
    Builder builder{*this, corners, binary, std::vector<std::int32_t>(corners.size())};
    // Starts as the identity because the binary nodes' runs are positions in `corners` as passed
    // in.
    for (std::size_t i = 0; i < corners.size(); ++i)
        builder.order[i] = static_cast<std::int32_t>(i);
    m_packets.reserve(corners.size() / 3 + 1);
    m_nodes.reserve(corners.size() / 8 + 1);
    // Binary node 0 has to be the root and cover all the corners.
    const Builder::Pending root{0, 0, static_cast<std::int32_t>(corners.size())};
    if (root.size() > wide::leafSize) {
        std::int32_t reference = 0;
        builder.place(root, reference);
        return;
    }
    // A root that is one leaf still gets a node, so that every traversal starts at node 0.
    m_nodes.push_back(Builder::emptyNode());
    std::int32_t reference = 0;
    const Builder::Box b = builder.leaf(root, reference);
    Node& node = m_nodes.front();
    Builder::setLane(node, 0, b, reference);
}

void ScanWideTree::allowWideInstructions(bool allowed)
{
    // Allowing has no effect on a processor without AVX2. Relaxed order is enough because the flag
    // guards no other data, and a thread that still reads the old value gets the same results by
    // the other path.
    wide::wideInUse().store(allowed && wide::processorHasWideLanes(), std::memory_order_relaxed);
}

bool ScanWideTree::wideInstructionsInUse()
{
    return wide::wideInUse().load(std::memory_order_relaxed);
}

float ScanWideTree::firstCrossing(Float3 o, Float3 r, float limit) const
{
    // Returning `limit` means no crossing, as it does after a search: a crossing counts only when
    // its parameter is strictly below the limit.
    if (m_nodes.empty())
        return limit;
    if (wideInstructionsInUse())
        return firstCrossingWide(o, r, limit);
    return ScanWideSearch<wide::HalvesLanes>::firstCrossing(*this, o, r, limit);
}

bool ScanWideTree::nearestSquared(Float3 p, float& best) const
{
    // `best` holds the squared radius on entry and is left alone when nothing is found. A triangle
    // exactly at that distance counts, so true can come back with `best` unchanged.
    if (m_nodes.empty())
        return false;
    if (wideInstructionsInUse())
        return nearestSquaredWide(p, best);
    return ScanWideSearch<wide::HalvesLanes>::nearestSquared(*this, p, best);
}

} // namespace quor::scans
