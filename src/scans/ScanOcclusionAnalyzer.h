// SPDX-License-Identifier: LicenseRef-Quor
// Where the upper and lower jaw scans touch or overlap as they are placed: a per-vertex
// distance map of one jaw to the other jaw's surface, with contact counts and areas. Qt-free.
#pragma once

#include "scans/LoadedScanModel.h"

#include <atomic>
#include <optional>
#include <vector>

namespace quor::scans::ScanOcclusionAnalyzer {

struct Result {
    std::vector<LoadedScanModel> models; ///< the input, only the mapped model keeping a map
    float minimumDistance = 0.0f;
    std::int64_t contactVertexCount = 0;
    std::int64_t evaluatedVertexCount = 0;
    float contactSurfaceAreaMM2 = 0.0f;
    float evaluatedSurfaceAreaMM2 = 0.0f;
    core::Uuid upperModelID;
    core::Uuid lowerModelID;
    core::Uuid mappedModelID;
};

/// How many parallel chunks the per-vertex pass uses: one per 20000 vertices (at least one),
/// at most one per processor; each chunk writes its own contiguous range of the map.
std::size_t chunkCount(std::size_t vertexCount, std::size_t processors);

/// The model of `role` to analyse: marker, situ and total-jaw files and hidden models last.
const LoadedScanModel* preferredModel(ScanModelRole role, const std::vector<LoadedScanModel>& models);

/// The map of the upper jaw (of the lower one when only it is visible) against the other jaw:
/// negative values are overlap depths along the closing direction, values up to `threshold`
/// distances, the next float above `threshold` "nothing that close". Nothing for a threshold
/// that is not positive, without both jaws, or when `cancelled` is set.
std::optional<Result> analyze(const std::vector<LoadedScanModel>& models, float threshold,
                              const std::atomic<bool>& cancelled);

} // namespace quor::scans::ScanOcclusionAnalyzer
