// SPDX-License-Identifier: LicenseRef-Quor
#include "sensor/PexamorBandReadout.h"

#include "sensor/PexamorLineCorrection.h"
#include "sensor/PexamorRawFrame.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace quor::sensor::PexamorBandReadout {

namespace {

constexpr int kBandFirstRow = 204;
constexpr int kBandRows = 7;
constexpr int kReferencePairs = 7; ///< row pairs on each side of the band that set the typical step
constexpr double kGainStray = 0.3;
/// A band row that holds the same charge as the good row beside it differs from it in raw
/// counts by far less than neighbouring rows, whose noise is their own, differ.
constexpr float kRepeatShare = 0.25f;

using Row = std::span<const float>;

float logCount(float value) { return static_cast<float>(std::log10(static_cast<double>(std::max(value, 0.0f)) + 1.0)); }

std::size_t at(int row, int column) { return static_cast<std::size_t>(row * kFrameColumns + column); }

/// Adds the log steps between two rows at the samples that neither row had repaired.
void collectSteps(Row a, Row b, std::span<const std::uint8_t> maskA, std::span<const std::uint8_t> maskB,
                  std::vector<float>& steps)
{
    for (int c = 0; c < kFrameColumns; ++c) {
        const auto i = static_cast<std::size_t>(c);
        if (!maskA[i] && !maskB[i])
            steps.push_back(std::abs(logCount(a[i]) - logCount(b[i])));
    }
}

/// One band row of the read-out at the network's level: each sample times the ratio of
/// the network's to the read-out's mean over its window of 2 `kLevelRadius` + 1 samples, or times the row's median
/// ratio where the window's ratio strays from it by more than `kGainStray` (an edge
/// across the band, which the network cannot place inside it). Repaired samples are
/// left out, and left at the network's value.
std::vector<float> relevelled(Row network, Row readOut, std::span<const std::uint8_t> mask)
{
    std::vector<float> row(network.begin(), network.end());
    std::vector<float> ratios;
    for (int c = 0; c < kFrameColumns; ++c) {
        const auto i = static_cast<std::size_t>(c);
        if (!mask[i] && readOut[i] > 0.0f)
            ratios.push_back(network[i] / readOut[i]);
    }
    const float rowGain = PexamorLineCorrection::median(ratios);
    for (int c = 0; c < kFrameColumns; ++c) {
        if (mask[static_cast<std::size_t>(c)])
            continue;
        double wanted = 0.0;
        double read = 0.0;
        // The window keeps its full width at the row's ends, so its mean there still
        // spans the detail as it does inside.
        const int first = std::clamp(c - kLevelRadius, 0, kFrameColumns - 1 - 2 * kLevelRadius);
        for (int k = first; k <= first + 2 * kLevelRadius; ++k) {
            const auto j = static_cast<std::size_t>(k);
            if (!mask[j]) {
                wanted += static_cast<double>(network[j]);
                read += static_cast<double>(readOut[j]);
            }
        }
        double gain = read > 0.0 ? wanted / read : static_cast<double>(rowGain);
        if (std::abs(gain - static_cast<double>(rowGain)) > kGainStray * static_cast<double>(rowGain))
            gain = static_cast<double>(rowGain);
        row[static_cast<std::size_t>(c)] = static_cast<float>(static_cast<double>(readOut[static_cast<std::size_t>(c)]) * gain);
    }
    return row;
}

/// Whether the band rows `band` (7 × 288) step from the good row above through the band
/// to the good row below like the rows outside it: both at the band's two borders and
/// inside it, the median log step stays within `limit`.
bool readsLikeNeighbours(std::span<const float> merged, std::span<const float> band, std::span<const std::uint8_t> mask,
                         float limit)
{
    const auto rowAt = [&](int b) { // b = -1 and b = 7 are the good rows around the band
        if (b < 0 || b >= kBandRows)
            return merged.subspan(at(kBandFirstRow + b, 0), kFrameColumns);
        return band.subspan(at(b, 0), kFrameColumns);
    };
    const auto maskAt = [&](int b) { return mask.subspan(at(kBandFirstRow + b, 0), kFrameColumns); };
    std::vector<float> border;
    std::vector<float> inside;
    for (int b = -1; b < kBandRows; ++b)
        collectSteps(rowAt(b), rowAt(b + 1), maskAt(b), maskAt(b + 1), b < 0 || b == kBandRows - 1 ? border : inside);
    return !border.empty() && !inside.empty() && PexamorLineCorrection::median(border) <= limit
           && PexamorLineCorrection::median(inside) <= limit;
}

/// The median log step in raw counts (the value over its gain) between a read-out row
/// and a frame row, at the samples neither had repaired; below 0 when none counts.
float rawStep(Row readOutRow, std::span<const float> readOutGains, std::span<const std::uint8_t> readOutMask, Row frameRow,
              std::span<const float> frameGains, std::span<const std::uint8_t> frameMask)
{
    std::vector<float> steps;
    for (int c = 0; c < kFrameColumns; ++c) {
        const auto i = static_cast<std::size_t>(c);
        if (!readOutMask[i] && !frameMask[i] && readOutGains[i] > 0.0f && frameGains[i] > 0.0f)
            steps.push_back(std::abs(logCount(readOutRow[i] / readOutGains[i]) - logCount(frameRow[i] / frameGains[i])));
    }
    return steps.empty() ? -1.0f : PexamorLineCorrection::median(steps);
}

/// -1 when the band was read out one row late (band row r holds the charge of row
/// r - 1, so its first row repeats the good row above it), +1 when one row early (its
/// last row repeats the row below it), else 0. `typicalStep` is the median step between
/// neighbouring rows outside the band.
int readOutShift(std::span<const float> merged, std::span<const float> readOut, std::span<const std::uint8_t> mask,
                 std::span<const float> gains, float typicalStep)
{
    if (gains.size() != kFrameSamples)
        return 0;
    const auto frameRow = [](auto image, int r) { return image.subspan(at(r, 0), kFrameColumns); };
    const auto repeats = [&](int band, int neighbour) {
        const float step = rawStep(frameRow(readOut, band - kBandFirstRow), frameRow(gains, band), frameRow(mask, band),
                                   frameRow(merged, neighbour), frameRow(gains, neighbour), frameRow(mask, neighbour));
        return step >= 0.0f && step < kRepeatShare * typicalStep;
    };
    const int lastRow = kBandFirstRow + kBandRows - 1;
    const bool late = repeats(kBandFirstRow, kBandFirstRow - 1);
    const bool early = repeats(lastRow, lastRow + 1);
    if (late == early) // neither, or a band as flat as its surroundings: nothing to tell
        return 0;
    return late ? -1 : 1;
}

/// The read-out put back where its charge belongs: the sample read into band row b - `shift`
/// holds the charge of band row b, so its raw count (its value over the gain of the row
/// it was read into) times the gain of row b is row b's value. The row whose charge the
/// band lost is the mean of the rows on either side of it. Samples with no sound read-out
/// behind them (repaired where they belong or where they were read into) keep the
/// network's value.
std::vector<float> shiftedBack(std::span<const float> merged, std::span<const float> readOut, std::span<const std::uint8_t> mask,
                               std::span<const float> gains, int shift)
{
    const auto putBack = [&](int b, int c) -> std::optional<float> {
        const int from = b - shift;
        const std::size_t target = at(kBandFirstRow + b, c);
        const std::size_t readInto = at(kBandFirstRow + from, c);
        if (from < 0 || from >= kBandRows || mask[target] || mask[readInto] || !(gains[readInto] > 0.0f))
            return std::nullopt;
        return readOut[at(from, c)] / gains[readInto] * gains[target];
    };
    const int lost = shift < 0 ? kBandRows - 1 : 0;
    std::vector<float> band(readOut.size());
    for (int b = 0; b < kBandRows; ++b)
        for (int c = 0; c < kFrameColumns; ++c) {
            const std::size_t target = at(kBandFirstRow + b, c);
            std::optional<float> value = putBack(b, c);
            if (b == lost && !mask[target]) {
                const std::size_t outside = at(kBandFirstRow + b - shift, c);
                if (const auto inside = putBack(b + shift, c); inside && !mask[outside])
                    value = 0.5f * (*inside + merged[outside]);
            }
            band[at(b, c)] = value.value_or(merged[target]);
        }
    return band;
}

} // namespace

