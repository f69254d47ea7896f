// SPDX-License-Identifier: LicenseRef-Quor
// Whether the bite scans sit on the two jaws, and a better placement of the bite scans with
// the jaws fixed (closest-point fitting over a point k-d tree of the jaws, `ScanKDTree`). Qt-free.
#pragma once

#include "scans/LoadedScanModel.h"

#include <atomic>
#include <map>
#include <optional>
#include <vector>

namespace quor::scans {

struct ScanAlignmentAssessment {
    float rms = 0.0f;      ///< of the bite points' distances to the jaws, each square capped at 25
    float maximum = 0.0f;  ///< the largest distance
    float coverage = 0.0f; ///< share within 1 mm
    bool isConfirmed = false;
    bool operator==(const ScanAlignmentAssessment&) const = default;
};

struct ScanAlignmentProposal {
    std::map<core::Uuid, Float4x4> transforms; ///< new placements of the bite scans
    ScanAlignmentAssessment assessment;
};

/// `points` thinned by a stride of max(1, count / target).
std::vector<Float3> sampleByStride(const std::vector<Float3>& points, std::size_t target);

/// Needs exactly one upper and one lower jaw and at least one bite scan; nothing otherwise,
/// when nothing was sampled or when `cancelled` is set.
std::optional<ScanAlignmentAssessment> assessScanAlignment(const std::vector<LoadedScanModel>& models,
                                                           const std::atomic<bool>& cancelled);
/// New bite placements (wide 20 mm pairs for four steps, then 4 mm; at least 40 pairs; at most
/// 24 steps per bite scan) with the assessment of the moved set.
std::optional<ScanAlignmentProposal> proposeScanAlignment(const std::vector<LoadedScanModel>& models,
                                                          const std::atomic<bool>& cancelled);

} // namespace quor::scans
