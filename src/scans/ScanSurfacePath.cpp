// SPDX-License-Identifier: LicenseRef-Quor
#include "scans/ScanSurfacePath.h"

#include "core/Parallel.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>

#include <sys/mman.h>

namespace quor::scans {

namespace {

constexpr std::size_t pathLimit32 = 2147483646;

/// Storage for the search's large arrays: blocks of 2 MiB and more are aligned to 2 MiB and
/// marked for transparent huge pages, which makes their first touch one fault per 2 MiB
/// instead of one per 4 KiB and keeps the random accesses of the search within the TLB.
template <typename T>
struct HugePageAllocator {
    using value_type = T;
    static constexpr std::size_t huge = std::size_t{2} << 20;

    HugePageAllocator() = default;
    template <typename U>
    HugePageAllocator(const HugePageAllocator<U>&) noexcept
    {
    }

    T* allocate(std::size_t n)
    {
        if (n > std::numeric_limits<std::size_t>::max() / sizeof(T))
            throw std::bad_array_new_length();
        const std::size_t bytes = n * sizeof(T);
        if (bytes < huge)
            return static_cast<T*>(::operator new(bytes, std::align_val_t{alignof(T)}));
        void* block = std::aligned_alloc(huge, (bytes + huge - 1) / huge * huge);
        if (!block)
            throw std::bad_alloc();
        ::madvise(block, (bytes + huge - 1) / huge * huge, MADV_HUGEPAGE);
        return static_cast<T*>(block);
    }

    void deallocate(T* p, std::size_t n) noexcept
    {
        if (n * sizeof(T) < huge)
            ::operator delete(p, std::align_val_t{alignof(T)});
        else
            std::free(p);
    }

    /// Elements made without a value are left uninitialised: every such array is filled by
    /// the parallel passes, so a serial fill before them would be wasted.
    template <typename U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>)
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }

    template <typename U>
    bool operator==(const HugePageAllocator<U>&) const noexcept
    {
        return true;
    }
};

template <typename T>
using PathArray = std::vector<T, HugePageAllocator<T>>;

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
    PathArray<Slot> m_slots;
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

/// Items per task of the parallel passes over vertices, triples and faces.
constexpr std::size_t pathGrain = 16384;

std::size_t pathChunks(std::size_t count) { return (count + pathGrain - 1) / pathGrain; }

/// Welds the mesh's vertices: per mesh vertex its welded vertex, and the welded vertices,
/// numbered in the order their first mesh vertex comes, in scene space. The keys are formed
/// in parallel, then entered in order (so that the numbering does not depend on the threads)
/// a few vertices behind their table slots' prefetches. False when a key is not finite or
/// the task is cancelled.
bool weldVertices(const LoadedScanModel& model, float cell, const std::atomic<bool>& cancelled,
                  PathArray<std::int32_t>& welded, std::vector<Float3>& vertices)
{
    const ScanMesh& mesh = model.mesh;
    const std::size_t n = mesh.vertices.size();
    PathArray<WeldKey> keys(n);
    PathArray<std::uint64_t> hashes(n);
    std::atomic<bool> failed{false};
    core::parallelFor(0, pathChunks(n), [&](std::size_t chunk) {
        if (cancelled.load(std::memory_order_relaxed)) {
            failed.store(true, std::memory_order_relaxed);
            return;
        }
        for (std::size_t i = chunk * pathGrain, last = std::min(n, i + pathGrain); i < last; ++i) {
            const Float3 v = mesh.vertices[i];
            const auto x = weldCoordinate(v.x, mesh.bounds.minimum.x, cell);
            const auto y = weldCoordinate(v.y, mesh.bounds.minimum.y, cell);
            const auto z = weldCoordinate(v.z, mesh.bounds.minimum.z, cell);
            if (!x || !y || !z) {
                failed.store(true, std::memory_order_relaxed);
                return;
            }
            keys[i] = {*x, *y, *z};
            hashes[i] = weldHash(keys[i]);
        }
    });
    if (failed.load(std::memory_order_relaxed))
        return false;

    WeldTable table(n);
    welded.resize(n);
    std::vector<std::uint32_t> firstOf; // the first mesh vertex of each welded vertex
    firstOf.reserve(n);
    const auto keyOfWelded = [&](std::int32_t w) -> const WeldKey& { return keys[firstOf[static_cast<std::size_t>(w)]]; };
    constexpr std::size_t ahead = 16;
    for (std::size_t i = 0; i < n; ++i) {
        if (i % 4096 == 0 && cancelled.load(std::memory_order_relaxed))
            return false;
        if (i + ahead < n)
            table.prefetch(hashes[i + ahead]);
        const auto fresh = static_cast<std::int32_t>(firstOf.size());
        const std::int32_t w = table.findOrAdd(keys[i], hashes[i], fresh, keyOfWelded);
        if (w == fresh)
            firstOf.push_back(static_cast<std::uint32_t>(i));
        welded[i] = w;
    }
    vertices.resize(firstOf.size());
    core::parallelForRange(
        0, firstOf.size(),
        [&](std::size_t first, std::size_t last) {
            for (std::size_t w = first; w < last; ++w)
                vertices[w] = transformPoint(mesh.vertices[firstOf[w]], model.transform);
        },
        pathGrain);
    return true;
}

