// SPDX-License-Identifier: LicenseRef-Quor
#include "scans/ScanSurfacePath.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quor::scans {

namespace {

constexpr std::size_t limit32 = 2147483646;

struct WeldKey {
    std::int64_t x, y, z;
    bool operator==(const WeldKey&) const = default;
};
/// The welded vertex of each weld key seen so far: open addressing with linear probing over a
/// power-of-two table at most half full (the welding is the topology's largest cost).
class WeldTable {
public:
    explicit WeldTable(std::size_t expected)
    {
        std::size_t size = 16;
        while (size < expected * 2)
            size *= 2;
        m_slots.resize(size);
        m_mask = size - 1;
    }
    /// The welded vertex of `key`, or `fresh` stored as its welded vertex when the key is new.
    std::int32_t findOrAdd(const WeldKey& key, std::int32_t fresh)
    {
        std::uint64_t h = static_cast<std::uint64_t>(key.x) * 0x9E3779B97F4A7C15ull;
        h ^= (static_cast<std::uint64_t>(key.y) + 0x7F4A7C159E3779B9ull) * 0xBF58476D1CE4E5B9ull;
        h ^= (static_cast<std::uint64_t>(key.z) + 0x94D049BB133111EBull) * 0x94D049BB133111EBull;
        h ^= h >> 31;
        for (std::size_t i = static_cast<std::size_t>(h) & m_mask;; i = (i + 1) & m_mask) {
            Slot& slot = m_slots[i];
            if (slot.vertex < 0) {
                slot = {key, fresh};
                return fresh;
            }
            if (slot.key == key)
                return slot.vertex;
        }
    }

private:
    struct Slot {
        WeldKey key{0, 0, 0};
        std::int32_t vertex = -1;
    };
    std::vector<Slot> m_slots;
    std::size_t m_mask = 0;
};

/// The weld coordinate of one axis, rounded half away from zero; nothing when not finite or
/// too large to be an integer key (a bounds record that does not enclose the vertices).
std::optional<std::int64_t> weldCoordinate(float value, float minimum, float cell)
{
    const double k = std::round((static_cast<double>(value) - static_cast<double>(minimum)) / static_cast<double>(cell));
    if (!std::isfinite(k) || std::abs(k) > 4.0e18)
        return std::nullopt;
    return static_cast<std::int64_t>(k);
}

float triangleDistanceSquared(Float3 p, Float3 a, Float3 b, Float3 c)
{
    float sum = 0.0f;
    for (int k = 0; k < 3; ++k) {
        const float lo = std::min({a[k], b[k], c[k]}), hi = std::max({a[k], b[k], c[k]});
        const float d = std::max(lo - p[k], 0.0f) + std::min(hi - p[k], 0.0f);
        sum += d * d;
    }
    return sum;
}

enum class NodeKind : std::uint8_t { start, end, vertex, edge };

/// A node of the search graph: a welded vertex, the midpoint of an edge (a < b) or an end.
struct SurfaceNode {
    NodeKind kind = NodeKind::start;
    std::int32_t a = -1, b = -1;
};

/// The graph's nodes numbered densely: vertices first, then the edges (each once, grouped by
/// their smaller vertex), then the start and the end. The steps of the search live in arrays
/// over these numbers, so no node is hashed.
class NodeIndex {
public:
    explicit NodeIndex(const SurfaceTopology& t) : m_vertexCount(static_cast<std::int64_t>(t.vertices.size()))
    {
        m_offset.reserve(t.vertices.size() + 1);
        std::vector<std::int32_t> around;
        for (std::size_t v = 0; v < t.vertices.size(); ++v) {
            m_offset.push_back(static_cast<std::int64_t>(m_neighbour.size()));
            around.clear();
            for (std::int32_t corner = t.firstIncident[v]; corner >= 0;
                 corner = t.nextIncident[static_cast<std::size_t>(corner)])
                for (std::int32_t other : t.faces[static_cast<std::size_t>(corner / 3)])
                    if (other > static_cast<std::int32_t>(v))
                        around.push_back(other);
            std::ranges::sort(around);
            const auto last = std::ranges::unique(around);
            around.erase(last.begin(), last.end());
            m_neighbour.insert(m_neighbour.end(), around.begin(), around.end());
        }
        m_offset.push_back(static_cast<std::int64_t>(m_neighbour.size()));
        // The owner of each edge, for turning an edge's number back into its vertices.
        m_owner.resize(m_neighbour.size());
        for (std::size_t v = 0; v + 1 < m_offset.size(); ++v)
            for (std::int64_t e = m_offset[v]; e < m_offset[v + 1]; ++e)
                m_owner[static_cast<std::size_t>(e)] = static_cast<std::int32_t>(v);
    }

