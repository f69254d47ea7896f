// SPDX-License-Identifier: LicenseRef-Quor
#include "scans/ScanTriangleIndex.h"

#include "scans/ScanMeasurementEngine.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <optional>

namespace quor::scans {

namespace {

constexpr float largest = std::numeric_limits<float>::max();
constexpr std::int64_t leafSize = 12;
constexpr float padding = 1e-4f;
// A median split halves every run, so the depth stays below 64 for any count; a traversal
// keeps at most one pending sibling per level.
constexpr std::size_t stackCapacity = 128;

bool isFinite(Float3 p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

Float3 minOf(Float3 a, Float3 b) { return {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)}; }
Float3 maxOf(Float3 a, Float3 b) { return {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)}; }

[[gnu::always_inline]] inline float boxDistanceSquared(Float3 p, Float3 minimum, Float3 maximum)
{
    float sum = 0.0f;
    for (int k = 0; k < 3; ++k) {
        const float d = std::max(minimum[k] - p[k], 0.0f) + std::min(maximum[k] - p[k], 0.0f);
        sum += d * d;
    }
    return sum;
}

/// A ray o + t·r with what every slab test of it needs computed once.
struct Ray {
    Float3 o, r;
    std::array<float, 3> inverse; ///< 1 / r per axis, 0 where the ray runs parallel to the slab
    std::array<bool, 3> parallel; ///< |r| below 1e-8 on the axis

    Ray(Float3 origin, Float3 direction) : o(origin), r(direction)
    {
        for (int k = 0; k < 3; ++k) {
            const auto i = static_cast<std::size_t>(k);
            parallel[i] = std::abs(r[k]) < 1e-8f;
            inverse[i] = parallel[i] ? 0.0f : 1.0f / r[k];
        }
    }
};

/// The entry parameter of the ray into the box grown by 1e-4, within [0, limit]. The
/// divisions by the direction are products with its inverse, which may differ from them in
/// the last bit; the box is padded by 1e-4 for exactly such differences.
[[gnu::always_inline]] inline std::optional<float> slab(const Ray& ray, float limit, Float3 minimum, Float3 maximum)
{
    float tNear = 0.0f, tFar = limit;
    for (int k = 0; k < 3; ++k) {
        const auto i = static_cast<std::size_t>(k);
        const float lo = minimum[k] - padding, hi = maximum[k] + padding;
        if (ray.parallel[i]) {
            if (ray.o[k] < lo || ray.o[k] > hi)
                return std::nullopt;
            continue;
        }
        const float t1 = (lo - ray.o[k]) * ray.inverse[i], t2 = (hi - ray.o[k]) * ray.inverse[i];
        tFar = std::min(tFar, std::max(t1, t2));
        tNear = std::max(tNear, std::min(t1, t2));
        if (tFar < tNear)
            return std::nullopt;
    }
    return tNear;
}

} // namespace

float nextFloatAbove(float value)
{
    if (std::isnan(value) || value == std::numeric_limits<float>::infinity())
        return value;
    if (value == 0.0f)
        return std::numeric_limits<float>::denorm_min();
    auto bits = std::bit_cast<std::uint32_t>(value);
    bits = value > 0.0f ? bits + 1 : bits - 1;
    return std::bit_cast<float>(bits);
}