/// The best face of one anchor over a run of faces: the first face within 1e-5 mm of the
/// query when there is one (the anchor stops improving there), else the first of the nearest.
struct AnchorCandidate {
    std::int64_t face = -1;
    Float3 point;
    float squaredDistance = std::numeric_limits<float>::infinity();

    void consider(Float3 query, std::int64_t index, Float3 a, Float3 b, Float3 c)
    {
        if (!(squaredDistance > 1e-10f) || triangleDistanceSquared(query, a, b, c) > squaredDistance)
            return;
        const Float3 q = ScanMeasurementEngine::closestPointOnTriangle(query, a, b, c);
        const float d2 = (q - query).lengthSquared();
        if (d2 < squaredDistance)
            *this = {index, q, d2};
    }
};

/// The kept triples become the faces, numbered in index order; the anchors take their faces.
/// Runs of triples are tested, then written and searched for the anchors in parallel; the
/// runs' anchor candidates, taken in order under the same rule, give the faces one walk over
/// all triples would. False when cancelled.
bool weldFaces(const ScanMesh& mesh, const PathArray<std::int32_t>& welded, SurfaceTopology& t,
               const std::atomic<bool>& cancelled)
{
    const auto& idx = mesh.indices;
    const std::size_t triples = idx.size() / 3, chunks = pathChunks(triples);
    PathArray<std::uint8_t> kept(triples);
    std::vector<std::size_t> offsets(chunks + 1, 0);
    std::atomic<bool> stopped{false};
    core::parallelFor(0, chunks, [&](std::size_t chunk) {
        if (cancelled.load(std::memory_order_relaxed)) {
            stopped.store(true, std::memory_order_relaxed);
            return;
        }
        std::size_t count = 0;
        for (std::size_t j = chunk * pathGrain, last = std::min(triples, j + pathGrain); j < last; ++j) {
            const std::size_t i = 3 * j;
            kept[j] = 0;
            if (idx[i] >= welded.size() || idx[i + 1] >= welded.size() || idx[i + 2] >= welded.size())
                continue;
            const std::array<std::int32_t, 3> f{welded[idx[i]], welded[idx[i + 1]], welded[idx[i + 2]]};
            if (f[0] == f[1] || f[1] == f[2] || f[0] == f[2])
                continue;
            const Float3 a = t.vertices[static_cast<std::size_t>(f[0])], b = t.vertices[static_cast<std::size_t>(f[1])],
                         c = t.vertices[static_cast<std::size_t>(f[2])];
            if ((b - a).cross(c - a).lengthSquared() == 0.0f)
                continue;
            kept[j] = 1;
            ++count;
        }
        offsets[chunk + 1] = count;
    });
    if (stopped.load(std::memory_order_relaxed))
        return false;
    for (std::size_t c = 0; c < chunks; ++c)
        offsets[c + 1] += offsets[c];
    t.faces.resize(offsets[chunks]);
    std::vector<std::array<AnchorCandidate, 2>> candidates(chunks);
    core::parallelFor(0, chunks, [&](std::size_t chunk) {
        std::size_t face = offsets[chunk];
        auto& [start, end] = candidates[chunk];
        for (std::size_t j = chunk * pathGrain, last = std::min(triples, j + pathGrain); j < last; ++j) {
            if (!kept[j])
                continue;
            const std::size_t i = 3 * j;
            const std::array<std::int32_t, 3> f{welded[idx[i]], welded[idx[i + 1]], welded[idx[i + 2]]};
            const Float3 a = t.vertices[static_cast<std::size_t>(f[0])], b = t.vertices[static_cast<std::size_t>(f[1])],
                         c = t.vertices[static_cast<std::size_t>(f[2])];
            start.consider(t.start.query, static_cast<std::int64_t>(face), a, b, c);
            end.consider(t.end.query, static_cast<std::int64_t>(face), a, b, c);
            t.faces[face++] = f;
        }
    });
    for (const auto& run : candidates)
        for (std::size_t k = 0; k < 2; ++k) {
            SurfaceTopology::Anchor& anchor = k == 0 ? t.start : t.end;
            const AnchorCandidate& c = run[k];
            if (anchor.squaredDistance > 1e-10f && c.face >= 0 && c.squaredDistance < anchor.squaredDistance) {
                anchor.face = c.face;
                anchor.point = c.point;
                anchor.squaredDistance = c.squaredDistance;
            }
        }
    return !cancelled.load(std::memory_order_relaxed);
}