    std::int64_t size() const { return m_vertexCount + static_cast<std::int64_t>(m_neighbour.size()) + 2; }
    std::int64_t start() const { return size() - 2; }
    std::int64_t end() const { return size() - 1; }
    std::int64_t vertex(std::int32_t v) const { return v; }
    /// The number of edge (a, b), a < b, both corners of one kept face.
    std::int64_t edge(std::int32_t a, std::int32_t b) const
    {
        const auto first = m_neighbour.begin() + m_offset[static_cast<std::size_t>(a)];
        const auto last = m_neighbour.begin() + m_offset[static_cast<std::size_t>(a) + 1];
        return m_vertexCount + (std::lower_bound(first, last, b) - m_neighbour.begin());
    }
    SurfaceNode node(std::int64_t id) const
    {
        if (id == start())
            return {NodeKind::start};
        if (id == end())
            return {NodeKind::end};
        if (id < m_vertexCount)
            return {NodeKind::vertex, static_cast<std::int32_t>(id)};
        const auto e = static_cast<std::size_t>(id - m_vertexCount);
        return {NodeKind::edge, m_owner[e], m_neighbour[e]};
    }

private:
    std::int64_t m_vertexCount;
    std::vector<std::int64_t> m_offset;
    std::vector<std::int32_t> m_neighbour;
    std::vector<std::int32_t> m_owner;
};

/// A binary min-heap on priority; ties keep the order the sifting gives.
class SurfaceQueue {
public:
    struct Entry {
        float priority = 0.0f;
        float cost = 0.0f;
        std::int32_t node = 0; ///< 12 bytes an entry keep the heap small in the cache
    };

    void reserve(std::size_t count) { m_entries.reserve(count); }

    void push(Entry entry)
    {
        m_entries.push_back(entry);
        std::size_t i = m_entries.size() - 1;
        while (i > 0) {
            const std::size_t parent = (i - 1) / 2;
            if (!(m_entries[parent].priority > m_entries[i].priority))
                break;
            std::swap(m_entries[parent], m_entries[i]);
            i = parent;
        }
    }

    std::optional<Entry> pop()
    {
        if (m_entries.empty())
            return std::nullopt;
        const Entry first = m_entries.front();
        m_entries.front() = m_entries.back();
        m_entries.pop_back();
        std::size_t i = 0;
        const std::size_t n = m_entries.size();
        while (true) {
            const std::size_t left = 2 * i + 1, right = left + 1;
            std::size_t chosen = i;
            if (left < n && m_entries[left].priority < m_entries[chosen].priority)
                chosen = left;
            if (right < n && m_entries[right].priority < m_entries[chosen].priority)
                chosen = right;
            if (chosen == i)
                break;
            std::swap(m_entries[i], m_entries[chosen]);
            i = chosen;
        }
        return first;
    }

private:
    std::vector<Entry> m_entries;
};

class Search {
public:
    explicit Search(const SurfaceTopology& topology)
        : m_t(topology), m_index(topology)
    {
        // Queue entries and steps number nodes in 32 bits; a larger graph gets no search.
        if (m_index.size() <= std::numeric_limits<std::int32_t>::max())
            m_steps.resize(static_cast<std::size_t>(m_index.size()));
    }

