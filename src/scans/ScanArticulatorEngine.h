// SPDX-License-Identifier: LicenseRef-Quor
// The virtual articulator: a hinge axis estimated from the lower jaw as it lies closed, and
// the lower jaw's placements for an opening at the incisal point. Qt-free, pure.
#pragma once

#include "scans/LoadedScanModel.h"
#include "scans/ScanArticulatorSetup.h"

#include <map>
#include <optional>
#include <vector>

namespace quor::scans::ScanArticulatorEngine {

/// The hinge behind and above the lower jaw models (role `lower`) in their current placements;
/// nothing without a lower model or with bounds that are not finite.
std::optional<Setup> makeSetup(const std::vector<LoadedScanModel>& models);
/// The lower models' placements opened by `opening` mm (clamped to 0..40) at the incisal point.
std::map<core::Uuid, Float4x4> openedTransforms(const Setup& setup, float opening);

} // namespace quor::scans::ScanArticulatorEngine
