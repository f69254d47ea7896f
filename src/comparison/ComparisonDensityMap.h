// SPDX-License-Identifier: LicenseRef-Quor
// The brightness map that brings a second study's densities in line with the first's.
#pragma once

#include "volume/DensityCalibration.h"

#include <array>
#include <optional>

namespace quor::comparison {

/// (300, 1, r, 300) with r = (first dense - 300) / (second dense - 300), in the renderers'
/// density-map form (identity (0, 1, 1, 0)): it carries the second study's dense level onto
/// the first's about 300 HU. Nothing when a calibration is missing, either dense level is
/// 301 HU or below, or r lies within [0.6, 5/3] (such differences are left alone).
std::optional<std::array<float, 4>> comparisonDensityMap(const std::optional<volume::DensityCalibration>& first,
                                                         const std::optional<volume::DensityCalibration>& second);

} // namespace quor::comparison
