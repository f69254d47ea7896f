// SPDX-License-Identifier: LicenseRef-Quor
#include "sensor/PexamorFrameMagnification.h"

#include "sensor/PexamorRawFrame.h"

#include <algorithm>

namespace quor::sensor::PexamorFrameMagnification {

namespace {

// Doubles a frame in both directions with integer arithmetic. magnify copies and averages first,
// which leaves the last column and row without a neighbour beyond them, and extrapolate then
// continues the line through the two samples before: 120 and 140 give 160. It works in signed 64
// bits because a steep fall goes negative, as 300 and 100 give −100, which is clamped to 0.
std::uint32_t extrapolate(std::uint32_t inner, std::uint32_t edge)
{
    const std::int64_t e = 2 * static_cast<std::int64_t>(edge) - static_cast<std::int64_t>(inner);
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(e, 0, 65'535));
}

} // namespace

std::expected<std::vector<std::uint32_t>, PexamorMagnificationFailure> magnify(std::span<const std::uint32_t> samples)
{
    if (samples.size() != kFrameSamples)
        return std::unexpected(PexamorMagnificationFailure::invalidGeometry);
    constexpr std::size_t W = kFrameColumns;
    constexpr std::size_t OW = kOutputColumns;
    std::vector<std::uint32_t> out(kOutputSamples, 0);
    // Returns 64-bit values so that the sums of two or four samples below cannot overflow 32 bits.
    const auto in = [&](std::size_t r, std::size_t c) -> std::uint64_t { return samples[r * W + c]; };
    for (std::size_t r = 0; r < static_cast<std::size_t>(kFrameRows); ++r) {
        const bool lastRow = r + 1 == static_cast<std::size_t>(kFrameRows);
        for (std::size_t c = 0; c < W; ++c) {
            const bool lastColumn = c + 1 == W;
            const std::uint64_t a = in(r, c);
            out[2 * r * OW + 2 * c] = static_cast<std::uint32_t>(a);
            if (!lastColumn)
                out[2 * r * OW + 2 * c + 1] = static_cast<std::uint32_t>((a + in(r, c + 1)) / 2);
            if (!lastRow)
                out[(2 * r + 1) * OW + 2 * c] = static_cast<std::uint32_t>((a + in(r + 1, c)) / 2);
            if (!lastRow && !lastColumn)
                out[(2 * r + 1) * OW + 2 * c + 1] =
                    static_cast<std::uint32_t>((a + in(r, c + 1) + in(r + 1, c) + in(r + 1, c + 1)) / 4);
        }
    }
    // The last row is left out because it has no values yet. Columns must come first: the row pass
    // below builds the bottom right corner from the last column's samples in the two rows above.
    for (std::size_t y = 0; y + 1 < static_cast<std::size_t>(kOutputRows); ++y)
        out[y * OW + OW - 1] = extrapolate(out[y * OW + OW - 3], out[y * OW + OW - 2]);
    const std::size_t last = (kOutputRows - 1) * OW;
    for (std::size_t x = 0; x < OW; ++x)
        out[last + x] = extrapolate(out[last - 2 * OW + x], out[last - OW + x]);
    return out;
}

} // namespace quor::sensor::PexamorFrameMagnification