ScanTriangleIndex::ScanTriangleIndex(const ScanMesh& mesh, const Float4x4& transform)
{
    std::vector<Float3> placed;
    placed.reserve(mesh.vertices.size());
    for (const Float3& v : mesh.vertices)
        placed.push_back(transformPoint(v, transform));
    const auto& idx = mesh.indices;
    m_triangles.reserve(idx.size() / 3);
    for (std::size_t i = 0; i + 2 < idx.size(); i += 3) {
        if (idx[i] >= placed.size() || idx[i + 1] >= placed.size() || idx[i + 2] >= placed.size())
            continue;
        const Float3 a = placed[idx[i]], b = placed[idx[i + 1]], c = placed[idx[i + 2]];
        // A placement that overflows gives corners no query could use, and a NaN key would
        // break the ordering of the split.
        if (!((b - a).cross(c - a).lengthSquared() > 1e-12f) || !isFinite(a) || !isFinite(b) || !isFinite(c))
            continue;
        m_triangles.push_back({a, b, c, minOf(minOf(a, b), c), maxOf(maxOf(a, b), c), (a + b + c) / 3.0f});
    }
    const auto n = static_cast<std::int64_t>(m_triangles.size());
    m_order.resize(m_triangles.size());
    for (std::int64_t i = 0; i < n; ++i)
        m_order[static_cast<std::size_t>(i)] = i;
    if (n > 0) {
        m_nodes.reserve(static_cast<std::size_t>(2 * n / 6 + 1));
        build(0, n);
    }
    // Indices are 32-bit, so the triangles (and the nodes) number below 2^31.
    m_packed.reserve(m_nodes.size());
    for (const Node& node : m_nodes)
        m_packed.push_back(node.count <= 0
                               ? PackedNode{node.minimum, static_cast<std::int32_t>(node.left), node.maximum,
                                            static_cast<std::int32_t>(node.right)}
                               : PackedNode{node.minimum, static_cast<std::int32_t>(node.start), node.maximum,
                                            static_cast<std::int32_t>(-node.count)});
    m_leafCorners.reserve(m_order.size());
    for (const std::int64_t i : m_order) {
        const Triangle& t = m_triangles[static_cast<std::size_t>(i)];
        m_leafCorners.push_back({t.a, t.b, t.c});
    }
}

std::int64_t ScanTriangleIndex::build(std::int64_t start, std::int64_t end)
{
    Float3 lo{largest, largest, largest}, hi{-largest, -largest, -largest};
    Float3 centreLo = lo, centreHi = hi;
    for (std::int64_t i = start; i < end; ++i) {
        const Triangle& t = m_triangles[static_cast<std::size_t>(m_order[static_cast<std::size_t>(i)])];
        lo = minOf(lo, t.minimum);
        hi = maxOf(hi, t.maximum);
        centreLo = minOf(centreLo, t.centroid);
        centreHi = maxOf(centreHi, t.centroid);
    }
    const auto index = static_cast<std::int64_t>(m_nodes.size());
    m_nodes.push_back({lo, hi, -1, -1, start, end - start});
    if (end - start <= leafSize)
        return index;
    const Float3 e = centreHi - centreLo;
    const int axis = (e.x >= e.y && e.x >= e.z) ? 0 : (e.z > e.y ? 2 : 1);
    const std::int64_t mid = start + (end - start) / 2;
    // Only the split into halves matters (equal keys may fall either way), so a selection
    // does what a full sort of the run would, in linear time.
    const auto first = m_order.begin() + start;
    std::nth_element(first, m_order.begin() + mid, m_order.begin() + end, [this, axis](std::int64_t a, std::int64_t b) {
        return m_triangles[static_cast<std::size_t>(a)].centroid[axis]
            < m_triangles[static_cast<std::size_t>(b)].centroid[axis];
    });
    const std::int64_t left = build(start, mid);
    const std::int64_t right = build(mid, end);
    Node& node = m_nodes[static_cast<std::size_t>(index)];
    node.left = left;
    node.right = right;
    node.count = 0;
    return index;
}

