// SPDX-License-Identifier: LicenseRef-Quor
#include "sensor/PexamorBandReadout.h"

#include "sensor/PexamorLineCorrection.h"
#include "sensor/PexamorRawFrame.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace quor::sensor::PexamorBandReadout {

namespace {

constexpr int kBandFirstRow = 204;
constexpr int kBandRows = 7;
constexpr int kReferencePairs = 7; ///< row pairs on each side of the band that set the typical step
constexpr double kGainStray = 0.3;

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

} // namespace

bool keep(std::span<float> merged, std::span<const float> readOut, std::span<const std::uint8_t> mask, float stepTolerance)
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
    const float limit = stepTolerance * PexamorLineCorrection::median(steps);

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
