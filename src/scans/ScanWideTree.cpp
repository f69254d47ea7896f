// SPDX-License-Identifier: LicenseRef-Quor
#include "scans/ScanWideTree.h"

#include "scans/ScanLanes.h"
#include "scans/ScanMeasurementEngine.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace quor::scans {

using core::Float3;
using namespace lanes;

// Named, not anonymous: the module is built in unity batches beside the binary tree's file.
namespace wide {

constexpr float largest = std::numeric_limits<float>::max();
constexpr std::int32_t packetSize = 4;
/// A leaf's packets, side by side; a leaf reference is ~(first × leafPackets + count - 1).
constexpr std::int32_t leafPackets = 2;
constexpr std::int32_t leafSize = packetSize * leafPackets;
/// Room for the rounding of the slab and box arithmetic (as in the binary tree).
constexpr float padding = 1e-4f;
/// The crossing test takes barycentrics 1e-5 beyond a triangle's edges, so a crossing may lie
/// outside the triangle's box by a few 1e-5 of its extent; the boxes are grown by more.
constexpr float tolerance = 1e-4f;
/// The binary tree is below 64 levels and the leaves' own splits add a few; a node pushes at
/// most three pending children.
constexpr std::size_t stackCapacity = 256;

/// A child waiting on a traversal's stack with its entry parameter or squared distance.
struct Waiting {
    std::int32_t reference;
    float key;
};

/// The hit lanes of a node in ascending key order (a handful; insertion sort).
[[gnu::always_inline]] inline std::size_t sortedHits(int hitBits, const float* keys,
                                                     const std::array<std::int32_t, 4>& child,
                                                     std::array<Waiting, 4>& out)
{
    // Most nodes a query enters let it into one child only.
    if ((hitBits & (hitBits - 1)) == 0) {
        const auto lane = static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(hitBits)));
        out[0] = {child[lane], keys[lane]};
        return 1;
    }
    std::size_t n = 0;
    for (int lane = 0; lane < 4; ++lane) {
        if ((hitBits & (1 << lane)) == 0)
            continue;
        const auto l = static_cast<std::size_t>(lane);
        Waiting w{child[l], keys[l]};
        std::size_t i = n++;
        while (i > 0 && out[i - 1].key > w.key) {
            out[i] = out[i - 1];
            --i;
        }
        out[i] = w;
    }
    return n;
}

/// The least of `closest` and the parameters where the ray crosses the packet's triangles.
[[gnu::always_inline]] inline float crossing(const ScanWideTree::Packet& packet, const Lanes3& O, const Lanes3& R, float closest)
{
    const Lanes zero = splat(0.0f);
    const Lanes3 a{load(packet.corner[0][0].data()), load(packet.corner[0][1].data()),
                   load(packet.corner[0][2].data())};
    const Lanes3 e1 = Lanes3{load(packet.corner[1][0].data()), load(packet.corner[1][1].data()),
                             load(packet.corner[1][2].data())}
        - a;
    const Lanes3 e2 = Lanes3{load(packet.corner[2][0].data()), load(packet.corner[2][1].data()),
                             load(packet.corner[2][2].data())}
        - a;
    // The binary tree's test, term by term, on four triangles.
    const Lanes3 pv = cross(R, e2);
    const Lanes det = dot(e1, pv);
    Mask keep = abs(det) > splat(1e-8f);
    if (bits(keep) != 0) {
        const Lanes3 tv = O - a;
        const Lanes u = dot(tv, pv) / det;
        keep = keep & (u >= splat(-1e-5f)) & (u <= splat(1.00001f));
        if (bits(keep) != 0) {
            const Lanes3 qv = cross(tv, e1);
            const Lanes v = dot(R, qv) / det;
            const Lanes hit = dot(e2, qv) / det;
            keep = keep & (v >= splat(-1e-5f)) & (u + v <= splat(1.00001f)) & (hit >= zero)
                & (hit < splat(closest));
            if (const int hitBits = bits(keep); hitBits != 0) {
                alignas(16) float values[4];
                store(values, hit);
                for (int lane = 0; lane < 4; ++lane)
                    if ((hitBits & (1 << lane)) != 0)
                        closest = std::min(closest, values[lane]);
            }
        }
    }
    return closest;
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
                const std::int32_t middle = binary[static_cast<std::size_t>(b.right)].start;
                return {Pending{b.left, p.start, middle}, Pending{b.right, middle, p.end}};
            }
        }
        Box centres;
        for (std::int32_t i = p.start; i < p.end; ++i) {
            const auto& t = triangle(i);
            const Float3 c = (t[0] + t[1] + t[2]) / 3.0f;
            centres.add({c, c});
        }
        const Float3 e = centres.hi - centres.lo;
        const int axis = (e.x >= e.y && e.x >= e.z) ? 0 : (e.z > e.y ? 2 : 1);
        const std::int32_t middle = p.start + p.size() / 2;
        const auto key = [this, axis](std::int32_t position) {
            const auto& t = corners[static_cast<std::size_t>(position)];
            return (t[0][axis] + t[1][axis]) + t[2][axis];
        };
        std::nth_element(order.begin() + p.start, order.begin() + middle, order.begin() + p.end,
                         [&key](std::int32_t a, std::int32_t b) { return key(a) < key(b); });
        return {Pending{-1, p.start, middle}, Pending{-1, middle, p.end}};
    }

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
                const float grow = wide::padding + wide::tolerance * std::max({extent.x, extent.y, extent.z});
                own.lo = own.lo - Float3{grow, grow, grow};
                own.hi = own.hi + Float3{grow, grow, grow};
                box.add(own);
            }
            tree.m_packets.push_back(packet);
        }
        const auto packets = static_cast<std::int32_t>(tree.m_packets.size()) - first;
        reference = ~(first * wide::leafPackets + packets - 1);
        return box;
    }

    Box place(const Pending& p, std::int32_t& reference)
    {
        if (p.size() <= wide::leafSize)
            return leaf(p, reference);
        // Up to four children: the wide::largest splittable run is halved until there are four.
        std::array<Pending, 4> kids{};
        const auto two = halves(p);
        kids[0] = two[0];
        kids[1] = two[1];
        std::size_t n = 2;
        while (n < 4) {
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
        const auto index = static_cast<std::int32_t>(tree.m_nodes.size());
        tree.m_nodes.push_back(emptyNode());
        Box total;
        for (std::size_t i = 0; i < n; ++i) {
            std::int32_t child = 0;
            const Box b = place(kids[i], child);
            Node& node = tree.m_nodes[static_cast<std::size_t>(index)];
            setLane(node, i, b, child);
            total.add(b);
        }
        reference = index;
        return total;
    }
};