    Float3 position(const SurfaceNode& n) const
    {
        switch (n.kind) {
        case NodeKind::start:
            return m_t.start.point;
        case NodeKind::end:
            return m_t.end.point;
        case NodeKind::vertex:
            return m_t.vertices[static_cast<std::size_t>(n.a)];
        case NodeKind::edge:
            return (m_t.vertices[static_cast<std::size_t>(n.a)] + m_t.vertices[static_cast<std::size_t>(n.b)]) * 0.5f;
        }
        return {};
    }

    /// The node sequence from start to end, or nothing when the end is not reached.
    std::optional<std::vector<SurfaceNode>> run(const std::atomic<bool>& cancelled)
    {
        const std::int64_t start = m_index.start(), end = m_index.end();
        if (m_steps.empty())
            return std::nullopt;
        m_steps[static_cast<std::size_t>(start)] = {0.0f, static_cast<std::int32_t>(start)};
        m_queue.reserve(static_cast<std::size_t>(m_index.size()));
        m_queue.push({0.0f, 0.0f, static_cast<std::int32_t>(start)});
        std::size_t pops = 0;
        while (auto entry = m_queue.pop()) {
            if (pops++ % 256 == 0 && cancelled.load(std::memory_order_relaxed))
                return std::nullopt;
            // A stale entry: its node was reached more cheaply since it was queued.
            if (m_steps[static_cast<std::size_t>(entry->node)].cost != entry->cost)
                continue;
            if (entry->node == end)
                break;
            expand(entry->node, entry->cost);
        }
        std::vector<SurfaceNode> nodes;
        std::int64_t at = end;
        // Costs only fall along `previous`, so the walk ends; the bound guards it anyway.
        for (std::int64_t guard = 0; guard <= m_index.size(); ++guard) {
            if (m_steps[static_cast<std::size_t>(at)].previous < 0)
                return std::nullopt;
            nodes.push_back(m_index.node(at));
            if (at == start) {
                std::ranges::reverse(nodes);
                return nodes;
            }
            at = m_steps[static_cast<std::size_t>(at)].previous;
        }
        return std::nullopt;
    }

private:
    static constexpr float unreached = std::numeric_limits<float>::infinity();

    void expand(std::int64_t id, float cost)
    {
        const SurfaceNode node = m_index.node(id);
        const Float3 from = position(node);
        switch (node.kind) {
        case NodeKind::start:
            relax(m_t.start.face, id, from, cost);
            break;
        case NodeKind::vertex:
            for (std::int32_t corner = m_t.firstIncident[static_cast<std::size_t>(node.a)]; corner >= 0;
                 corner = m_t.nextIncident[static_cast<std::size_t>(corner)])
                relax(corner / 3, id, from, cost);
            break;
        case NodeKind::edge:
            for (std::int32_t corner = m_t.firstIncident[static_cast<std::size_t>(node.a)]; corner >= 0;
                 corner = m_t.nextIncident[static_cast<std::size_t>(corner)]) {
                const auto& face = m_t.faces[static_cast<std::size_t>(corner / 3)];
                if (face[0] == node.b || face[1] == node.b || face[2] == node.b)
                    relax(corner / 3, id, from, cost);
            }
            break;
        case NodeKind::end:
            break;
        }
    }

    /// The face's corners, its edges (0-1, 1-2, 0-2) and, on the end's face, the end.
    void relax(std::int64_t faceIndex, std::int64_t from, Float3 at, float cost)
    {
        const auto& f = m_t.faces[static_cast<std::size_t>(faceIndex)];
        for (std::int32_t v : f)
            reach(m_index.vertex(v), m_t.vertices[static_cast<std::size_t>(v)], from, at, cost);
        const std::array<std::pair<std::int32_t, std::int32_t>, 3> edges{{{f[0], f[1]}, {f[1], f[2]}, {f[0], f[2]}}};
        for (const auto& [a, b] : edges) {
            const Float3 mid = (m_t.vertices[static_cast<std::size_t>(a)] + m_t.vertices[static_cast<std::size_t>(b)]) * 0.5f;
            reach(m_index.edge(std::min(a, b), std::max(a, b)), mid, from, at, cost);
        }
        if (faceIndex == m_t.end.face)
            reach(m_index.end(), m_t.end.point, from, at, cost);
    }