/// Each vertex's corners in face order, by a counting sort of the corners on their vertices.
void sortCorners(SurfaceTopology& t)
{
    const std::size_t vertexCount = t.vertices.size();
    t.cornerStart.assign(vertexCount + 1, 0);
    for (const auto& f : t.faces)
        for (const std::int32_t v : f)
            ++t.cornerStart[static_cast<std::size_t>(v) + 1];
    for (std::size_t v = 0; v < vertexCount; ++v)
        t.cornerStart[v + 1] += t.cornerStart[v];
    t.corners.resize(t.faces.size() * 3);
    std::vector<std::int32_t> fill(t.cornerStart.begin(), t.cornerStart.end() - 1);
    for (std::size_t f = 0; f < t.faces.size(); ++f)
        for (std::size_t k = 0; k < 3; ++k)
            t.corners[static_cast<std::size_t>(fill[static_cast<std::size_t>(t.faces[f][k])]++)] =
                static_cast<std::int32_t>(3 * f + k);
}

std::optional<SurfaceTopology> weldSurface(const LoadedScanModel& model, Float3 start, Float3 end,
                                           const std::atomic<bool>& cancelled)
{
    const ScanMesh& mesh = model.mesh;
    const Float3 extent = mesh.bounds.maximum - mesh.bounds.minimum;
    const float cell = std::max(extent.maxComponent() * 1e-6f, 1e-4f);
    if (!std::isfinite(cell) || mesh.vertices.size() > pathLimit32 || mesh.indices.size() > pathLimit32)
        return std::nullopt;
    SurfaceTopology t;
    t.start = {start, -1, {}, std::numeric_limits<float>::infinity()};
    t.end = {end, -1, {}, std::numeric_limits<float>::infinity()};
    PathArray<std::int32_t> welded;
    if (!weldVertices(model, cell, cancelled, welded, t.vertices) || !weldFaces(mesh, welded, t, cancelled))
        return std::nullopt;
    if (t.start.face < 0 || t.end.face < 0)
        return std::nullopt;
    sortCorners(t);
    if (cancelled.load(std::memory_order_relaxed))
        return std::nullopt;
    return t;
}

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

enum class NodeKind : std::uint8_t { start, end, vertex, edge };

/// A node of the search graph: a welded vertex, the midpoint of an edge (a < b) or an end.
struct SurfaceNode {
    NodeKind kind = NodeKind::start;
    std::int32_t a = -1, b = -1;
};

/// The open nodes by priority: a radix heap over the priorities' bit patterns (which order
/// non-negative floats as their values), 33 buckets by the highest bit in which a key differs
/// from the last key taken. It needs keys that never fall below the last one taken: A* with a
/// consistent estimate gives them but for rounding, and a key rounded below is raised to it.
/// Equal keys come out newest first.
class SurfaceQueue {
public:
    struct Entry {
        std::uint32_t key = 0; ///< the priority's bits
        float cost = 0.0f;
        std::int32_t node = 0;
    };

    bool empty() const { return m_size == 0; }
    /// The entry `pop` would give now, when that is known without sorting, or null.
    const Entry* top() const { return m_buckets[0].empty() ? nullptr : &m_buckets[0].back(); }

