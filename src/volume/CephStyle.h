// SPDX-License-Identifier: LicenseRef-Quor
// How a ceph projection is turned into a grey image.
#pragma once

#include "volume/SliceRenderer.h"
#include "volume/Volume.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace quor::volume {

/// A named way of showing a ceph projection: its mode, an optional fixed window
/// (else the image's auto window) and a display gamma. Plain value.
struct CephStyle {
    std::string name;
    Volume::CephMode mode = Volume::CephMode::xray;
    std::optional<SliceRenderer::Window> window;
    double gamma = 1.0;

    /// Fills row `row` of an 8-bit image `width` wide: t = clamp(scale * (value - low), 0, 1),
    /// raised to `gamma` unless it is 1, byte = trunc(255 * t). Callers pass the window's
    /// low end and scale = 1 / max(high - low, 1) and run the rows in parallel. Writes
    /// nothing when either buffer is too short for the row.
    static void grayRow(int row, int width, std::span<const std::int32_t> values, std::span<std::uint8_t> output,
                        double low, double scale, double gamma);
};

} // namespace quor::volume
