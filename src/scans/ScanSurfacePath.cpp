// SPDX-License-Identifier: LicenseRef-Quor
#include "scans/ScanSurfacePath.h"

#include "core/Parallel.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <functional>
#include <limits>
#include <new>
#include <span>
#include <type_traits>
#include <utility>

#include <sys/mman.h>

namespace quor::scans {

namespace {

constexpr std::size_t pathLimit32 = 2147483646;

/// Storage for the search's large arrays: blocks of 2 MiB and more are aligned to 2 MiB and
/// marked for transparent huge pages, which makes their first touch one fault per 2 MiB
/// instead of one per 4 KiB and keeps the random accesses of the search within the TLB;
/// like SurfaceAllocator, it leaves elements made without a value uninitialised.
template <typename T>
struct HugePageAllocator : DefaultInitConstruct {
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

/// Items per task of the parallel passes over vertices, triples and faces: small enough that
/// a 300k-vertex mesh gives each of eight threads several tasks, which evens out their loads.
constexpr std::size_t pathGrain = 4096;

std::size_t pathChunks(std::size_t count) { return (count + pathGrain - 1) / pathGrain; }

/// Welds the mesh's vertices: per mesh vertex its welded vertex, and the welded vertices,
/// numbered in the order their first mesh vertex comes, in scene space. The keys are formed
/// in parallel, then entered in order (so that the numbering does not depend on the threads)
/// a few vertices behind their table slots' prefetches. False when a key is not finite or
/// the task is cancelled.
bool weldVertices(const LoadedScanModel& model, float cell, const std::atomic<bool>& cancelled,
                  PathArray<std::int32_t>& welded, SurfaceArray<Float3>& vertices)
{
    const ScanMesh& mesh = *model.mesh;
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

/// Each vertex's corners in face order, by a counting sort of the corners on their vertices:
/// the counts and the places are taken in parallel with atomic steps, which leave each
/// vertex's corners in the order the threads came, and a sort of each vertex's few corners
/// then puts them back in face order.
void sortCorners(SurfaceTopology& t)
{
    const std::size_t vertexCount = t.vertices.size(), faceCount = t.faces.size();
    t.cornerStart.assign(vertexCount + 1, 0);
    core::parallelFor(0, pathChunks(faceCount), [&](std::size_t chunk) {
        for (std::size_t f = chunk * pathGrain, last = std::min(faceCount, f + pathGrain); f < last; ++f)
            for (const std::int32_t v : t.faces[f])
                std::atomic_ref<std::int32_t>(t.cornerStart[static_cast<std::size_t>(v) + 1]).fetch_add(1, std::memory_order_relaxed);
    });
    for (std::size_t v = 0; v < vertexCount; ++v)
        t.cornerStart[v + 1] += t.cornerStart[v];
    t.corners.resize(faceCount * 3);
    std::vector<std::int32_t> fill(t.cornerStart.begin(), t.cornerStart.end() - 1);
    core::parallelFor(0, pathChunks(faceCount), [&](std::size_t chunk) {
        for (std::size_t f = chunk * pathGrain, last = std::min(faceCount, f + pathGrain); f < last; ++f)
            for (std::size_t k = 0; k < 3; ++k) {
                const auto v = static_cast<std::size_t>(t.faces[f][k]);
                const std::int32_t at = std::atomic_ref<std::int32_t>(fill[v]).fetch_add(1, std::memory_order_relaxed);
                t.corners[static_cast<std::size_t>(at)] = static_cast<std::int32_t>(3 * f + k);
            }
    });
    core::parallelFor(0, pathChunks(vertexCount), [&](std::size_t chunk) {
        for (std::size_t v = chunk * pathGrain, last = std::min(vertexCount, v + pathGrain); v < last; ++v)
            std::sort(t.corners.begin() + t.cornerStart[v], t.corners.begin() + t.cornerStart[v + 1]);
    });
}

std::optional<SurfaceTopology> weldSurface(const LoadedScanModel& model, Float3 start, Float3 end,
                                           const std::atomic<bool>& cancelled)
{
    const ScanMesh& mesh = *model.mesh;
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

enum class NodeKind : std::uint8_t { start, end, vertex, edge };

/// A node of the search graph: a welded vertex, the midpoint of an edge (a < b) or an end.
struct SurfaceNode {
    NodeKind kind = NodeKind::start;
    std::int32_t a = -1, b = -1;
};

/// The search graph with its nodes numbered so that each vertex comes just before the edges
/// of which it is the smaller vertex, and its adjacency in the same order: the nodes and the
/// lists of neighbours an expansion reads lie close together in memory. The start and the
/// end follow all of them, then a last record that only closes the end's (empty) list.
struct SurfaceGraph {
    /// A node's position, the estimate of its remaining length (its distance to the end),
    /// where its neighbours begin (they are `adjacency[adjacencyBegin]` up to the next
    /// node's `adjacencyBegin`; a last record closes the end's list), the bits of the length
    /// it was last expanded with, and its best step so far: the bits of its length from the
    /// start above the node it was reached from (a search's threads lower it by atomic
    /// steps, and of two steps of one length the one from the smaller node wins). 32 bytes,
    /// so that expanding or reaching a node reads one half of a cache line. Left
    /// uninitialised when made: `buildGraph` writes every record.
    struct alignas(32) Record {
        Float3 position;
        float estimate;
        std::uint32_t adjacencyBegin;
        std::uint32_t expandedAt;
        std::uint64_t best;
    };

    PathArray<Record> nodes;
    /// Per node the other nodes of its faces, each once (twice over a repeated face); the
    /// start's list, its face's nodes, comes last.
    PathArray<std::int32_t> adjacency;
    /// The node of each vertex; the nodes from one vertex's to the next one's are it and its
    /// edges to larger vertices, in the order `largerNeighbours` gives them.
    PathArray<std::int64_t> nodeOf;
    /// The nodes of the end's face, from which the end is one step.
    std::array<std::int32_t, 6> endFaceNodes{};
    std::int32_t start = -1, end = -1;
};

/// A node's best step before any: an infinite length from no node.
constexpr std::uint64_t unreachedStep =
    std::uint64_t{std::bit_cast<std::uint32_t>(std::numeric_limits<float>::infinity())} << 32 | 0xFFFFFFFFu;
/// The bits of no length a node is expanded with (a NaN's).
constexpr std::uint32_t notExpanded = 0xFFFFFFFFu;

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

/// Builds the graph in two parallel passes over the vertices: each vertex's neighbours, the
/// count of its edges and the lengths of the lists of neighbours of it and its edges; after
/// their running sums give the node numbers and the lists' places, the nodes and their lists.
/// False when the graph would pass 32-bit node numbers or adjacency places, or the task is
/// cancelled.
bool buildGraph(const SurfaceTopology& t, SurfaceGraph& g, const std::atomic<bool>& cancelled)
{
    const std::size_t vertexCount = t.vertices.size(), chunks = pathChunks(vertexCount);
    // Counts from the first pass, every one written there; their running sums give the
    // vertices' nodes and where each vertex's lists begin.
    g.nodeOf.resize(vertexCount + 1);
    g.nodeOf[0] = 0;
    PathArray<std::int64_t> listsOf(vertexCount + 1);
    listsOf[0] = 0;
    // Per chunk of vertices their neighbours in the order met, each with the number of the
    // vertex's faces it is a corner of. A vertex has at most two neighbours a face, so chunk
    // c's run has room from twice its first vertex's corner place on, in one array for all
    // chunks (written by the threads that fill it, not zeroed first); vertex v's neighbours begin
    // `neighbourStart[v]` into its chunk's run, which holds `runSize[c]` of them.
    struct Neighbour {
        std::int32_t vertex, faces;
    };
    SurfaceArray<Neighbour> neighbourRuns(2 * t.corners.size());
    std::vector<std::size_t> runSize(chunks);
    const auto runOf = [&](std::size_t chunk) {
        return neighbourRuns.data() + 2 * static_cast<std::size_t>(t.cornerStart[chunk * pathGrain]);
    };
    PathArray<std::uint32_t> neighbourStart(vertexCount);
    const auto neighboursOf = [&](std::size_t v) {
        const std::size_t chunk = v / pathGrain;
        const std::size_t first = neighbourStart[v];
        const std::size_t last = v + 1 < vertexCount && (v + 1) % pathGrain != 0 ? neighbourStart[v + 1] : runSize[chunk];
        return std::span<const Neighbour>(runOf(chunk) + first, last - first);
    };
    // The length of a vertex's list: its neighbours, the edges to them and the edges opposite
    // it, one a face; of an edge's: its two vertices and, per face, the third corner and two
    // edges.
    const auto vertexRoom = [&t](std::size_t a, std::size_t neighbours) {
        return 2 * static_cast<std::int64_t>(neighbours) + (t.cornerStart[a + 1] - t.cornerStart[a]);
    };
    const auto edgeRoom = [](std::int32_t faces) { return 2 + 3 * static_cast<std::int64_t>(faces); };
    core::parallelFor(0, chunks, [&](std::size_t chunk) {
        Neighbour* const run = runOf(chunk);
        std::size_t size = 0;
        const std::size_t from = chunk * pathGrain, to = std::min(vertexCount, from + pathGrain);
        for (std::size_t a = from; a < to; ++a) {
            const std::size_t first = size;
            neighbourStart[a] = static_cast<std::uint32_t>(first);
            for (std::int32_t i = t.cornerStart[a]; i < t.cornerStart[a + 1]; ++i) {
                const auto& face = t.faces[static_cast<std::size_t>(t.corners[static_cast<std::size_t>(i)] / 3)];
                for (const std::int32_t b : face) {
                    if (b == static_cast<std::int32_t>(a))
                        continue;
                    Neighbour* const at = std::find_if(run + first, run + size, [b](const Neighbour& n) { return n.vertex == b; });
                    if (at == run + size)
                        run[size++] = {b, 1};
                    else
                        ++at->faces;
                }
            }
            std::int64_t room = vertexRoom(a, size - first), edges = 0;
            for (std::size_t j = first; j < size; ++j)
                if (run[j].vertex > static_cast<std::int32_t>(a)) {
                    room += edgeRoom(run[j].faces);
                    ++edges;
                }
            g.nodeOf[a + 1] = edges + 1;
            listsOf[a + 1] = room;
        }
        runSize[chunk] = size;
    });
    for (std::size_t v = 0; v < vertexCount; ++v) {
        g.nodeOf[v + 1] += g.nodeOf[v];
        listsOf[v + 1] += listsOf[v];
    }
    // The nodes and the two ends must have 32-bit numbers, the lists and the start's 32-bit places.
    if (g.nodeOf[vertexCount] + 2 > std::numeric_limits<std::int32_t>::max() ||
        listsOf[vertexCount] + 6 > std::numeric_limits<std::uint32_t>::max() || cancelled.load(std::memory_order_relaxed))
        return false;
    const auto& nodeOf = g.nodeOf;
    // The node of the edge between two vertices: the smaller one's node, then its edges to its
    // larger neighbours in the order met.
    const auto edgeNode = [&](std::int32_t x, std::int32_t y) {
        const auto lo = static_cast<std::size_t>(std::min(x, y));
        const std::int32_t hi = std::max(x, y);
        auto node = static_cast<std::int32_t>(nodeOf[lo]);
        for (const Neighbour& n : neighboursOf(lo)) {
            if (n.vertex == hi)
                return node + 1;
            if (n.vertex > static_cast<std::int32_t>(lo))
                ++node;
        }
        return std::int32_t{-1}; // not met: the two are no face's corners
    };
    const auto faceNodes = [&](std::size_t f) {
        const auto& c = t.faces[f];
        return std::array<std::int32_t, 6>{static_cast<std::int32_t>(nodeOf[static_cast<std::size_t>(c[0])]),
                                           static_cast<std::int32_t>(nodeOf[static_cast<std::size_t>(c[1])]),
                                           static_cast<std::int32_t>(nodeOf[static_cast<std::size_t>(c[2])]),
                                           edgeNode(c[0], c[1]),
                                           edgeNode(c[1], c[2]),
                                           edgeNode(c[0], c[2])};
    };
    const auto count = static_cast<std::size_t>(nodeOf[vertexCount]);
    const auto listed = static_cast<std::size_t>(listsOf[vertexCount]);
    g.start = static_cast<std::int32_t>(count);
    g.end = g.start + 1;
    g.nodes.resize(count + 3);
    g.adjacency.resize(listed + 6);
    const Float3 goal = t.end.point;
    const auto listEnd = static_cast<std::uint32_t>(listed);
    g.nodes[count] = {t.start.point, (t.start.point - goal).length(), listEnd, notExpanded, unreachedStep};
    g.nodes[count + 1] = {goal, 0.0f, listEnd + 6, notExpanded, unreachedStep};
    g.nodes[count + 2] = {goal, 0.0f, listEnd + 6, notExpanded, unreachedStep};
    core::parallelFor(0, chunks, [&](std::size_t chunk) {
        std::vector<std::int32_t*> fill;
        std::int32_t* const base = g.adjacency.data();
        for (std::size_t a = chunk * pathGrain, last = std::min(vertexCount, a + pathGrain); a < last; ++a) {
            const auto self = static_cast<std::int32_t>(nodeOf[a]);
            const auto me = static_cast<std::int32_t>(a);
            const std::span<const Neighbour> neighbours = neighboursOf(a);
            const Float3 va = t.vertices[a];
            auto place = static_cast<std::uint32_t>(listsOf[a]);
            const auto room = static_cast<std::uint32_t>(vertexRoom(a, neighbours.size()));
            g.nodes[static_cast<std::size_t>(self)] = {va, (va - goal).length(), place, notExpanded, unreachedStep};
            // The vertex's list: its neighbours in the order met, the edges to them in the
            // same order, then per face the edge opposite it.
            std::int32_t* const around = base + place;
            std::int32_t* const spokes = around + neighbours.size();
            std::int32_t* const opposite = spokes + neighbours.size();
            place += room;
            // An edge's list: its two vertices, then per face the third corner and the other two edges.
            fill.clear();
            for (const Neighbour& n : neighbours) {
                if (n.vertex <= me)
                    continue;
                const auto node = static_cast<std::size_t>(self) + 1 + fill.size();
                const Float3 mid = (va + t.vertices[static_cast<std::size_t>(n.vertex)]) * 0.5f;
                const auto length = static_cast<std::uint32_t>(edgeRoom(n.faces));
                g.nodes[node] = {mid, (mid - goal).length(), place, notExpanded, unreachedStep};
                std::int32_t* const list = base + place;
                list[0] = self;
                list[1] = static_cast<std::int32_t>(nodeOf[static_cast<std::size_t>(n.vertex)]);
                fill.push_back(list + 2);
                place += length;
            }
            // The neighbour's place in the list, and the place of its edge among the vertex's
            // own edges (-1: it is the smaller one, which owns the edge).
            const auto find = [&](std::int32_t b) {
                std::size_t j = 0;
                std::ptrdiff_t own = 0;
                while (neighbours[j].vertex != b) {
                    if (neighbours[j].vertex > me)
                        ++own;
                    ++j;
                }
                return std::pair{j, b > me ? own : std::ptrdiff_t{-1}};
            };
            for (std::int32_t i = t.cornerStart[a]; i < t.cornerStart[a + 1]; ++i) {
                const std::int32_t corner = t.corners[static_cast<std::size_t>(i)];
                const auto& face = t.faces[static_cast<std::size_t>(corner / 3)];
                const std::int32_t p = face[static_cast<std::size_t>((corner + 1) % 3)], q = face[static_cast<std::size_t>((corner + 2) % 3)];
                const auto [jp, ownP] = find(p);
                const auto [jq, ownQ] = find(q);
                const std::int32_t spokeP = ownP >= 0 ? self + 1 + static_cast<std::int32_t>(ownP) : edgeNode(p, me);
                const std::int32_t spokeQ = ownQ >= 0 ? self + 1 + static_cast<std::int32_t>(ownQ) : edgeNode(q, me);
                const std::int32_t across = edgeNode(p, q);
                const auto nodeP = static_cast<std::int32_t>(nodeOf[static_cast<std::size_t>(p)]);
                const auto nodeQ = static_cast<std::int32_t>(nodeOf[static_cast<std::size_t>(q)]);
                around[jp] = nodeP;
                around[jq] = nodeQ;
                spokes[jp] = spokeP;
                spokes[jq] = spokeQ;
                opposite[i - t.cornerStart[a]] = across;
                if (ownP >= 0) {
                    std::int32_t*& at = fill[static_cast<std::size_t>(ownP)];
                    *at++ = nodeQ;
                    *at++ = spokeQ;
                    *at++ = across;
                }
                if (ownQ >= 0) {
                    std::int32_t*& at = fill[static_cast<std::size_t>(ownQ)];
                    *at++ = nodeP;
                    *at++ = spokeP;
                    *at++ = across;
                }
            }
        }
    });
    std::ranges::copy(faceNodes(static_cast<std::size_t>(t.start.face)), g.adjacency.begin() + static_cast<std::ptrdiff_t>(listed));
    g.endFaceNodes = faceNodes(static_cast<std::size_t>(t.end.face));
    return !cancelled.load(std::memory_order_relaxed);
}

/// A* over the graph, on all threads: the open nodes are taken in bands of keys (length plus
/// estimate) about an edge wide, lowest band first, and each band's nodes are expanded in
/// parallel, a node again whenever a step lowers its length while its key stays in the band,
/// until the band holds no node to expand. The estimate is consistent, so a step never
/// lowers a key below the band it comes from, and when a band is done its nodes' lengths are
/// the shortest: the search stops once the end's band is done. Steps lower a node's best step
/// by atomic steps, and of two steps of one length the one from the smaller node wins, so
/// that the path does not depend on the threads. A node's neighbours are its list's and,
/// from the end's face, the end.
class Search {
public:
    Search(const SurfaceTopology& topology, SurfaceGraph& graph) : m_t(topology), m_g(graph)
    {
        // A band is as wide as the mean edge of a sample of faces, but no narrower than the
        // 8192nd part of the surface's extent: a step raises a key by at most twice its
        // length, so the bands waiting ahead of the current one stay few.
        const std::size_t faces = topology.faces.size(), samples = std::min<std::size_t>(faces, 1024);
        double sum = 0.0;
        for (std::size_t i = 0; i < samples; ++i) {
            const auto& f = topology.faces[i * faces / samples];
            for (std::size_t k = 0; k < 3; ++k)
                sum += static_cast<double>((topology.vertices[static_cast<std::size_t>(f[k])] -
                                            topology.vertices[static_cast<std::size_t>(f[(k + 1) % 3])])
                                               .length());
        }
        Float3 lo = topology.vertices.front(), hi = lo;
        for (const Float3& v : topology.vertices) {
            lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
            hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
        }
        const double band = std::max(sum / static_cast<double>(3 * std::max<std::size_t>(samples, 1)),
                                     static_cast<double>((hi - lo).length()) / 8192.0);
        m_inverseBand = band > 0.0 && std::isfinite(band) ? static_cast<float>(1.0 / band) : 1.0f;
    }

    SurfaceNode node(std::int32_t id) const
    {
        if (id == m_g.start)
            return {NodeKind::start};
        if (id == m_g.end)
            return {NodeKind::end};
        // The vertex whose node or edge it is: the last one whose node does not come after it.
        const auto vertex =
            static_cast<std::size_t>(std::ranges::upper_bound(m_g.nodeOf, std::int64_t{id}) - m_g.nodeOf.begin()) - 1;
        const auto a = static_cast<std::int32_t>(vertex);
        const std::int64_t j = id - m_g.nodeOf[vertex];
        if (j == 0)
            return {NodeKind::vertex, a};
        std::vector<std::int32_t> list;
        largerNeighbours(m_t, vertex, list);
        return {NodeKind::edge, a, list[static_cast<std::size_t>(j - 1)]};
    }

    /// The node sequence from start to end with the nodes' positions, or nothing when the
    /// end is not reached.
    std::optional<std::vector<SurfaceNode>> run(const std::atomic<bool>& cancelled, std::vector<Float3>& points)
    {
        const std::int32_t start = m_g.start, end = m_g.end;
        SurfaceGraph::Record& origin = m_g.nodes[static_cast<std::size_t>(start)];
        origin.best = step(0.0f, start);
        m_base = origin.estimate;
        std::deque<std::vector<std::int32_t>> bands;
        bands.push_back({start});
        for (std::size_t band = 0; !bands.empty(); ++band, bands.pop_front()) {
            if (cancelled.load(std::memory_order_relaxed))
                return std::nullopt;
            if (!bands.front().empty()) {
                expandBand(band, bands.front());
                for (const auto& later : m_later)
                    for (const auto& [b, id] : later) {
                        const std::size_t at = b - band;
                        if (at >= bands.size())
                            bands.resize(at + 1);
                        bands[at].push_back(id);
                    }
            }
            const std::uint64_t reached = m_g.nodes[static_cast<std::size_t>(end)].best;
            if (reached != unreachedStep && bandOf(lengthOf(reached), 0) <= band)
                break;
        }
        std::vector<SurfaceNode> nodes;
        points.clear();
        std::int32_t at = end;
        // Lengths only fall along the steps, so the walk ends; the bound guards it anyway.
        for (std::size_t guard = 0; guard <= m_g.nodes.size(); ++guard) {
            const auto& record = m_g.nodes[static_cast<std::size_t>(at)];
            const auto previous = static_cast<std::int32_t>(static_cast<std::uint32_t>(record.best));
            if (previous < 0)
                return std::nullopt;
            nodes.push_back(node(at));
            points.push_back(record.position);
            if (at == start) {
                std::ranges::reverse(nodes);
                std::ranges::reverse(points);
                return nodes;
            }
            at = previous;
        }
        return std::nullopt;
    }

private:
    static std::uint64_t step(float length, std::int32_t from)
    {
        return std::uint64_t{std::bit_cast<std::uint32_t>(length)} << 32 | static_cast<std::uint32_t>(from);
    }
    static float lengthOf(std::uint64_t best) { return std::bit_cast<float>(static_cast<std::uint32_t>(best >> 32)); }

    /// The band of a key, not below `floor` (a key rounded below its step's band stays there).
    std::size_t bandOf(float key, std::size_t floor) const
    {
        const float x = (key - m_base) * m_inverseBand;
        if (!(x > static_cast<float>(floor)))
            return floor;
        return x < 1e18f ? static_cast<std::size_t>(x) : std::numeric_limits<std::size_t>::max() / 2;
    }

    /// Expands the band's nodes and those that come into it on the way; the nodes whose keys
    /// fall into later bands are left in `m_later`.
    void expandBand(std::size_t band, const std::vector<std::int32_t>& list)
    {
        const std::size_t n = list.size();
        const std::size_t runs = std::clamp<std::size_t>(n / 48, 1, 64);
        m_later.resize(runs);
        m_open.resize(runs);
        // The band's nodes are put in order of their numbers by a counting sort on 1024
        // ranges of them, and the runs take equal shares of that order: each thread works on
        // nodes close together (the threads seldom write the same cache lines), and on as
        // many as the others.
        const auto [lo, hi] = std::ranges::minmax(list);
        const auto span = static_cast<std::uint64_t>(hi - lo) + 1;
        const auto binOf = [&](std::int32_t id) {
            return static_cast<std::size_t>(static_cast<std::uint64_t>(id - lo) * bins / span);
        };
        m_binStart.assign(bins + 1, 0);
        for (const std::int32_t id : list)
            ++m_binStart[binOf(id) + 1];
        for (std::size_t i = 0; i < bins; ++i)
            m_binStart[i + 1] += m_binStart[i];
        m_sorted.resize(n);
        for (const std::int32_t id : list)
            m_sorted[m_binStart[binOf(id)]++] = id;
        const auto work = [&](std::size_t run) {
            std::vector<Open>& open = m_open[run];
            std::vector<std::pair<std::size_t, std::int32_t>>& later = m_later[run];
            open.clear();
            later.clear();
            for (std::size_t i = run * n / runs, last = (run + 1) * n / runs; i < last; ++i) {
                auto& r = m_g.nodes[static_cast<std::size_t>(m_sorted[i])];
                open.push_back(
                    {lengthOf(std::atomic_ref<std::uint64_t>(r.best).load(std::memory_order_relaxed)) + r.estimate,
                     m_sorted[i]});
            }
            std::ranges::make_heap(open, std::greater<>{});
            while (!open.empty()) {
                std::ranges::pop_heap(open, std::greater<>{});
                const std::int32_t id = open.back().node;
                open.pop_back();
                expand(id, band, open, later);
            }
        };
        if (runs == 1)
            work(0);
        else
            core::parallelFor(0, runs, work);
    }

    struct Open {
        float key;
        std::int32_t node;
        bool operator>(const Open& o) const { return key > o.key; }
    };

    void expand(std::int32_t id, std::size_t band, std::vector<Open>& open,
                std::vector<std::pair<std::size_t, std::int32_t>>& later)
    {
        auto& record = m_g.nodes[static_cast<std::size_t>(id)];
        const std::uint64_t best = std::atomic_ref<std::uint64_t>(record.best).load(std::memory_order_relaxed);
        const auto bits = static_cast<std::uint32_t>(best >> 32);
        // Expanded with this length already (here or on another thread; two threads that
        // come to it at once both expand it, which is only work done twice).
        std::atomic_ref<std::uint32_t> expandedAt(record.expandedAt);
        if (expandedAt.load(std::memory_order_relaxed) == bits)
            return;
        expandedAt.store(bits, std::memory_order_relaxed);

        const Float3 from = record.position;
        const float cost = std::bit_cast<float>(bits);
        const std::int32_t* const first = m_g.adjacency.data() + record.adjacencyBegin;
        const std::int32_t* const last =
            m_g.adjacency.data() + m_g.nodes[static_cast<std::size_t>(id) + 1].adjacencyBegin;
        // The neighbours' records are all requested before the first is read, so that their
        // misses overlap instead of coming one reach after another.
        for (const std::int32_t* p = first; p != last; ++p)
            __builtin_prefetch(&m_g.nodes[static_cast<std::size_t>(*p)]);
        for (const std::int32_t* p = first; p != last; ++p)
            reach(*p, id, from, cost, band, open, later);
        if (std::ranges::find(m_g.endFaceNodes, id) != m_g.endFaceNodes.end())
            reach(m_g.end, id, from, cost, band, open, later);
    }

    void reach(std::int32_t target, std::int32_t from, Float3 at, float cost, std::size_t band, std::vector<Open>& open,
               std::vector<std::pair<std::size_t, std::int32_t>>& later)
    {
        SurfaceGraph::Record& place = m_g.nodes[static_cast<std::size_t>(target)];
        std::atomic_ref<std::uint64_t> best(place.best);
        std::uint64_t old = best.load(std::memory_order_relaxed);
        // A step from a node no nearer than the best step's length cannot undercut it.
        if (cost > lengthOf(old))
            return;
        const float next = cost + (at - place.position).length();
        const std::uint64_t mine = step(next, from);
        do {
            if (mine >= old)
                return;
        } while (!best.compare_exchange_weak(old, mine, std::memory_order_relaxed));

        const float key = next + place.estimate;
        const std::size_t b = bandOf(key, band);
        if (b == band) {
            open.push_back({key, target});
            std::ranges::push_heap(open, std::greater<>{});
        } else
            later.emplace_back(b, target);
        // Its list is read when it is expanded, likely while it is still in the cache.
        __builtin_prefetch(m_g.adjacency.data() + place.adjacencyBegin);
    }

    const SurfaceTopology& m_t;
    SurfaceGraph& m_g;
    float m_base = 0.0f;        ///< the start's key
    float m_inverseBand = 1.0f; ///< bands per millimetre of key
    static constexpr std::size_t bins = 1024;
    std::vector<std::size_t> m_binStart;
    std::vector<std::int32_t> m_sorted;
    std::vector<std::vector<Open>> m_open;                                  ///< per run
    std::vector<std::vector<std::pair<std::size_t, std::int32_t>>> m_later; ///< per run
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
