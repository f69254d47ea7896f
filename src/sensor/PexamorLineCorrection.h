// SPDX-License-Identifier: LicenseRef-Quor
// Finds and corrects striped rows and columns of the calibrated sensor frame.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

namespace quor::sensor {

enum class PexamorLineCorrectionFailure { invalidDimensions, invalidLineIndex, invalidPixelValue };

/// Stripe correction. A flagged line is brought to the level interpolated between the
/// nearest good lines on either side by a per-sample gain, made robust by a median and
/// smoothed by an adaptive Wiener filter. Lines listed by the factory calibration are
/// always corrected, others are found by a statistical test; the first and last line
/// never change. The same routines serve rows and (on a transposed copy) columns, so
/// every pass walks contiguous memory. Pure; buffers belong to the call.
namespace PexamorLineCorrection {

/// Corrects rows, then columns, of a 423 × 288 frame in place. Fails before changing
/// anything on a wrong size, an out-of-range listed line or a negative or non-finite
/// sample; fails after both passes when the result holds a non-finite value.
[[nodiscard]] std::expected<void, PexamorLineCorrectionFailure>
apply(std::span<float> frame, std::span<const int> rows, std::span<const int> columns);

/// Corrects the flagged lines of a W × H image (line y = samples y·W … y·W + W − 1).
/// The caller guarantees listed lines in 0…H − 1 and finite, non-negative values.
void correctLines(std::span<float> image, int width, int height, std::span<const int> listed, int margin);

/// One flag per line: the line's median deviation from its 7-line neighbourhood stands out.
std::vector<std::uint8_t> detectLines(std::span<const float> image, int width, int height, int margin);

/// Adaptive Wiener filter (window 27) over a mirror-extended profile of n ≥ 1 gains;
/// returns n + 26 values, entry i + 13 being the smoothed gain of sample i.
std::vector<float> smoothGains(std::span<const float> gains);

/// The median in single precision; 0 for an empty list, the mean of the middle pair for an even count.
float median(std::vector<float> values);

} // namespace PexamorLineCorrection

} // namespace quor::sensor
