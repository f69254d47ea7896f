// SPDX-License-Identifier: LicenseRef-Quor
// The automatic correction of a point-pair registration on the CT surface and the check of
// how well the registered scan then lies on it. Qt-free.
#pragma once

#include "core/RigidFit.h"
#include "scans/LoadedScanModel.h"

#include <atomic>
#include <vector>

namespace quor::scans {

using core::ScanRegistrationResult;

/// `count` points thinned by a fixed stride to at most `limit`.
std::vector<Float3> sampleAtMost(const std::vector<Float3>& points, std::size_t limit);
/// World positions of a vertex sample of every model of `role` (at least 3 per model).
std::vector<Float3> sampleWorldPoints(const std::vector<LoadedScanModel>& models, ScanModelRole role,
                                      std::size_t budget);
/// How many of the closest matched pairs a refinement step fits: 80 % of them, at least 3.
std::size_t trimmedPairCount(std::size_t pairCount);
/// True when `candidate` differs from `reference` by at most 3 mm and 8 degrees, without scale.
/// The 3 mm are how far the difference moves `pivot`, the scan's centre as `reference` places
/// it: measured at the frame's origin instead, a turn of a few degrees about a scan 100 mm
/// away from it (a CT volume's corner) would already count as a shift of several millimetres.
bool isWithinCorrectionLimits(const Float4x4& candidate, const Float4x4& reference, Float3 pivot = {});

/// Refines `initial` (which maps the `role` models as placed onto the CT surface, the first
/// `cbct` model) by trimmed steps within the limits above, each bringing the samples onto the
/// tangent planes of their closest CT points, then measures the surface quality. Returns
/// `initial` unchanged without a CT surface, with fewer than 3 samples, or when `cancelled`
/// is set at any check.
ScanRegistrationResult refineScanRegistration(const ScanRegistrationResult& initial,
                                              const std::vector<LoadedScanModel>& models, ScanModelRole role,
                                              const std::atomic<bool>& cancelled);

} // namespace quor::scans
