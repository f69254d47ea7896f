// SPDX-License-Identifier: LicenseRef-Quor
// A finished capture of the intra-oral sensor.
#pragma once

#include <cstdint>
#include <vector>

namespace quor::sensor {

/// 16-bit counts of 846 rows × 576 columns, row-major, in the raw frame's orientation
/// enlarged two-fold. Immutable once made.
struct PexamorCorrectedFrame {
    std::vector<std::uint16_t> pixels;
};

} // namespace quor::sensor