    void push(float priority, float cost, std::int32_t node)
    {
        const std::uint32_t key = std::max(std::bit_cast<std::uint32_t>(priority), m_last);
        m_buckets[bucketOf(key)].push_back({key, cost, node});
        ++m_size;
    }

    /// The entry of the smallest priority; the queue must not be empty.
    Entry pop()
    {
        if (m_buckets[0].empty()) {
            std::size_t i = 1;
            while (m_buckets[i].empty())
                ++i;
            auto& from = m_buckets[i];
            m_last = std::ranges::min(from, {}, &Entry::key).key;
            for (const Entry& e : from)
                m_buckets[bucketOf(e.key)].push_back(e);
            from.clear();
        }
        const Entry e = m_buckets[0].back();
        m_buckets[0].pop_back();
        --m_size;
        return e;
    }

private:
    std::size_t bucketOf(std::uint32_t key) const
    {
        return key == m_last ? 0 : static_cast<std::size_t>(32 - std::countl_zero(key ^ m_last));
    }

    std::array<std::vector<Entry>, 33> m_buckets;
    std::uint32_t m_last = 0;
    std::size_t m_size = 0;
};

/// The search graph with its nodes numbered so that each vertex comes just before the edges
/// of which it is the smaller vertex: a node's neighbours lie close together in memory. The
/// start and the end follow all of them. Per node a record of its position, its length from
/// the start during the search and the faces to expand it over; per face its six nodes: its
/// corners, then its edges 0-1, 1-2 and 0-2.
struct SurfaceGraph {
    /// A vertex: `first` to `last` index the vertex's corners, `a` is -1 and `b` the vertex.
    /// An edge: `first` is its first face, `last` the next one (-1 on a border, `manyFaces`
    /// for more than two), `a` and `b` are the nodes of its vertices (a < b).
    /// 32 bytes, so that expanding or reaching a node reads one half of a cache line.
    /// Left uninitialised when made: `buildGraph` writes every record.
    struct alignas(32) Record {
        std::int32_t first, last, a, b;
        Float3 position;
        float cost;
    };
    static constexpr std::int32_t manyFaces = -2;

    PathArray<Record> nodes;
    PathArray<std::array<std::int32_t, 6>> faceNodes;
    std::int32_t start = -1, end = -1;
};

/// The larger neighbours of vertex `a` over its faces, each once, in the order met.
void largerNeighbours(const SurfaceTopology& t, std::size_t a, std::vector<std::int32_t>& list)
{
    list.clear();
    for (std::int32_t i = t.cornerStart[a]; i < t.cornerStart[a + 1]; ++i) {
        const auto& face = t.faces[static_cast<std::size_t>(t.corners[static_cast<std::size_t>(i)] / 3)];
        for (const std::int32_t b : face)
            if (b > static_cast<std::int32_t>(a) && std::ranges::find(list, b) == list.end())
                list.push_back(b);
    }
}

