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

std::uint64_t weldHash(const WeldKey& key)
{
    std::uint64_t h = static_cast<std::uint64_t>(key.x) * 0x9E3779B97F4A7C15ull;
    h = (h ^ (h >> 32) ^ static_cast<std::uint64_t>(key.y)) * 0xBF58476D1CE4E5B9ull;
    h = (h ^ (h >> 29) ^ static_cast<std::uint64_t>(key.z)) * 0x94D049BB133111EBull;
    return h ^ (h >> 32);
}

/// The welded vertex of each weld key seen so far: open addressing with linear probing over a
/// power-of-two table at most two thirds full. A slot holds 32 bits of the key's hash and the welded
/// vertex (8 bytes, so the table stays small in the cache); a key is compared in full only
/// when those bits agree, with the key of the welded vertex's first mesh vertex.
class WeldTable {
public:
    explicit WeldTable(std::size_t expected)
    {
        std::size_t size = 16;
        int bits = 4;
        while (size < expected + expected / 2) {
            size *= 2;
            ++bits;
        }
        m_slots.assign(size, Slot{});
        m_mask = size - 1;
        m_shift = 64 - bits;
    }
    std::size_t home(std::uint64_t hash) const { return static_cast<std::size_t>(hash >> m_shift); }
    void prefetch(std::uint64_t hash) const { __builtin_prefetch(&m_slots[home(hash)]); }
    /// The welded vertex of `key` (of hash `hash`) or, when the key is new, `fresh`; `keyOf`
    /// gives the key of a welded vertex seen before.
    template <typename KeyOf>
    std::int32_t findOrAdd(const WeldKey& key, std::uint64_t hash, std::int32_t fresh, const KeyOf& keyOf)
    {
        const auto tag = static_cast<std::uint32_t>(hash);
        for (std::size_t i = home(hash);; i = (i + 1) & m_mask) {
            Slot& slot = m_slots[i];
            if (slot.vertex < 0) {
                slot = {tag, fresh};
                return fresh;
            }
            if (slot.tag == tag && keyOf(slot.vertex) == key)
                return slot.vertex;
        }
    }

private:
    struct Slot {
        std::uint32_t tag = 0;
        std::int32_t vertex = -1;
    };
    std::vector<Slot> m_slots;
    std::size_t m_mask = 0;
    int m_shift = 0;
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

/// The face edges (0-1: 0, 1-2: 1, 0-2: 2) as pairs of a face's corners.
std::pair<std::int32_t, std::int32_t> faceEdgeEnds(const std::array<std::int32_t, 3>& face, int edge)
{
    switch (edge) {
    case 0:
        return {face[0], face[1]};
    case 1:
        return {face[1], face[2]};
    default:
        return {face[0], face[2]};
    }
}

/// The edges of the welded mesh, numbered as the faces are added, so that the search reads a
/// face's edge numbers and an edge's faces from arrays: per face the numbers of its edges 0-1,
/// 1-2 and 0-2, per edge its newest face (with the edge's place in it) and the face before.
struct SurfaceEdges {
    struct Edge {
        std::int32_t first = -1;  ///< 3 x the newest face + the edge's place in it
        std::int32_t second = -1; ///< the face before, -1 on a border, `manyFaces` for more than two
    };
    static constexpr std::int32_t manyFaces = -2;

    std::vector<std::array<std::int32_t, 3>> faceEdges;
    std::vector<Edge> edges;

