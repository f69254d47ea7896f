// SPDX-License-Identifier: LicenseRef-Quor
// A short path over one scan model's surface between two picked points: an A* search over
// the welded mesh's vertices and edge midpoints, then straightened by sliding the midpoints
// along their edges. Qt-free; runs on the calling (background) thread, with the weld and the
// mesh's edges built in parallel.
#pragma once

#include "scans/LoadedScanModel.h"
#include "scans/ScanMeasurementEngine.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

namespace quor::scans {

/// The welded mesh in scene space with, per vertex, its corners (corner 3f + k is entry k of
/// face f) in face order, and the two end points placed on their closest faces.
struct SurfaceTopology {
    struct Anchor {
        Float3 query;
        std::int64_t face = -1;
        Float3 point;
        float squaredDistance = 0.0f;
    };

    std::vector<Float3> vertices;
    std::vector<std::array<std::int32_t, 3>> faces;
    Anchor start, end;
    /// The corners of vertex v are `corners[cornerStart[v]]` up to `corners[cornerStart[v + 1]]`.
    std::vector<std::int32_t> cornerStart;
    std::vector<std::int32_t> corners;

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