/// Builds the graph in two parallel passes over the vertices: the count of each vertex's
/// larger neighbours (its edges), then, after their running sum gives the node numbers, the
/// nodes and the faces' nodes. False when the graph would pass 32-bit node numbers or the
/// task is cancelled.
bool buildGraph(const SurfaceTopology& t, SurfaceGraph& g, const std::atomic<bool>& cancelled)
{
    const std::size_t vertexCount = t.vertices.size(), chunks = pathChunks(vertexCount);
    PathArray<std::int64_t> nodeOf(vertexCount + 1, 0); // the node of each vertex
    core::parallelFor(0, chunks, [&](std::size_t chunk) {
        std::vector<std::int32_t> list;
        for (std::size_t a = chunk * pathGrain, last = std::min(vertexCount, a + pathGrain); a < last; ++a) {
            largerNeighbours(t, a, list);
            nodeOf[a + 1] = static_cast<std::int64_t>(list.size()) + 1;
        }
    });
    for (std::size_t v = 0; v < vertexCount; ++v)
        nodeOf[v + 1] += nodeOf[v];
    // The nodes and the two ends must have 32-bit numbers.
    if (nodeOf[vertexCount] + 2 > std::numeric_limits<std::int32_t>::max() || cancelled.load(std::memory_order_relaxed))
        return false;
    const auto count = static_cast<std::size_t>(nodeOf[vertexCount]);
    g.start = static_cast<std::int32_t>(count);
    g.end = g.start + 1;
    g.nodes.resize(count + 2);
    constexpr float unreached = std::numeric_limits<float>::infinity();
    g.nodes[count] = {-1, -1, -1, -1, t.start.point, unreached};
    g.nodes[count + 1] = {-1, -1, -1, -1, t.end.point, unreached};
    g.faceNodes.resize(t.faces.size());
    core::parallelFor(0, chunks, [&](std::size_t chunk) {
        std::vector<std::int32_t> list;
        for (std::size_t a = chunk * pathGrain, last = std::min(vertexCount, a + pathGrain); a < last; ++a) {
            largerNeighbours(t, a, list);
            const auto self = static_cast<std::int32_t>(nodeOf[a]);
            const Float3 va = t.vertices[a];
            g.nodes[static_cast<std::size_t>(self)] = {t.cornerStart[a], t.cornerStart[a + 1], -1, static_cast<std::int32_t>(a), va, unreached};
            for (std::size_t j = 0; j < list.size(); ++j) {
                const auto b = static_cast<std::size_t>(list[j]);
                const std::size_t node = static_cast<std::size_t>(self) + 1 + j;
                g.nodes[node] = {-1, -1, self, static_cast<std::int32_t>(nodeOf[b]), (va + t.vertices[b]) * 0.5f, unreached};
            }
            for (std::int32_t i = t.cornerStart[a]; i < t.cornerStart[a + 1]; ++i) {
                const std::int32_t corner = t.corners[static_cast<std::size_t>(i)];
                const auto face = static_cast<std::size_t>(corner / 3);
                // Each face's entries are written by one vertex each: a corner by its
                // vertex, an edge by its smaller vertex.
                g.faceNodes[face][static_cast<std::size_t>(corner % 3)] = self;
                for (int e = 0; e < 3; ++e) {
                    const auto [p, q] = faceEdgeEnds(t.faces[face], e);
                    if (std::min(p, q) != static_cast<std::int32_t>(a))
                        continue;
                    const auto node = self + 1 + static_cast<std::int32_t>(std::ranges::find(list, std::max(p, q)) - list.begin());
                    g.faceNodes[face][3 + static_cast<std::size_t>(e)] = node;
                    auto& edge = g.nodes[static_cast<std::size_t>(node)];
                    if (edge.first < 0)
                        edge.first = static_cast<std::int32_t>(face);
                    else
                        edge.last = edge.last == -1 ? static_cast<std::int32_t>(face) : SurfaceGraph::manyFaces;
                }
            }
        }
    });
    return !cancelled.load(std::memory_order_relaxed);
}

/// A* over the graph. A node's neighbours are the nodes (and, on the end's face, the end) of
/// its faces, read from the faces when it is expanded.
class Search {
public:
    Search(const SurfaceTopology& topology, SurfaceGraph& graph)
        : m_t(topology), m_g(graph), m_previous(graph.nodes.size(), -1), m_expanded(graph.nodes.size() / 64 + 1)
    {
    }

    SurfaceNode node(std::int32_t id) const
    {
        if (id == m_g.start)
            return {NodeKind::start};
        if (id == m_g.end)
            return {NodeKind::end};
        const auto& l = m_g.nodes[static_cast<std::size_t>(id)];
        if (l.a < 0)
            return {NodeKind::vertex, l.b};
        return {NodeKind::edge, m_g.nodes[static_cast<std::size_t>(l.a)].b, m_g.nodes[static_cast<std::size_t>(l.b)].b};
    }

