// SPDX-License-Identifier: LicenseRef-Quor
// The wide tree's two searches, written once over a set of eight-lane operations `L`: the
// build's own (two four-lane halves) and the AVX2 one, chosen at run time where the processor
// has it. Every lane has exactly the rounding of the same operation on one float (no fused
// multiply-add), so both give the same values. QUOR_WIDE_TARGET names the instruction set the
// functions are compiled for; the file that includes this header after defining it builds
// alone, outside the unity batches. Qt-free; internal to the scan geometry.
#pragma once

#include "scans/ScanMeasurementEngine.h"
#include "scans/ScanWideTree.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#ifndef QUOR_WIDE_TARGET
#define QUOR_WIDE_TARGET
#endif

namespace quor::scans {

/// `L` gives the types V (eight floats) and M (eight comparisons), the operators + - * / on
/// V and < <= > >= on V, & on M, and L::load, splat, minOf, maxOf, abs, bits and store.
template <class L>
struct ScanWideSearch {
    using V = typename L::V;
    using M = typename L::M;
    static constexpr std::size_t lanes = ScanWideTree::width;

    /// Three coordinates of eight points or vectors.
    struct V3 {
        V x, y, z;
    };
    [[gnu::always_inline]] QUOR_WIDE_TARGET static V3 minus(const V3& a, const V3& b)
    {
        return {a.x - b.x, a.y - b.y, a.z - b.z};
    }
    /// Float3::dot's sum, in its order.
    [[gnu::always_inline]] QUOR_WIDE_TARGET static V dot(const V3& a, const V3& b)
    {
        return a.x * b.x + a.y * b.y + a.z * b.z;
    }
    /// Float3::cross, term by term.
    [[gnu::always_inline]] QUOR_WIDE_TARGET static V3 cross(const V3& a, const V3& b)
    {
        return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    }
    [[gnu::always_inline]] QUOR_WIDE_TARGET static V3 corners(const ScanWideTree::Packet& packet, std::size_t c)
    {
        return {L::load(packet.corner[c][0].data()), L::load(packet.corner[c][1].data()), L::load(packet.corner[c][2].data())};
    }

    /// A child waiting on a search's stack with its entry parameter or squared distance.
    struct Waiting {
        std::int32_t reference;
        float key;
    };
    /// The binary tree is below 64 levels and the leaves' own splits add a few; a node pushes
    /// at most seven pending children.
    static constexpr std::size_t stackCapacity = 512;

