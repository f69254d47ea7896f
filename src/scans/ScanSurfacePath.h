// SPDX-License-Identifier: LicenseRef-Quor
// A short path over one scan model's surface between two picked points: an A* search over
// the welded mesh's vertices and edge midpoints, then straightened by sliding the midpoints
// along their edges. Qt-free; called on a background thread, it welds, builds the mesh's edges
// and searches on all processors.
#pragma once

#include "scans/LoadedScanModel.h"
#include "scans/ScanMeasurementEngine.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace quor::scans {

/// The construction half of an allocator whose elements made without a value are left
/// uninitialised (default-initialised): the arrays it serves are filled by parallel passes,
/// so a serial fill before them would only cost time.
struct DefaultInitConstruct {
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
};

/// An allocator that leaves elements made without a value uninitialised (DefaultInitConstruct).
/// Plain heap blocks (not fresh huge pages, which the kernel would zero on each
/// call: the heap hands back warm memory from one call to the next).
template <typename T>
struct SurfaceAllocator : DefaultInitConstruct {
    using value_type = T;

    SurfaceAllocator() = default;
    template <typename U>
    SurfaceAllocator(const SurfaceAllocator<U>&) noexcept
    {
    }

    T* allocate(std::size_t n)
    {
        if (n > std::numeric_limits<std::size_t>::max() / sizeof(T))
            throw std::bad_array_new_length();
        return static_cast<T*>(::operator new(n * sizeof(T), std::align_val_t{alignof(T)}));
    }
    void deallocate(T* p, std::size_t) noexcept { ::operator delete(p, std::align_val_t{alignof(T)}); }

    template <typename U>
    bool operator==(const SurfaceAllocator<U>&) const noexcept
    {
        return true;
    }
};

template <typename T>
using SurfaceArray = std::vector<T, SurfaceAllocator<T>>;

/// The welded mesh in scene space with, per vertex, its corners (corner 3f + k is entry k of
/// face f) in face order, and the two end points placed on their closest faces.
struct SurfaceTopology {
    struct Anchor {
        Float3 query;
        std::int64_t face = -1;
        Float3 point;
        float squaredDistance = 0.0f;
    };

    SurfaceArray<Float3> vertices;
    SurfaceArray<std::array<std::int32_t, 3>> faces;
    Anchor start, end;
    /// The corners of vertex v are `corners[cornerStart[v]]` up to `corners[cornerStart[v + 1]]`.
    SurfaceArray<std::int32_t> cornerStart;
    SurfaceArray<std::int32_t> corners;

    /// Nothing when the weld cell or a weld key is not finite, the counts pass the 32-bit
    /// limit, an end point finds no face, or `cancelled` is set.
    static std::optional<SurfaceTopology> make(const LoadedScanModel& model, Float3 start, Float3 end,
                                               const std::atomic<bool>& cancelled);
};

/// The path from the start's closest surface point to the end's and its length (mm); nothing
/// when there is no topology, the end cannot be reached from the start (separate shells) or
/// `cancelled` is set at any check.
std::optional<ScanMeasurementEngine::SurfacePath> surfacePath(const LoadedScanModel& model, Float3 start, Float3 end,
                                                              const std::atomic<bool>& cancelled);

/// The search's path before it is straightened: the positions of the graph nodes (the two
/// anchors' surface points, welded vertices and edge midpoints) of a shortest path over the
/// graph from the start to the end. Nothing as for `surfacePath`.
std::optional<std::vector<Float3>> surfaceGraphPath(const LoadedScanModel& model, Float3 start, Float3 end,
                                                    const std::atomic<bool>& cancelled);

} // namespace quor::scans