    /// The node sequence from start to end with the nodes' positions, or nothing when the
    /// end is not reached.
    std::optional<std::vector<SurfaceNode>> run(const std::atomic<bool>& cancelled, std::vector<Float3>& points)
    {
        const std::int32_t start = m_g.start, end = m_g.end;
        m_g.nodes[static_cast<std::size_t>(start)].cost = 0.0f;
        m_previous[static_cast<std::size_t>(start)] = start;
        m_queue.push(0.0f, 0.0f, start);
        std::size_t pops = 0;
        while (!m_queue.empty()) {
            if (pops++ % 256 == 0 && cancelled.load(std::memory_order_relaxed))
                return std::nullopt;
            const SurfaceQueue::Entry entry = m_queue.pop();
            // The node likely to come out next is fetched into the cache while this one is
            // handled (a hint only: an entry pushed meanwhile may come first).
            if (const SurfaceQueue::Entry* next = m_queue.top())
                prefetch(next->node);
            // The estimate is consistent, so a node's first entry to come out carries its
            // shortest length (to rounding): it is expanded once, with the length it has now,
            // and its later, stale entries are passed over by the expanded set alone, without
            // a look at its record.
            if (expanded(entry.node))
                continue;
            if (entry.node == end)
                break;
            expand(entry.node);
        }
        std::vector<SurfaceNode> nodes;
        points.clear();
        std::int32_t at = end;
        // Costs only fall along `previous`, so the walk ends; the bound guards it anyway.
        for (std::size_t guard = 0; guard <= m_previous.size(); ++guard) {
            if (m_previous[static_cast<std::size_t>(at)] < 0)
                return std::nullopt;
            nodes.push_back(node(at));
            points.push_back(m_g.nodes[static_cast<std::size_t>(at)].position);
            if (at == start) {
                std::ranges::reverse(nodes);
                std::ranges::reverse(points);
                return nodes;
            }
            at = m_previous[static_cast<std::size_t>(at)];
        }
        return std::nullopt;
    }

private:
    /// Starts loading what handling `id` reads first: its record.
    void prefetch(std::int32_t id) const
    {
        __builtin_prefetch(&m_g.nodes[static_cast<std::size_t>(id)]);
    }

    bool expanded(std::int32_t id) const
    {
        return (m_expanded[static_cast<std::size_t>(id) / 64] >> (static_cast<std::size_t>(id) % 64) & 1) != 0;
    }

    void expand(std::int32_t id)
    {
        m_expanded[static_cast<std::size_t>(id) / 64] |= std::uint64_t{1} << (static_cast<std::size_t>(id) % 64);
        const Float3 from = m_g.nodes[static_cast<std::size_t>(id)].position;
        const float cost = m_g.nodes[static_cast<std::size_t>(id)].cost;
        if (id == m_g.start) {
            relax(static_cast<std::size_t>(m_t.start.face), id, from, cost);
            return;
        }
        const auto& l = m_g.nodes[static_cast<std::size_t>(id)];
        if (l.a < 0) {
            for (std::int32_t i = l.first; i < l.last; ++i)
                __builtin_prefetch(&m_g.faceNodes[static_cast<std::size_t>(m_t.corners[static_cast<std::size_t>(i)] / 3)]);
            for (std::int32_t i = l.first; i < l.last; ++i)
                prefetchTargets(static_cast<std::size_t>(m_t.corners[static_cast<std::size_t>(i)] / 3));
            for (std::int32_t i = l.first; i < l.last; ++i)
                relax(static_cast<std::size_t>(m_t.corners[static_cast<std::size_t>(i)] / 3), id, from, cost);
        } else if (l.last != SurfaceGraph::manyFaces) {
            __builtin_prefetch(&m_g.faceNodes[static_cast<std::size_t>(l.first)]);
            if (l.last >= 0) {
                __builtin_prefetch(&m_g.faceNodes[static_cast<std::size_t>(l.last)]);
                prefetchTargets(static_cast<std::size_t>(l.first));
                prefetchTargets(static_cast<std::size_t>(l.last));
            }
            relax(static_cast<std::size_t>(l.first), id, from, cost);
            if (l.last >= 0)
                relax(static_cast<std::size_t>(l.last), id, from, cost);
        } else {
            // Every face of the smaller vertex that has the larger one as a corner.
            const auto& a = m_g.nodes[static_cast<std::size_t>(l.a)];
            for (std::int32_t i = a.first; i < a.last; ++i) {
                const auto f = static_cast<std::size_t>(m_t.corners[static_cast<std::size_t>(i)] / 3);
                const auto& nodes = m_g.faceNodes[f];
                if (nodes[0] == l.b || nodes[1] == l.b || nodes[2] == l.b)
                    relax(f, id, from, cost);
            }
        }
    }

    /// Starts loading the records of a face's open nodes, so that the misses of all the faces of
    /// an expansion overlap instead of coming one reach after another.
    void prefetchTargets(std::size_t faceIndex) const
    {
        for (const std::int32_t target : m_g.faceNodes[faceIndex])
            if (!expanded(target))
                __builtin_prefetch(&m_g.nodes[static_cast<std::size_t>(target)]);
    }