    /// The hit lanes of a node in ascending key order (a handful; insertion sort).
    [[gnu::always_inline]] QUOR_WIDE_TARGET static std::size_t sortedHits(int hitBits, const float* keys,
                                                                         const std::array<std::int32_t, lanes>& child,
                                                                         std::array<Waiting, lanes>& out)
    {
        // Most nodes a query enters let it into one child only.
        if ((hitBits & (hitBits - 1)) == 0) {
            const auto lane = static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(hitBits)));
            out[0] = {child[lane], keys[lane]};
            return 1;
        }
        std::size_t n = 0;
        for (auto rest = static_cast<unsigned>(hitBits); rest != 0; rest &= rest - 1) {
            const auto lane = static_cast<std::size_t>(std::countr_zero(rest));
            const Waiting w{child[lane], keys[lane]};
            std::size_t i = n++;
            while (i > 0 && out[i - 1].key > w.key) {
                out[i] = out[i - 1];
                --i;
            }
            out[i] = w;
        }
        return n;
    }

    /// The least of `closest` and the parameters where the ray crosses the packet's triangles:
    /// the binary tree's test, term by term, on eight triangles.
    [[gnu::always_inline]] QUOR_WIDE_TARGET static float crossing(const ScanWideTree::Packet& packet, const V3& O,
                                                                 const V3& R, float closest)
    {
        const V3 a = corners(packet, 0);
        const V3 e1 = minus(corners(packet, 1), a);
        const V3 e2 = minus(corners(packet, 2), a);
        const V3 pv = cross(R, e2);
        const V det = dot(e1, pv);
        M keep = L::abs(det) > L::splat(1e-8f);
        if (L::bits(keep) == 0)
            return closest;
        const V3 tv = minus(O, a);
        const V u = dot(tv, pv) / det;
        keep = keep & (u >= L::splat(-1e-5f)) & (u <= L::splat(1.00001f));
        if (L::bits(keep) == 0)
            return closest;
        const V3 qv = cross(tv, e1);
        const V v = dot(R, qv) / det;
        const V hit = dot(e2, qv) / det;
        keep = keep & (v >= L::splat(-1e-5f)) & (u + v <= L::splat(1.00001f)) & (hit >= L::splat(0.0f))
            & (hit < L::splat(closest));
        if (const int hitBits = L::bits(keep); hitBits != 0) {
            alignas(32) float values[lanes];
            L::store(values, hit);
            for (auto rest = static_cast<unsigned>(hitBits); rest != 0; rest &= rest - 1)
                closest = std::min(closest, values[std::countr_zero(rest)]);
        }
        return closest;
    }

    /// ScanWideTree::firstCrossing.
    QUOR_WIDE_TARGET static float firstCrossing(const ScanWideTree& tree, Float3 o, Float3 r, float limit)
    {
        // Per axis the ray either runs along the slabs (no limit on t, the origin must lie
        // between them) or meets the near side first: the lower one when it runs upwards.
        std::array<bool, 3> parallel{};
        std::array<std::size_t, 3> nearSide{};
        std::array<V, 3> origin{}, inverse{};
        for (int k = 0; k < 3; ++k) {
            const auto i = static_cast<std::size_t>(k);
            parallel[i] = std::abs(r[k]) < 1e-8f;
            nearSide[i] = r[k] > 0.0f ? 0 : 1;
            origin[i] = L::splat(o[k]);
            inverse[i] = L::splat(parallel[i] ? 0.0f : 1.0f / r[k]);
        }
        const V3 O{origin[0], origin[1], origin[2]};
        const V3 R{L::splat(r.x), L::splat(r.y), L::splat(r.z)};
        const V zero = L::splat(0.0f);
        const ScanWideTree::Node* nodes = tree.m_nodes.data();
        const ScanWideTree::Packet* packets = tree.m_packets.data();
        float closest = limit;
        std::array<Waiting, stackCapacity> stack;
        std::size_t top = 0;
        std::int32_t current = 0;
        while (true) {
            if (current >= 0) {
                const ScanWideTree::Node& node = nodes[static_cast<std::size_t>(current)];
                V tNear = zero, tFar = L::splat(closest);
                M inside = tNear <= tFar;
                #pragma GCC unroll 3
                for (std::size_t k = 0; k < 3; ++k) {
                    if (parallel[k]) {
                        inside = inside & (origin[k] >= L::load(node.bounds[0][k].data()))
                            & (origin[k] <= L::load(node.bounds[1][k].data()));
                        continue;
                    }
                    // The same values as the smaller and the larger of the two sides' parameters.
                    const V enter = (L::load(node.bounds[nearSide[k]][k].data()) - origin[k]) * inverse[k];
                    const V leave = (L::load(node.bounds[1 - nearSide[k]][k].data()) - origin[k]) * inverse[k];
                    tNear = L::maxOf(tNear, enter);
                    tFar = L::minOf(tFar, leave);
                }
                const int hitBits = L::bits(inside & (tNear <= tFar));
                if (hitBits != 0) {
                    alignas(32) float entries[lanes];
                    L::store(entries, tNear);
                    std::array<Waiting, lanes> hits;
                    const std::size_t n = sortedHits(hitBits, entries, node.child, hits);
                    // The nearest entry is taken now, the others wait farthest first.
                    for (std::size_t i = n; i-- > 1;)
                        stack[top++] = hits[i];
                    current = hits[0].reference;
                    continue;
                }
            } else {
                const auto leaf = static_cast<std::size_t>(~current);
                const std::size_t first = leaf / ScanWideTree::leafPackets;
                for (std::size_t k = 0; k <= leaf % ScanWideTree::leafPackets; ++k)
                    closest = crossing(packets[first + k], O, R, closest);
            }
            // The next waiting child that the ray still enters before the closest crossing.
            while (top > 0 && stack[top - 1].key > closest)
                --top;
            if (top == 0)
                return closest;
            current = stack[--top].reference;
        }
    }

    /// Lowers `best` to the least squared distance from p to a triangle of the packet when that
    /// is at most `best`; says whether there was one.
    [[gnu::always_inline]] QUOR_WIDE_TARGET static bool leafDistance(const ScanWideTree::Packet& packet, Float3 p,
                                                                    const std::array<V, 3>& point, float& best)
    {
        // Triangles whose box (grown by far more than the rounding of any point on it) lies
        // beyond the best distance cannot come nearer.
        const V grow = L::splat(ScanWideTree::padding), zero = L::splat(0.0f);
        V sum = zero;
        #pragma GCC unroll 3
        for (std::size_t k = 0; k < 3; ++k) {
            const V a = L::load(packet.corner[0][k].data()), b = L::load(packet.corner[1][k].data()),
                    c = L::load(packet.corner[2][k].data());
            const V lo = L::minOf(L::minOf(a, b), c) - grow, hi = L::maxOf(L::maxOf(a, b), c) + grow;
            const V d = L::maxOf(lo - point[k], zero) + L::minOf(hi - point[k], zero);
            sum = sum + d * d;
        }
        bool any = false;
        for (auto near = static_cast<unsigned>(L::bits(sum <= L::splat(best))); near != 0; near &= near - 1) {
            const auto lane = static_cast<std::size_t>(std::countr_zero(near));
            std::array<Float3, 3> t;
            for (std::size_t c = 0; c < 3; ++c)
                t[c] = Float3{packet.corner[c][0][lane], packet.corner[c][1][lane], packet.corner[c][2][lane]};
            const Float3 onTriangle = ScanMeasurementEngine::closestPointOnTriangle(p, t[0], t[1], t[2]);
            const float d2 = (onTriangle - p).lengthSquared();
            if (d2 <= best) {
                best = d2;
                any = true;
            }
        }
        return any;
    }

    /// ScanWideTree::nearestSquared.
    QUOR_WIDE_TARGET static bool nearestSquared(const ScanWideTree& tree, Float3 p, float& best)
    {
        const std::array<V, 3> point{L::splat(p.x), L::splat(p.y), L::splat(p.z)};
        const V zero = L::splat(0.0f);
        const ScanWideTree::Node* nodes = tree.m_nodes.data();
        const ScanWideTree::Packet* packets = tree.m_packets.data();
        std::array<Waiting, stackCapacity> stack;
        std::size_t top = 0;
        std::int32_t current = 0;
        bool any = false;
        while (true) {
            if (current >= 0) {
                const ScanWideTree::Node& node = nodes[static_cast<std::size_t>(current)];
                V sum = zero;
                #pragma GCC unroll 3
                for (std::size_t k = 0; k < 3; ++k) {
                    const V d = L::maxOf(L::load(node.bounds[0][k].data()) - point[k], zero)
                        + L::minOf(L::load(node.bounds[1][k].data()) - point[k], zero);
                    sum = sum + d * d;
                }
                // An unused lane's distance is not a number, which no comparison takes.
                const int hitBits = L::bits(sum <= L::splat(best));
                if (hitBits != 0) {
                    alignas(32) float distances[lanes];
                    L::store(distances, sum);
                    std::array<Waiting, lanes> hits;
                    const std::size_t n = sortedHits(hitBits, distances, node.child, hits);
                    for (std::size_t i = n; i-- > 1;)
                        stack[top++] = hits[i];
                    current = hits[0].reference;
                    continue;
                }
            } else {
                const auto leaf = static_cast<std::size_t>(~current);
                const std::size_t first = leaf / ScanWideTree::leafPackets;
                for (std::size_t k = 0; k <= leaf % ScanWideTree::leafPackets; ++k)
                    any = leafDistance(packets[first + k], p, point, best) || any;
            }
            while (top > 0 && stack[top - 1].key > best)
                --top;
            if (top == 0)
                return any;
            current = stack[--top].reference;
        }
    }
};

} // namespace quor::scans