    /// Numbers the edges of `face`, which is about to become face `index` of `t`: an edge met
    /// before is found among the faces of its smaller vertex added so far, newest first (the
    /// order in which a walk over that vertex's corners meets them).
    void add(const SurfaceTopology& t, const std::array<std::int32_t, 3>& face, std::int32_t index)
    {
        std::array<std::int32_t, 3> numbers{};
        for (int e = 0; e < 3; ++e) {
            const auto [p, q] = faceEdgeEnds(face, e);
            const std::int32_t a = std::min(p, q), b = std::max(p, q);
            std::int32_t number = -1;
            for (std::int32_t corner = t.firstIncident[static_cast<std::size_t>(a)]; corner >= 0 && number < 0;
                 corner = t.nextIncident[static_cast<std::size_t>(corner)]) {
                const std::int32_t g = corner / 3;
                const auto& other = t.faces[static_cast<std::size_t>(g)];
                for (int k = 0; k < 3; ++k) {
                    const auto [r, s] = faceEdgeEnds(other, k);
                    if (std::min(r, s) == a && std::max(r, s) == b) {
                        number = faceEdges[static_cast<std::size_t>(g)][static_cast<std::size_t>(k)];
                        break;
                    }
                }
            }
            if (number < 0) {
                number = static_cast<std::int32_t>(edges.size());
                edges.push_back({3 * index + e, -1});
            } else {
                Edge& known = edges[static_cast<std::size_t>(number)];
                known.second = known.second == -1 ? known.first / 3 : manyFaces;
                known.first = 3 * index + e;
            }
            numbers[static_cast<std::size_t>(e)] = number;
        }
        faceEdges.push_back(numbers);
    }
};

/// The search graph's nodes numbered densely: vertices first, then the edges, then the start
/// and the end.
class SurfaceGraph {
public:
    using Edge = SurfaceEdges::Edge;
    static constexpr std::int32_t manyFaces = SurfaceEdges::manyFaces;

    SurfaceGraph(const SurfaceTopology& t, SurfaceEdges edges)
        : m_t(t), m_vertexCount(static_cast<std::int64_t>(t.vertices.size())), m_edges(std::move(edges))
    {
    }

    std::int64_t size() const { return m_vertexCount + static_cast<std::int64_t>(m_edges.edges.size()) + 2; }
    std::int64_t start() const { return size() - 2; }
    std::int64_t end() const { return size() - 1; }
    std::int64_t vertexCount() const { return m_vertexCount; }
    /// The edge numbers (node numbers less the vertex count) of a face's edges 0-1, 1-2, 0-2.
    const std::array<std::int32_t, 3>& faceEdges(std::size_t face) const { return m_edges.faceEdges[face]; }
    const Edge& edge(std::size_t number) const { return m_edges.edges[number]; }
    SurfaceNode node(std::int64_t id) const
    {
        if (id == start())
            return {NodeKind::start};
        if (id == end())
            return {NodeKind::end};
        if (id < m_vertexCount)
            return {NodeKind::vertex, static_cast<std::int32_t>(id)};
        const Edge& e = m_edges.edges[static_cast<std::size_t>(id - m_vertexCount)];
        const auto [p, q] = faceEdgeEnds(m_t.faces[static_cast<std::size_t>(e.first / 3)], e.first % 3);
        return {NodeKind::edge, std::min(p, q), std::max(p, q)};
    }

private:
    const SurfaceTopology& m_t;
    std::int64_t m_vertexCount;
    SurfaceEdges m_edges;
};

/// The welded mesh of `SurfaceTopology::make`; with `edges`, its edges numbered on the way.
std::optional<SurfaceTopology> weldSurface(const LoadedScanModel& model, Float3 start, Float3 end,
                                           const std::atomic<bool>& cancelled, SurfaceEdges* edges);

/// A binary min-heap on priority; ties keep the order the sifting gives. Entries move through
/// a hole rather than by swaps, which leaves the same heap, and one entry of infinite
/// priority stays behind the last so that a right child can always be compared.
class SurfaceQueue {
public:
    struct Entry {
        float priority = 0.0f;
        float cost = 0.0f;
        std::int32_t node = 0; ///< 12 bytes an entry keep the heap small in the cache
    };

    SurfaceQueue() : m_entries(1, closing) {}

    bool empty() const { return m_entries.size() == 1; }
    /// The entry `pop` would give now, or null.
    const Entry* top() const { return empty() ? nullptr : &m_entries.front(); }

    void push(float priority, float cost, std::int32_t node)
    {
        std::size_t i = m_entries.size() - 1;
        m_entries.push_back(closing);
        // Up while the parent's priority is strictly greater.
        while (i > 0) {
            const std::size_t parent = (i - 1) / 2;
            if (!(m_entries[parent].priority > priority))
                break;
            m_entries[i] = m_entries[parent];
            i = parent;
        }
        m_entries[i] = {priority, cost, node};
    }

