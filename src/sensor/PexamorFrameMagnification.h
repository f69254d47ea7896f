// SPDX-License-Identifier: LicenseRef-Quor
// Two-fold enlargement of the corrected 423 × 288 frame to 846 × 576 samples.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

namespace quor::sensor {

enum class PexamorMagnificationFailure { invalidGeometry };

namespace PexamorFrameMagnification {

inline constexpr int kOutputRows = 846;
inline constexpr int kOutputColumns = 576;
inline constexpr std::size_t kOutputSamples = 487'296;

/// Enlarges 423 rows × 288 columns of 16-bit-range counts: even positions copy the
/// source, the others average their 2 or 4 neighbours (rounded down), and the last
/// column and row are extrapolated linearly from the two before them. The
/// extrapolation is limited to 0…65,535 so that a bright edge can never make an
/// exposed frame unstorable as a 16-bit image. Integer arithmetic only.
[[nodiscard]] std::expected<std::vector<std::uint32_t>, PexamorMagnificationFailure>
magnify(std::span<const std::uint32_t> samples);

} // namespace PexamorFrameMagnification

} // namespace quor::sensor
