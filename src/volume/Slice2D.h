// SPDX-License-Identifier: LicenseRef-Quor
// A 2-D grid of 32-bit values cut or projected from a volume.
#pragma once

#include "volume/SliceRenderer.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace quor::volume {

/// A width x height grid of signed 32-bit values, row-major, top row first, in
/// the common value domain of its volume (HU = rescaleIntercept + rescaleSlope x
/// value) or, for ceph projections, in the projection's own unit. Carries axial
/// MIP images and ceph projections. Plain value.
struct Slice2D {
    std::vector<std::int32_t> data;
    int width = 0;
    int height = 0;
    /// Millimetres per pixel along x and y.
    std::array<double, 2> pixelSize{1.0, 1.0};

    /// A window from the value percentiles of (at most about 20,000 of) the values:
    /// 2 % to 98 %, or 1 % to 99.5 % when `wide`; width at least 1. No values
    /// give (400, 1500).
    static SliceRenderer::Window autoWindow(std::span<const std::int32_t> values, bool wide);
};

} // namespace quor::volume