ScanWideTree::ScanWideTree(std::span<const std::array<Float3, 3>> corners, std::span<const Binary> binary)
{
    if (corners.empty() || binary.empty())
        return;
    Builder builder{*this, corners, binary, std::vector<std::int32_t>(corners.size())};
    for (std::size_t i = 0; i < corners.size(); ++i)
        builder.order[i] = static_cast<std::int32_t>(i);
    m_packets.reserve(corners.size() / 3 + 1);
    m_nodes.reserve(corners.size() / 8 + 1);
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

float ScanWideTree::firstCrossing(Float3 o, Float3 r, float limit) const
{
    if (m_nodes.empty())
        return limit;
    // Per axis the ray either runs along the slabs (no limit on t, the origin must lie
    // between them) or meets the near side first: the lower one when it runs upwards.
    std::array<bool, 3> parallel{};
    std::array<std::size_t, 3> nearSide{};
    std::array<Lanes, 3> origin{}, inverse{};
    for (int k = 0; k < 3; ++k) {
        const auto i = static_cast<std::size_t>(k);
        parallel[i] = std::abs(r[k]) < 1e-8f;
        nearSide[i] = r[k] > 0.0f ? 0 : 1;
        origin[i] = splat(o[k]);
        inverse[i] = splat(parallel[i] ? 0.0f : 1.0f / r[k]);
    }
    const Lanes3 O{origin[0], origin[1], origin[2]};
    const Lanes3 R{splat(r.x), splat(r.y), splat(r.z)};
    const Lanes zero = splat(0.0f);
    float closest = limit;
    std::array<wide::Waiting, wide::stackCapacity> stack;
    std::size_t top = 0;
    std::int32_t current = 0;
    while (true) {
        if (current >= 0) {
            const Node& node = m_nodes[static_cast<std::size_t>(current)];
            Lanes tNear = zero, tFar = splat(closest);
            Mask inside = tNear <= tFar;
            #pragma GCC unroll 3
            for (std::size_t k = 0; k < 3; ++k) {
                if (parallel[k]) {
                    inside = inside & (origin[k] >= load(node.bounds[0][k].data()))
                        & (origin[k] <= load(node.bounds[1][k].data()));
                    continue;
                }
                // The same values as the smaller and the larger of the two sides' parameters.
                const Lanes enter = (load(node.bounds[nearSide[k]][k].data()) - origin[k]) * inverse[k];
                const Lanes leave = (load(node.bounds[1 - nearSide[k]][k].data()) - origin[k]) * inverse[k];
                tNear = maxOf(tNear, enter);
                tFar = minOf(tFar, leave);
            }
            const int hitBits = bits(inside & (tNear <= tFar));
            if (hitBits != 0) {
                alignas(16) float entries[4];
                store(entries, tNear);
                std::array<wide::Waiting, 4> hits{};
                const std::size_t n = wide::sortedHits(hitBits, entries, node.child, hits);
                // The nearest entry is taken now, the others wait farthest first.
                for (std::size_t i = n; i-- > 1;)
                    stack[top++] = hits[i];
                current = hits[0].reference;
                continue;
            }
        } else {
            const auto leaf = ~current;
            const auto first = static_cast<std::size_t>(leaf / wide::leafPackets);
            for (std::size_t k = 0; k <= static_cast<std::size_t>(leaf % wide::leafPackets); ++k)
                closest = wide::crossing(m_packets[first + k], O, R, closest);
        }
        // The next waiting child that the ray still enters before the closest crossing.
        while (top > 0 && stack[top - 1].key > closest)
            --top;
        if (top == 0)
            return closest;
        current = stack[--top].reference;
    }
}

bool ScanWideTree::leafDistance(const Packet& packet, Float3 p, float& best) const
{
    // Triangles whose box (grown by far more than the rounding of any point on it) lies
    // beyond the best distance cannot come nearer.
    const Lanes3 q{splat(p.x), splat(p.y), splat(p.z)};
    const Lanes grow = splat(wide::padding), zero = splat(0.0f);
    Lanes sum = zero;
    const std::array<Lanes, 3> axes{q.x, q.y, q.z};
    #pragma GCC unroll 3
    for (std::size_t k = 0; k < 3; ++k) {
        const Lanes a = load(packet.corner[0][k].data()), b = load(packet.corner[1][k].data()),
                    c = load(packet.corner[2][k].data());
        const Lanes lo = minOf(minOf(a, b), c) - grow, hi = maxOf(maxOf(a, b), c) + grow;
        const Lanes d = maxOf(lo - axes[k], zero) + minOf(hi - axes[k], zero);
        sum = sum + d * d;
    }
    const int near = bits(sum <= splat(best));
    bool any = false;
    for (std::size_t lane = 0; lane < 4; ++lane) {
        if ((near & (1 << lane)) == 0)
            continue;
        auto corner = [&packet, lane](std::size_t c) {
            return Float3{packet.corner[c][0][lane], packet.corner[c][1][lane], packet.corner[c][2][lane]};
        };
        const Float3 onTriangle = ScanMeasurementEngine::closestPointOnTriangle(p, corner(0), corner(1), corner(2));
        const float d2 = (onTriangle - p).lengthSquared();
        if (d2 <= best) {
            best = d2;
            any = true;
        }
    }
    return any;
}

bool ScanWideTree::nearestSquared(Float3 p, float& best) const
{
    if (m_nodes.empty())
        return false;
    const std::array<Lanes, 3> point{splat(p.x), splat(p.y), splat(p.z)};
    const Lanes zero = splat(0.0f);
    std::array<wide::Waiting, wide::stackCapacity> stack;
    std::size_t top = 0;
    std::int32_t current = 0;
    bool any = false;
    while (true) {
        if (current >= 0) {
            const Node& node = m_nodes[static_cast<std::size_t>(current)];
            Lanes sum = zero;
            #pragma GCC unroll 3
            for (std::size_t k = 0; k < 3; ++k) {
                const Lanes d = maxOf(load(node.bounds[0][k].data()) - point[k], zero)
                    + minOf(load(node.bounds[1][k].data()) - point[k], zero);
                sum = sum + d * d;
            }
            // An unused lane's distance is not a number, which no comparison takes.
            const int hitBits = bits(sum <= splat(best));
            if (hitBits != 0) {
                alignas(16) float distances[4];
                store(distances, sum);
                std::array<wide::Waiting, 4> hits{};
                const std::size_t n = wide::sortedHits(hitBits, distances, node.child, hits);
                for (std::size_t i = n; i-- > 1;)
                    stack[top++] = hits[i];
                current = hits[0].reference;
                continue;
            }
        } else {
            const auto leaf = ~current;
            const auto first = static_cast<std::size_t>(leaf / wide::leafPackets);
            for (std::size_t k = 0; k <= static_cast<std::size_t>(leaf % wide::leafPackets); ++k)
                any = leafDistance(m_packets[first + k], p, best) || any;
        }
        while (top > 0 && stack[top - 1].key > best)
            --top;
        if (top == 0)
            return any;
        current = stack[--top].reference;
    }
}

} // namespace quor::scans