    /// The first entry; the queue must not be empty.
    Entry pop()
    {
        const Entry first = m_entries.front();
        m_entries.pop_back();
        const std::size_t n = m_entries.size() - 1;
        const Entry last = m_entries[n];
        m_entries[n] = closing;
        if (n == 0)
            return first;
        // The last entry goes down into the smaller child (the left one on a tie) while that
        // child's priority is strictly smaller than its own.
        std::size_t i = 0;
        while (true) {
            const std::size_t left = 2 * i + 1;
            if (left >= n)
                break;
            // Position n holds the infinite entry, so the right child exists to compare.
            const std::size_t child = left + (m_entries[left + 1].priority < m_entries[left].priority ? 1 : 0);
            if (!(m_entries[child].priority < last.priority))
                break;
            m_entries[i] = m_entries[child];
            i = child;
        }
        m_entries[i] = last;
        return first;
    }

private:
    static constexpr Entry closing{std::numeric_limits<float>::infinity(), 0.0f, -1};
    std::vector<Entry> m_entries; ///< the heap, then the infinite entry
};

class Search {
public:
    Search(const SurfaceTopology& topology, SurfaceEdges edges) : m_t(topology), m_graph(topology, std::move(edges))
    {
        // Queue entries and steps number nodes in 32 bits; a larger graph gets no search.
        if (m_graph.size() <= std::numeric_limits<std::int32_t>::max()) {
            m_steps.resize(static_cast<std::size_t>(m_graph.size()));
            m_expanded.resize(static_cast<std::size_t>(m_graph.size()) / 64 + 1);
        }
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
        const std::int64_t start = m_graph.start(), end = m_graph.end();
        if (m_steps.empty())
            return std::nullopt;
        m_steps[static_cast<std::size_t>(start)] = {0.0f, static_cast<std::int32_t>(start)};
        m_queue.push(0.0f, 0.0f, static_cast<std::int32_t>(start));
        std::size_t pops = 0;
        while (!m_queue.empty()) {
            if (pops++ % 256 == 0 && cancelled.load(std::memory_order_relaxed))
                return std::nullopt;
            const SurfaceQueue::Entry entry = m_queue.pop();
            // The node likely to come out next is fetched into the cache while this one is
            // handled (a hint only: an entry pushed meanwhile may come first).
            if (const SurfaceQueue::Entry* next = m_queue.top())
                prefetch(next->node);
            // A stale entry: its node was reached more cheaply since it was queued.
            if (m_steps[static_cast<std::size_t>(entry.node)].cost != entry.cost)
                continue;
            if (entry.node == end)
                break;
            expand(entry.node, entry.cost);
        }
        std::vector<SurfaceNode> nodes;
        std::int64_t at = end;
        // Costs only fall along `previous`, so the walk ends; the bound guards it anyway.
        for (std::int64_t guard = 0; guard <= m_graph.size(); ++guard) {
            if (m_steps[static_cast<std::size_t>(at)].previous < 0)
                return std::nullopt;
            nodes.push_back(m_graph.node(at));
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

    /// Starts loading what handling `id` reads first: its step and its corner list or edge.
    void prefetch(std::int32_t id) const
    {
        __builtin_prefetch(&m_steps[static_cast<std::size_t>(id)]);
        if (id < m_graph.vertexCount())
            __builtin_prefetch(&m_t.firstIncident[static_cast<std::size_t>(id)]);
        else if (id < m_graph.start())
            __builtin_prefetch(&m_graph.edge(static_cast<std::size_t>(id - m_graph.vertexCount())));
    }

    void expand(std::int32_t id, float cost)
    {
        // Only a node expanded for the first time has set no step before this expansion (a
        // node comes out again only when rounding lets a later path undercut it).
        std::uint64_t& word = m_expanded[static_cast<std::size_t>(id) / 64];
        const std::uint64_t bit = std::uint64_t{1} << (static_cast<std::size_t>(id) % 64);
        m_firstExpansion = (word & bit) == 0;
        word |= bit;
        const SurfaceNode node = m_graph.node(id);
        const Float3 from = position(node);
        switch (node.kind) {
        case NodeKind::start:
            relax(static_cast<std::size_t>(m_t.start.face), id, from, cost);
            break;
        case NodeKind::vertex:
            for (std::int32_t corner = m_t.firstIncident[static_cast<std::size_t>(node.a)]; corner >= 0;
                 corner = m_t.nextIncident[static_cast<std::size_t>(corner)])
                relax(static_cast<std::size_t>(corner / 3), id, from, cost);
            break;
        case NodeKind::edge: {
            const auto& edge = m_graph.edge(static_cast<std::size_t>(id - m_graph.vertexCount()));
            if (edge.second != SurfaceGraph::manyFaces) {
                relax(static_cast<std::size_t>(edge.first / 3), id, from, cost);
                if (edge.second >= 0)
                    relax(static_cast<std::size_t>(edge.second), id, from, cost);
                break;
            }
            for (std::int32_t corner = m_t.firstIncident[static_cast<std::size_t>(node.a)]; corner >= 0;
                 corner = m_t.nextIncident[static_cast<std::size_t>(corner)]) {
                const auto& face = m_t.faces[static_cast<std::size_t>(corner / 3)];
                if (face[0] == node.b || face[1] == node.b || face[2] == node.b)
                    relax(static_cast<std::size_t>(corner / 3), id, from, cost);
            }
            break;
        }
        case NodeKind::end:
            break;
        }
    }

    /// The face's corners, its edges (0-1, 1-2, 0-2) and, on the end's face, the end. The node
    /// itself is passed over: reaching it again costs nothing more, which is never cheaper.
    void relax(std::size_t faceIndex, std::int32_t from, Float3 at, float cost)
    {
        const auto& f = m_t.faces[faceIndex];
        const std::array<Float3, 3> corners{m_t.vertices[static_cast<std::size_t>(f[0])],
                                            m_t.vertices[static_cast<std::size_t>(f[1])],
                                            m_t.vertices[static_cast<std::size_t>(f[2])]};
        for (std::size_t k = 0; k < 3; ++k)
            if (f[k] != from)
                reach(f[k], corners[k], from, at, cost);
        const auto& edges = m_graph.faceEdges(faceIndex);
        const auto base = static_cast<std::int32_t>(m_graph.vertexCount());
        const std::array<Float3, 3> mids{(corners[0] + corners[1]) * 0.5f, (corners[1] + corners[2]) * 0.5f,
                                         (corners[0] + corners[2]) * 0.5f};
        for (std::size_t k = 0; k < 3; ++k)
            if (base + edges[k] != from)
                reach(base + edges[k], mids[k], from, at, cost);
        if (static_cast<std::int64_t>(faceIndex) == m_t.end.face)
            reach(static_cast<std::int32_t>(m_graph.end()), m_t.end.point, from, at, cost);
    }

    void reach(std::int32_t target, Float3 there, std::int32_t from, Float3 at, float cost)
    {
        // No step yet (unreached) takes any finite cost; a step only a strictly lower one. A
        // step no dearer than `cost` cannot be undercut by adding a distance to it.
        Step& step = m_steps[static_cast<std::size_t>(target)];
        // Nor can a second step from the node on its first expansion (to a vertex or an edge
        // shared by two of its faces), which costs the same as the first.
        if (!(cost < step.cost) || (m_firstExpansion && step.previous == from))
            return;
        const float next = cost + (at - there).length();
        if (!(next < step.cost))
            return;
        step = {next, from};
        m_queue.push(next + (there - m_t.end.point).length(), next, target);
    }

    const SurfaceTopology& m_t;
    SurfaceGraph m_graph;
    /// Per node: the path length from the start and the node it was reached from (-1: none
    /// yet, so any finite length is taken). Node numbers fit 32 bits (checked before the run).
    struct Step {
        float cost = unreached;
        std::int32_t previous = -1;
    };
    std::vector<Step> m_steps;
    std::vector<std::uint64_t> m_expanded; ///< one bit per node
    bool m_firstExpansion = true;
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

namespace {

std::optional<SurfaceTopology> weldSurface(const LoadedScanModel& model, Float3 start, Float3 end,
                                           const std::atomic<bool>& cancelled, SurfaceEdges* edges)
{
    using Anchor = SurfaceTopology::Anchor;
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
    t.vertices.reserve(mesh.vertices.size());
    std::vector<std::uint32_t> firstOf; // the first mesh vertex of each welded vertex
    firstOf.reserve(mesh.vertices.size());
    const auto keyOf = [&](std::size_t i) -> std::optional<WeldKey> {
        const Float3 v = mesh.vertices[i];
        const auto x = weldCoordinate(v.x, mesh.bounds.minimum.x, cell);
        const auto y = weldCoordinate(v.y, mesh.bounds.minimum.y, cell);
        const auto z = weldCoordinate(v.z, mesh.bounds.minimum.z, cell);
        if (!x || !y || !z)
            return std::nullopt;
        return WeldKey{*x, *y, *z};
    };
    const auto keyOfWelded = [&](std::int32_t w) { return *keyOf(firstOf[static_cast<std::size_t>(w)]); };
    // The keys run a few vertices ahead of the insertions so that their table slots are on
    // their way into the cache when they are needed.
    constexpr std::size_t ahead = 16;
    std::array<std::pair<WeldKey, std::uint64_t>, ahead> pending;
    const std::size_t n = mesh.vertices.size();
    for (std::size_t i = 0; i < n + ahead; ++i) {
        if (i % 4096 == 0 && cancelled.load(std::memory_order_relaxed))
            return std::nullopt;
        // Vertex i - ahead is welded from its slot, which then takes vertex i's key.
        if (i >= ahead) {
            const std::size_t at = i - ahead;
            const auto fresh = static_cast<std::int32_t>(t.vertices.size());
            const auto& [key, hash] = pending[at % ahead];
            const std::int32_t w = keys.findOrAdd(key, hash, fresh, keyOfWelded);
            if (w == fresh) {
                t.vertices.push_back(transformPoint(mesh.vertices[at], model.transform));
                firstOf.push_back(static_cast<std::uint32_t>(at));
            }
            welded[at] = w;
        }
        if (i < n) {
            const auto key = keyOf(i);
            if (!key)
                return std::nullopt;
            const std::uint64_t hash = weldHash(*key);
            keys.prefetch(hash);
            pending[i % ahead] = {*key, hash};
        }
    }
    t.firstIncident.assign(t.vertices.size(), -1);

    const auto& idx = mesh.indices;
    t.faces.reserve(idx.size() / 3);
    t.nextIncident.reserve(idx.size() / 3 * 3);
    if (edges) {
        edges->faceEdges.reserve(idx.size() / 3);
        // A closed surface has about three edges per vertex.
        edges->edges.reserve(t.vertices.size() * 3);
    }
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
        if (edges)
            edges->add(t, f, static_cast<std::int32_t>(faceIndex));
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

} // namespace

std::optional<SurfaceTopology> SurfaceTopology::make(const LoadedScanModel& model, Float3 start, Float3 end,
                                                     const std::atomic<bool>& cancelled)
{
    return weldSurface(model, start, end, cancelled, nullptr);
}

std::optional<ScanMeasurementEngine::SurfacePath> surfacePath(const LoadedScanModel& model, Float3 start, Float3 end,
                                                              const std::atomic<bool>& cancelled)
{
    if (cancelled.load(std::memory_order_relaxed))
        return std::nullopt;
    SurfaceEdges edges;
    const auto topology = weldSurface(model, start, end, cancelled, &edges);
    if (!topology)
        return std::nullopt;
    if (topology->start.face == topology->end.face) {
        const Float3 a = topology->start.point, b = topology->end.point;
        return ScanMeasurementEngine::SurfacePath{{a, b}, (b - a).length()};
    }
    Search search(*topology, std::move(edges));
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
