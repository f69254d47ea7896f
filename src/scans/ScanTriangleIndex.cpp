// SPDX-License-Identifier: LicenseRef-Quor
#include "scans/ScanTriangleIndex.h"

#include "scans/ScanMeasurementEngine.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quor::scans {

namespace {

constexpr float largest = std::numeric_limits<float>::max();
constexpr std::int64_t leafSize = 12;
constexpr float padding = 1e-4f;
// A median split halves every run, so the depth stays below 64 for any count; a traversal
// keeps at most one pending sibling per level.
constexpr std::size_t stackCapacity = 128;

/// A node waiting on a ray traversal's stack with its entry parameter. Trivial, so that a
/// stack of them is not filled in before every query.
struct PendingNode {
    std::int32_t index;
    float entry;
};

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

#if defined(__SSE2__)
/// The corner of a packed node's box as lanes (x, y, z, 0): the fourth lane would hold the
/// bits of a node number, which as a float is subnormal and slows every operation on it.
[[gnu::always_inline]] inline __m128 cornerLanes(const Float3& corner)
{
    return _mm_and_ps(_mm_loadu_ps(&corner.x), _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0)));
}
#endif

/// A point as the four lanes (x, y, z, 0) the node tests below take.
struct QueryPoint {
    Float3 p;
#if defined(__SSE2__)
    __m128 lanes;
    explicit QueryPoint(Float3 point) : p(point), lanes(_mm_setr_ps(point.x, point.y, point.z, 0.0f)) {}
#else
    explicit QueryPoint(Float3 point) : p(point) {}
#endif
};

