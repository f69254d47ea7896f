// SPDX-License-Identifier: LicenseRef-Quor
// Air, soft-tissue and dense levels measured in one volume.
#pragma once

#include "volume/SliceRenderer.h"

#include <array>
#include <optional>
#include <span>

namespace quor::volume {

/// Three reference levels of one volume, in that volume's HU. A calibration
/// made by `estimate` always has soft - air >= 150 and dense >= soft + 400.
/// Plain value; both operations are pure.
struct DensityCalibration {
    float air = 0.0F;
    float soft = 0.0F;
    float dense = 0.0F;
    bool operator==(const DensityCalibration&) const = default;

    /// The density map (air, soft, dense, enabled) that means "no calibration"
    /// in the ray-marching parameters.
    static constexpr std::array<float, 4> identityDensityMap{0.0F, 1.0F, 1.0F, 0.0F};

    /// Measures the levels from HU samples (normally `Volume::sampleHUValues(2'000'000)`):
    /// soft tissue is the densest 10 HU bin between -300 and +400 HU, air the densest bin
    /// below soft - 250 HU, dense the 90th percentile above soft + 250 HU. Nothing when
    /// the histogram has no clear soft-tissue peak, too few samples or air too close to soft.
    static std::optional<DensityCalibration> estimate(std::span<const float> samples);

    /// The window with soft tissue moved to 22 % and the dense level to 50 % of its
    /// width, unless it already shows them sensibly (dense at most 60 %, soft between
    /// 10 % and 30 %). Unchanged without a calibration or with a non-positive width.
    static SliceRenderer::Window refineWindow(const std::optional<DensityCalibration>& calibration,
                                              const SliceRenderer::Window& window);
};

} // namespace quor::volume