bool ScanTriangleIndex::nearest(Float3 p, float& best, Float3& found) const
{
    std::array<std::int32_t, stackCapacity> stack;
    std::size_t top = 0;
    stack[top++] = 0;
    bool any = false;
    while (top > 0) {
        const PackedNode& node = m_packed[static_cast<std::size_t>(stack[--top])];
        if (boxDistanceSquared(p, node.minimum, node.maximum) > best)
            continue;
        if (node.second >= 0) {
            const PackedNode& l = m_packed[static_cast<std::size_t>(node.first)];
            const PackedNode& r = m_packed[static_cast<std::size_t>(node.second)];
            const float dL = boxDistanceSquared(p, l.minimum, l.maximum);
            const float dR = boxDistanceSquared(p, r.minimum, r.maximum);
            // The nearer child goes on last so it is searched first.
            if (dR > dL) {
                if (dR <= best)
                    stack[top++] = node.second;
                if (dL <= best)
                    stack[top++] = node.first;
            } else {
                if (dL <= best)
                    stack[top++] = node.first;
                if (dR <= best)
                    stack[top++] = node.second;
            }
            continue;
        }
        for (std::int32_t i = node.first; i < node.first - node.second; ++i) {
            const auto& t = m_leafCorners[static_cast<std::size_t>(i)];
            const Float3 q = ScanMeasurementEngine::closestPointOnTriangle(p, t[0], t[1], t[2]);
            const float d2 = (q - p).lengthSquared();
            if (d2 <= best) {
                best = d2;
                found = q;
                any = true;
            }
        }
    }
    return any;
}

std::optional<Float3> ScanTriangleIndex::closestPoint(Float3 p, float maximumDistance) const
{
    if (!(maximumDistance > 0.0f) || m_nodes.empty())
        return std::nullopt;
    float best = maximumDistance * maximumDistance;
    Float3 found;
    // The square of a subnormal or huge radius is rounded; the root keeps the radius exact.
    if (nearest(p, best, found) && std::sqrt(best) <= maximumDistance)
        return found;
    return std::nullopt;
}

float ScanTriangleIndex::distance(Float3 p, float maximumDistance) const
{
    if (maximumDistance > 0.0f && !m_nodes.empty()) {
        float best = maximumDistance * maximumDistance;
        Float3 found;
        if (nearest(p, best, found) && std::sqrt(best) <= maximumDistance)
            return std::sqrt(best);
    }
    return nextFloatAbove(maximumDistance);
}

float ScanTriangleIndex::signedDistance(Float3 p, std::optional<Float3> direction, float maximumDistance) const
{
    if (direction)
        if (const auto depth = depthAlong(p, *direction))
            return -*depth;
    return distance(p, maximumDistance);
}

std::optional<float> ScanTriangleIndex::depthAlong(Float3 p, Float3 d) const
{
    if (m_nodes.empty())
        return std::nullopt;
    const Node& root = m_nodes.front();
    const Float3 centre = (root.minimum + root.maximum) * 0.5f;
    const Float3 half = (root.maximum - root.minimum) * 0.5f;
    const float reach = d.dot(centre - p) + std::abs(d.x) * half.x + std::abs(d.y) * half.y + std::abs(d.z) * half.z;
    if (!std::isfinite(reach) || reach <= 1e-4f)
        return std::nullopt;
    const float tMax = reach + 1e-4f;
    const Float3 o = p + d * tMax;
    const Float3 r = -d;
    const Ray ray(o, r);
    float closest = tMax;
    const auto rootEntry = slab(ray, tMax, root.minimum, root.maximum);
    if (!rootEntry)
        return std::nullopt;
    std::array<std::pair<std::int32_t, float>, stackCapacity> stack;
    std::size_t top = 0;
    stack[top++] = {0, *rootEntry};
    while (top > 0) {
        const auto [index, entry] = stack[--top];
        if (entry > closest)
            continue;
        const PackedNode& node = m_packed[static_cast<std::size_t>(index)];
        if (node.second >= 0) {
            const PackedNode& l = m_packed[static_cast<std::size_t>(node.first)];
            const PackedNode& rn = m_packed[static_cast<std::size_t>(node.second)];
            const auto hitL = slab(ray, closest, l.minimum, l.maximum);
            const auto hitR = slab(ray, closest, rn.minimum, rn.maximum);
            if (hitL && hitR) {
                // The nearer entry is popped first; on a tie the left child.
                if (*hitL <= *hitR) {
                    stack[top++] = {node.second, *hitR};
                    stack[top++] = {node.first, *hitL};
                } else {
                    stack[top++] = {node.first, *hitL};
                    stack[top++] = {node.second, *hitR};
                }
            } else if (hitL) {
                stack[top++] = {node.first, *hitL};
            } else if (hitR) {
                stack[top++] = {node.second, *hitR};
            }
            continue;
        }
        for (std::int32_t i = node.first; i < node.first - node.second; ++i) {
            const auto& corners = m_leafCorners[static_cast<std::size_t>(i)];
            const Float3 a = corners[0];
            const Float3 e1 = corners[1] - a, e2 = corners[2] - a;
            const Float3 pv = r.cross(e2);
            const float det = e1.dot(pv);
            if (std::abs(det) <= 1e-8f)
                continue;
            const Float3 tv = o - a;
            const float u = tv.dot(pv) / det;
            if (u < -1e-5f || u > 1.00001f)
                continue;
            const Float3 qv = tv.cross(e1);
            const float v = r.dot(qv) / det;
            const float hit = e2.dot(qv) / det;
            if (v >= -1e-5f && u + v <= 1.00001f && hit >= 0.0f && hit < closest)
                closest = hit;
        }
    }
    const float depth = tMax - closest;
    if (depth > 1e-4f)
        return depth;
    return std::nullopt;
}