    /// The face's corners, its edges (0-1, 1-2, 0-2) and, on the end's face, the end. The node
    /// itself is passed over: reaching it again costs nothing more, which is never cheaper.
    void relax(std::size_t faceIndex, std::int32_t from, Float3 at, float cost)
    {
        for (const std::int32_t target : m_g.faceNodes[faceIndex])
            if (target != from)
                reach(target, from, at, cost);
        if (static_cast<std::int64_t>(faceIndex) == m_t.end.face)
            reach(m_g.end, from, at, cost);
    }

    void reach(std::int32_t target, std::int32_t from, Float3 at, float cost)
    {
        // An expanded node has its shortest length already (the expanded set is small enough
        // to stay in the cache, the records are not). No step yet (unreached) takes any
        // finite cost; a step only a strictly lower one. A step no dearer than `cost` cannot
        // be undercut by adding a distance to it.
        if (expanded(target))
            return;
        SurfaceGraph::Record& place = m_g.nodes[static_cast<std::size_t>(target)];
        if (!(cost < place.cost))
            return;
        // Nor can a second step from the same node (to a vertex or an edge shared by two of
        // its faces), which costs the same as the first.
        std::int32_t& previous = m_previous[static_cast<std::size_t>(target)];
        if (previous == from)
            return;
        const float next = cost + (at - place.position).length();
        if (!(next < place.cost))
            return;
        place.cost = next;
        previous = from;
        m_queue.push(next + (place.position - m_t.end.point).length(), next, target);
    }

    const SurfaceTopology& m_t;
    SurfaceGraph& m_g;
    /// Per node the node it was reached from (-1: none yet, so any finite length is taken).
    PathArray<std::int32_t> m_previous;
    std::vector<std::uint64_t> m_expanded; ///< one bit per node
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

/// The topology and the node path of one search; nothing as for `surfacePath`.
struct SearchedPath {
    SurfaceTopology topology;
    std::vector<SurfaceNode> nodes;
    std::vector<Float3> points;
};

std::optional<SearchedPath> searchPath(const LoadedScanModel& model, Float3 start, Float3 end,
                                       const std::atomic<bool>& cancelled)
{
    if (cancelled.load(std::memory_order_relaxed))
        return std::nullopt;
    auto topology = weldSurface(model, start, end, cancelled);
    if (!topology)
        return std::nullopt;
    SearchedPath found{std::move(*topology), {}, {}};
    const SurfaceTopology& t = found.topology;
    if (t.start.face == t.end.face) {
        found.nodes = {{NodeKind::start}, {NodeKind::end}};
        found.points = {t.start.point, t.end.point};
        return found;
    }
    SurfaceGraph graph;
    if (!buildGraph(t, graph, cancelled))
        return std::nullopt;
    Search search(t, graph);
    auto nodes = search.run(cancelled, found.points);
    if (!nodes)
        return std::nullopt;
    found.nodes = std::move(*nodes);
    return found;
}

float polylineLength(const std::vector<Float3>& points)
{
    float length = 0.0f;
    for (std::size_t i = 0; i + 1 < points.size(); ++i)
        length += (points[i + 1] - points[i]).length();
    return length;
}

} // namespace

std::optional<SurfaceTopology> SurfaceTopology::make(const LoadedScanModel& model, Float3 start, Float3 end,
                                                     const std::atomic<bool>& cancelled)
{
    return weldSurface(model, start, end, cancelled);
}

std::optional<std::vector<Float3>> surfaceGraphPath(const LoadedScanModel& model, Float3 start, Float3 end,
                                                    const std::atomic<bool>& cancelled)
{
    auto found = searchPath(model, start, end, cancelled);
    if (!found)
        return std::nullopt;
    return std::move(found->points);
}

std::optional<ScanMeasurementEngine::SurfacePath> surfacePath(const LoadedScanModel& model, Float3 start, Float3 end,
                                                              const std::atomic<bool>& cancelled)
{
    auto found = searchPath(model, start, end, cancelled);
    if (!found)
        return std::nullopt;
    if (found->points.size() == 2) {
        const float length = (found->points[1] - found->points[0]).length();
        return ScanMeasurementEngine::SurfacePath{std::move(found->points), length};
    }
    if (!straighten(found->points, found->nodes, found->topology, cancelled))
        return std::nullopt;
    const float length = polylineLength(found->points);
    return ScanMeasurementEngine::SurfacePath{std::move(found->points), length};
}

} // namespace quor::scans