bool keep(std::span<float> merged, std::span<const float> readOut, std::span<const std::uint8_t> mask,
          std::span<const float> gains, float stepTolerance)
{
    if (stepTolerance < 0.0f)
        return false;
    const auto rowOf = [&](std::span<const float> image, int r) { return image.subspan(at(r, 0), kFrameColumns); };
    const auto maskOf = [&](int r) { return mask.subspan(at(r, 0), kFrameColumns); };

    // The typical step between neighbouring rows just outside the band.
    std::vector<float> steps;
    for (int k = 0; k < kReferencePairs; ++k) {
        const int above = kBandFirstRow - 2 - k;
        const int below = kBandFirstRow + kBandRows + 1 + k;
        collectSteps(rowOf(merged, above), rowOf(merged, above + 1), maskOf(above), maskOf(above + 1), steps);
        collectSteps(rowOf(merged, below - 1), rowOf(merged, below), maskOf(below - 1), maskOf(below), steps);
    }
    const float typicalStep = PexamorLineCorrection::median(steps);
    const float limit = stepTolerance * typicalStep;

    // A band read out one row off is put back first; the checks below then judge it as
    // any other read-out.
    std::vector<float> putBack;
    if (const int shift = readOutShift(merged, readOut, mask, gains, typicalStep); shift != 0) {
        putBack = shiftedBack(merged, readOut, mask, gains, shift);
        readOut = putBack;
    }

    // A read-out that fits as it is stays as it is (the stripe correction still sees it);
    // one whose level alone is off is brought to the network's level.
    std::vector<float> band(readOut.begin(), readOut.end());
    for (std::size_t i = 0; i < band.size(); ++i)
        if (mask[at(kBandFirstRow, 0) + i])
            band[i] = merged[at(kBandFirstRow, 0) + i];
    if (!readsLikeNeighbours(merged, band, mask, limit)) {
        for (int b = 0; b < kBandRows; ++b) {
            const int r = kBandFirstRow + b;
            const std::vector<float> row = relevelled(rowOf(merged, r), readOut.subspan(at(b, 0), kFrameColumns), maskOf(r));
            std::ranges::copy(row, band.begin() + static_cast<std::ptrdiff_t>(at(b, 0)));
        }
        if (!readsLikeNeighbours(merged, band, mask, limit))
            return false;
    }
    std::ranges::copy(band, merged.begin() + static_cast<std::ptrdiff_t>(at(kBandFirstRow, 0)));
    return true;
}

} // namespace quor::sensor::PexamorBandReadout