std::optional<ScanTriangleIndex::RayHit> ScanTriangleIndex::firstHit(
    Float3 origin, Float3 direction, const std::function<bool(const RayHit&)>& accept) const
{
    if (m_nodes.empty() || !isFinite(origin) || !isFinite(direction))
        return std::nullopt;
    const Ray ray(origin, direction);
    float closest = largest;
    std::optional<RayHit> best;
    const auto rootEntry = slab(ray, closest, m_nodes.front().minimum, m_nodes.front().maximum);
    if (!rootEntry)
        return std::nullopt;
    std::array<std::pair<std::int32_t, float>, stackCapacity> stack;
    std::size_t top = 0;
    stack[top++] = {0, *rootEntry};
    while (top > 0) {
        const auto [index, entry] = stack[--top];
        if (entry > closest)
            continue;
        const PackedNode& node = m_packed[static_cast<std::size_t>(index)];
        if (node.second >= 0) {
            const PackedNode& l = m_packed[static_cast<std::size_t>(node.first)];
            const PackedNode& rn = m_packed[static_cast<std::size_t>(node.second)];
            const auto hitL = slab(ray, closest, l.minimum, l.maximum);
            const auto hitR = slab(ray, closest, rn.minimum, rn.maximum);
            // The nearer child is popped first.
            if (hitL && hitR && *hitL > *hitR) {
                stack[top++] = {node.first, *hitL};
                stack[top++] = {node.second, *hitR};
            } else {
                if (hitR)
                    stack[top++] = {node.second, *hitR};
                if (hitL)
                    stack[top++] = {node.first, *hitL};
            }
            continue;
        }
        for (std::int32_t i = node.first; i < node.first - node.second; ++i) {
            const auto& corners = m_leafCorners[static_cast<std::size_t>(i)];
            const Float3 a = corners[0];
            const Float3 e1 = corners[1] - a, e2 = corners[2] - a;
            const Float3 pv = direction.cross(e2);
            const float det = e1.dot(pv);
            if (std::abs(det) <= 1e-12f)
                continue;
            const Float3 tv = origin - a;
            const float u = tv.dot(pv) / det;
            if (u < 0.0f || u > 1.0f)
                continue;
            const Float3 qv = tv.cross(e1);
            const float v = direction.dot(qv) / det;
            const float t = e2.dot(qv) / det;
            if (v < 0.0f || u + v > 1.0f || !(t > 0.0f) || t >= closest)
                continue;
            const RayHit hit{t, origin + direction * t, det > 0.0f};
            if (!accept(hit))
                continue;
            closest = t;
            best = hit;
        }
    }
    return best;
}

} // namespace quor::scans