    void reach(std::int64_t target, Float3 there, std::int64_t from, Float3 at, float cost)
    {
        const float next = cost + (at - there).length();
        // No step yet (unreached) takes any finite cost; a step only a strictly lower one.
        Step& step = m_steps[static_cast<std::size_t>(target)];
        if (!(next < step.cost))
            return;
        step = {next, static_cast<std::int32_t>(from)};
        m_queue.push({next + (there - m_t.end.point).length(), next, static_cast<std::int32_t>(target)});
    }

    const SurfaceTopology& m_t;
    NodeIndex m_index;
    /// Per node: the path length from the start and the node it was reached from (-1: none
    /// yet, so any finite length is taken). Node numbers fit 32 bits (checked before the run).
    struct Step {
        float cost = unreached;
        std::int32_t previous = -1;
    };
    std::vector<Step> m_steps;
    SurfaceQueue m_queue;
};

/// Slides the points of edge nodes along their edges to where the line between their
/// neighbours, unfolded about the edge, crosses it. False when cancelled.
bool straighten(std::vector<Float3>& points, const std::vector<SurfaceNode>& nodes, const SurfaceTopology& t,
                const std::atomic<bool>& cancelled)
{
    if (points.size() < 3)
        return true;
    for (int sweep = 0; sweep < 24; ++sweep) {
        if (cancelled.load(std::memory_order_relaxed))
            return false;
        bool moved = false;
        const std::size_t inner = points.size() - 2;
        for (std::size_t k = 0; k < inner; ++k) {
            const std::size_t i = sweep % 2 == 0 ? k + 1 : points.size() - 2 - k;
            const SurfaceNode& node = nodes[i];
            if (node.kind != NodeKind::edge)
                continue;
            const Float3 va = t.vertices[static_cast<std::size_t>(node.a)];
            const Float3 line = t.vertices[static_cast<std::size_t>(node.b)] - va;
            const float length = line.length();
            if (!(length > 0.0f))
                continue;
            const Float3 r = line / length;
            const Float3 n = points[i - 1] - va, s = points[i + 1] - va;
            const float tN = r.dot(n), tS = r.dot(s);
            const float nPerp = (n - r * tN).length(), sPerp = (s - r * tS).length();
            if (!(nPerp + sPerp > 1e-7f))
                continue;
            const float along = std::clamp((tN * sPerp + tS * nPerp) / (nPerp + sPerp), 0.0f, length);
            const Float3 next = va + r * along;
            if ((next - points[i]).length() >= 1e-4f)
                moved = true;
            points[i] = next;
        }
        if (!moved)
            break;
    }
    return true;
}

} // namespace