/// `boxDistanceSquared` of a box whose corners are each followed by four more readable bytes
/// (a packed node's), on four lanes at once: the same operations in the same order, so the
/// same value.
[[gnu::always_inline]] inline float boxDistanceSquared(const QueryPoint& q, const Float3& minimum, const Float3& maximum)
{
#if defined(__SSE2__)
    const __m128 zero = _mm_setzero_ps();
    // max(minimum - p, 0) + min(maximum - p, 0), with std::max's and std::min's operand order.
    const __m128 below = _mm_max_ps(zero, _mm_sub_ps(cornerLanes(minimum), q.lanes));
    const __m128 above = _mm_min_ps(zero, _mm_sub_ps(cornerLanes(maximum), q.lanes));
    const __m128 d = _mm_add_ps(below, above);
    const __m128 squares = _mm_mul_ps(d, d);
    const float x = _mm_cvtss_f32(squares);
    const float y = _mm_cvtss_f32(_mm_shuffle_ps(squares, squares, _MM_SHUFFLE(1, 1, 1, 1)));
    const float z = _mm_cvtss_f32(_mm_shuffle_ps(squares, squares, _MM_SHUFFLE(2, 2, 2, 2)));
    return (x + y) + z;
#else
    return boxDistanceSquared(q.p, minimum, maximum);
#endif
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
    std::vector<ScanWideTree::Binary> binary;
    binary.reserve(m_nodes.size());
    for (const Node& node : m_nodes)
        binary.push_back({static_cast<std::int32_t>(node.left), static_cast<std::int32_t>(node.right),
                          static_cast<std::int32_t>(node.start), static_cast<std::int32_t>(node.count)});
    m_wide = ScanWideTree(m_leafCorners, binary);
    if (!m_nodes.empty()) {
        const Node& root = m_nodes.front();
        m_rootCentre = (root.minimum + root.maximum) * 0.5f;
        m_rootHalf = (root.maximum - root.minimum) * 0.5f;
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

bool ScanTriangleIndex::nearest(Float3 p, float& best, Float3& found, std::int32_t* triangle) const
{
    // Nodes put aside with the squared distance of their box (as measured then), nearest on
    // top. The nearer child of an inner node is searched straight away rather than through the
    // stack: the same order, without a store and a load in between.
    struct Aside {
        std::int32_t index;
        float distance;
    };
    std::array<Aside, stackCapacity> stack;
    std::size_t top = 0;
    bool any = false;
    const QueryPoint query(p);
    if (boxDistanceSquared(query, m_packed.front().minimum, m_packed.front().maximum) > best)
        return false;
    std::int32_t current = 0;
    while (true) {
        const PackedNode& node = m_packed[static_cast<std::size_t>(current)];
        if (node.second >= 0) {
            const PackedNode& l = m_packed[static_cast<std::size_t>(node.first)];
            const PackedNode& r = m_packed[static_cast<std::size_t>(node.second)];
            const float dL = boxDistanceSquared(query, l.minimum, l.maximum);
            const float dR = boxDistanceSquared(query, r.minimum, r.maximum);
            // The nearer child first; on equal distances the right one.
            const bool leftFirst = dR > dL;
            const Aside nearer = leftFirst ? Aside{node.first, dL} : Aside{node.second, dR};
            const Aside farther = leftFirst ? Aside{node.second, dR} : Aside{node.first, dL};
            if (farther.distance <= best)
                stack[top++] = farther;
            if (nearer.distance <= best) {
                current = nearer.index;
                continue;
            }
        } else {
            for (std::int32_t i = node.first; i < node.first - node.second; ++i) {
                const auto& t = m_leafCorners[static_cast<std::size_t>(i)];
                // A triangle whose box, grown by far more than the rounding of any point on
                // it, lies beyond the best distance cannot come nearer.
                const Float3 low = minOf(minOf(t[0], t[1]), t[2]) - Float3{padding, padding, padding};
                const Float3 high = maxOf(maxOf(t[0], t[1]), t[2]) + Float3{padding, padding, padding};
                if (boxDistanceSquared(p, low, high) > best)
                    continue;
                const Float3 q = ScanMeasurementEngine::closestPointOnTriangle(p, t[0], t[1], t[2]);
                const float d2 = (q - p).lengthSquared();
                if (d2 <= best) {
                    best = d2;
                    found = q;
                    any = true;
                    if (triangle)
                        *triangle = i;
                }
            }
        }
        // The next node put aside that is still within reach.
        while (top > 0 && stack[top - 1].distance > best)
            --top;
        if (top == 0)
            return any;
        current = stack[--top].index;
    }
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

std::optional<ScanTriangleIndex::SurfacePoint> ScanTriangleIndex::closestSurfacePoint(Float3 p,
                                                                                    float maximumDistance) const
{
    if (!(maximumDistance > 0.0f) || m_nodes.empty())
        return std::nullopt;
    float best = maximumDistance * maximumDistance;
    Float3 found;
    std::int32_t triangle = -1;
    if (!nearest(p, best, found, &triangle) || !(std::sqrt(best) <= maximumDistance) || triangle < 0)
        return std::nullopt;
    const auto& t = m_leafCorners[static_cast<std::size_t>(triangle)];
    // Triangles too small to have a direction were left out when the index was built.
    return SurfacePoint{found, (t[1] - t[0]).cross(t[2] - t[0]).normalized()};
}

[[gnu::always_inline]] inline float ScanTriangleIndex::distanceWithin(Float3 p, float maximumDistance) const
{
    if (maximumDistance > 0.0f && !m_nodes.empty()) {
        float best = maximumDistance * maximumDistance;
        // Most points a pass asks about lie well away from the whole surface. The packed root
        // is the same box, tested on lanes without a branch.
        if (boxDistanceSquared(QueryPoint(p), m_packed.front().minimum, m_packed.front().maximum) > best)
            return nextFloatAbove(maximumDistance);
        if (m_wide.nearestSquared(p, best) && std::sqrt(best) <= maximumDistance)
            return std::sqrt(best);
    }
    return nextFloatAbove(maximumDistance);
}

float ScanTriangleIndex::distance(Float3 p, float maximumDistance) const
{
    return distanceWithin(p, maximumDistance);
}

[[gnu::always_inline]] inline float ScanTriangleIndex::depthBeyond(Float3 p, Float3 d) const
{
    if (m_nodes.empty())
        return 0.0f;
    const Float3 half = m_rootHalf;
    const float reach = d.dot(m_rootCentre - p) + std::abs(d.x) * half.x + std::abs(d.y) * half.y + std::abs(d.z) * half.z;
    if (!std::isfinite(reach) || reach <= 1e-4f)
        return 0.0f;
    const float tMax = reach + 1e-4f;
    const Float3 o = p + d * tMax;
    const Float3 r = -d;
    // The wide tree's root boxes turn away a ray that misses the surface's box.
    const float closest = m_wide.firstCrossing(o, r, tMax);
    const float depth = tMax - closest;
    return depth > 1e-4f ? depth : 0.0f;
}

float ScanTriangleIndex::signedDistance(Float3 p, std::optional<Float3> direction, float maximumDistance) const
{
    if (direction)
        if (const float depth = depthBeyond(p, *direction); depth > 0.0f)
            return -depth;
    return distanceWithin(p, maximumDistance);
}

std::optional<float> ScanTriangleIndex::depthAlong(Float3 p, Float3 d) const
{
    if (const float depth = depthBeyond(p, d); depth > 0.0f)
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
    std::array<PendingNode, stackCapacity> stack;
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
