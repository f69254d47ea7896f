// SPDX-License-Identifier: LicenseRef-Quor
// One exposure of the intra-oral sensor as the detector delivered it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quor::sensor {

/// Geometry of the detector: 423 rows of 288 columns.
inline constexpr int kFrameRows = 423;
inline constexpr int kFrameColumns = 288;
inline constexpr std::size_t kFrameSamples = 121'824;

/// Detector counts of one exposure, row-major (index = row × 288 + column), unscaled.
/// Row 0 is the first row of the packet payload; nothing is flipped. Immutable once
/// made, so it may be handed to any thread.
struct PexamorRawFrame {
    std::vector<std::uint16_t> pixels;
};

} // namespace quor::sensor