std::optional<SurfaceTopology> SurfaceTopology::make(const LoadedScanModel& model, Float3 start, Float3 end,
                                                     const std::atomic<bool>& cancelled)
{
    const ScanMesh& mesh = model.mesh;
    const Float3 extent = mesh.bounds.maximum - mesh.bounds.minimum;
    const float cell = std::max(extent.maxComponent() * 1e-6f, 1e-4f);
    if (!std::isfinite(cell) || mesh.vertices.size() > limit32 || mesh.indices.size() > limit32)
        return std::nullopt;

    SurfaceTopology t;
    t.start = {start, -1, {}, std::numeric_limits<float>::infinity()};
    t.end = {end, -1, {}, std::numeric_limits<float>::infinity()};
    std::vector<std::int32_t> welded(mesh.vertices.size());
    WeldTable keys(mesh.vertices.size());
    for (std::size_t i = 0; i < mesh.vertices.size(); ++i) {
        if (i % 4096 == 0 && cancelled.load(std::memory_order_relaxed))
            return std::nullopt;
        const Float3 v = mesh.vertices[i];
        const auto x = weldCoordinate(v.x, mesh.bounds.minimum.x, cell);
        const auto y = weldCoordinate(v.y, mesh.bounds.minimum.y, cell);
        const auto z = weldCoordinate(v.z, mesh.bounds.minimum.z, cell);
        if (!x || !y || !z)
            return std::nullopt;
        const auto fresh = static_cast<std::int32_t>(t.vertices.size());
        const std::int32_t at = keys.findOrAdd(WeldKey{*x, *y, *z}, fresh);
        if (at == fresh)
            t.vertices.push_back(transformPoint(v, model.transform));
        welded[i] = at;
    }
    t.firstIncident.assign(t.vertices.size(), -1);

    const auto& idx = mesh.indices;
    for (std::size_t i = 0, triple = 0; i + 2 < idx.size(); i += 3, ++triple) {
        if (triple % 4096 == 0 && cancelled.load(std::memory_order_relaxed))
            return std::nullopt;
        if (idx[i] >= welded.size() || idx[i + 1] >= welded.size() || idx[i + 2] >= welded.size())
            continue;
        const std::array<std::int32_t, 3> f{welded[idx[i]], welded[idx[i + 1]], welded[idx[i + 2]]};
        if (f[0] == f[1] || f[1] == f[2] || f[0] == f[2])
            continue;
        const Float3 a = t.vertices[static_cast<std::size_t>(f[0])], b = t.vertices[static_cast<std::size_t>(f[1])],
                     c = t.vertices[static_cast<std::size_t>(f[2])];
        if ((b - a).cross(c - a).lengthSquared() == 0.0f)
            continue;
        const auto faceIndex = static_cast<std::int64_t>(t.faces.size());
        for (Anchor* anchor : {&t.start, &t.end}) {
            // Once an anchor lies within 1e-5 mm of a face it stops improving.
            if (!(anchor->squaredDistance > 1e-10f) || triangleDistanceSquared(anchor->query, a, b, c) > anchor->squaredDistance)
                continue;
            const Float3 q = ScanMeasurementEngine::closestPointOnTriangle(anchor->query, a, b, c);
            const float d2 = (q - anchor->query).lengthSquared();
            if (d2 < anchor->squaredDistance) {
                anchor->face = faceIndex;
                anchor->point = q;
                anchor->squaredDistance = d2;
            }
        }
        t.faces.push_back(f);
        for (std::int32_t k = 0; k < 3; ++k) {
            const auto vertex = static_cast<std::size_t>(f[static_cast<std::size_t>(k)]);
            t.nextIncident.push_back(t.firstIncident[vertex]);
            t.firstIncident[vertex] = static_cast<std::int32_t>(3 * faceIndex + k);
        }
    }
    if (t.start.face < 0 || t.end.face < 0 || cancelled.load(std::memory_order_relaxed))
        return std::nullopt;
    return t;
}

std::optional<ScanMeasurementEngine::SurfacePath> surfacePath(const LoadedScanModel& model, Float3 start, Float3 end,
                                                              const std::atomic<bool>& cancelled)
{
    if (cancelled.load(std::memory_order_relaxed))
        return std::nullopt;
    const auto topology = SurfaceTopology::make(model, start, end, cancelled);
    if (!topology)
        return std::nullopt;
    if (topology->start.face == topology->end.face) {
        const Float3 a = topology->start.point, b = topology->end.point;
        return ScanMeasurementEngine::SurfacePath{{a, b}, (b - a).length()};
    }
    Search search(*topology);
    const auto nodes = search.run(cancelled);
    if (!nodes)
        return std::nullopt;
    std::vector<Float3> points;
    points.reserve(nodes->size());
    for (const SurfaceNode& node : *nodes)
        points.push_back(search.position(node));
    if (!straighten(points, *nodes, *topology, cancelled))
        return std::nullopt;
    float length = 0.0f;
    for (std::size_t i = 0; i + 1 < points.size(); ++i)
        length += (points[i + 1] - points[i]).length();
    return ScanMeasurementEngine::SurfacePath{std::move(points), length};
}

} // namespace quor::scans
