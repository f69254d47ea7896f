// SPDX-License-Identifier: LicenseRef-Quor
#include "volume/DensityCalibration.h"

#include "core/LargePages.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace quor::volume {

namespace {

// Finds a volume's air, soft-tissue and dense levels from a histogram of its HU samples, and uses
// them to correct a display window. `estimate` locates soft tissue first, because the search range
// for air and the threshold for dense samples are both offsets from it. `refineWindow` then needs
// only the soft and dense levels. The bin count, range and bin width must agree: 600 bins of 10 HU
// cover -1500 to 4500.
constexpr int kBinCount = 600;
constexpr double kLowHU = -1500.0;
constexpr double kHighHU = 4500.0;
constexpr double kBinHU = 10.0;
// Bin 120 starts at -300 HU, and bin 190, which is searched too, covers 400 to 410 HU.
constexpr int kSoftFirstBin = 120;
constexpr int kSoftLastBin = 190;

double binCentre(int bin)
{
    return (bin + 0.5) * kBinHU + kLowHU;
}

// Index of the largest value in [first, last]; the lowest index wins ties.
int peakBin(const std::array<double, kBinCount>& smoothed, int first, int last)
{
    int best = first;
    for (int bin = first + 1; bin <= last; ++bin) {
        if (smoothed[static_cast<std::size_t>(bin)] > smoothed[static_cast<std::size_t>(best)])
            best = bin;
    }
    return best;
}

} // namespace

std::optional<DensityCalibration> DensityCalibration::estimate(std::span<const float> samples)
{
    std::array<std::int64_t, kBinCount> histogram{};
    std::int64_t counted = 0;
    for (const float sample : samples) {
        const double hu = sample;
        if (!std::isfinite(hu) || hu < kLowHU || hu >= kHighHU)
            continue;
        const int bin = std::min(static_cast<int>((hu - kLowHU) / kBinHU), kBinCount - 1);
        ++histogram[static_cast<std::size_t>(bin)];
        ++counted;
    }
    if (counted <= 100)
        return std::nullopt;

    std::array<double, kBinCount> smoothed{};
    for (int m = 0; m < kBinCount; ++m) {
        std::int64_t sum = 0;
        // Sums up to seven neighbouring bins (70 HU), so that one noisy bin can't win the peak
        // search; the window is cut short at both ends of the histogram.
        for (int k = std::max(0, m - 3); k <= std::min(kBinCount - 1, m + 3); ++k)
            sum += histogram[static_cast<std::size_t>(k)];
        smoothed[static_cast<std::size_t>(m)] = static_cast<double>(sum);
    }

    const int softBin = peakBin(smoothed, kSoftFirstBin, kSoftLastBin);
    if (smoothed[static_cast<std::size_t>(softBin)] == 0.0)
        return std::nullopt;
    const double soft = binCentre(softBin);

    // For soft = 45 HU the limit is bin 129, whose centre is -205 HU, exactly 250 below.
    const int airLimit = static_cast<int>((soft - 250.0 - kLowHU) / kBinHU);
    const int airBin = airLimit < 1 ? 0 : peakBin(smoothed, 0, std::min(airLimit, kBinCount - 1));
    // A volume with no samples in the air range falls back to the nominal -1000 HU.
    const double air = smoothed[static_cast<std::size_t>(airBin)] > 0.0 ? binCentre(airBin) : -1000.0;

    // Reserved whole (only the pages written are touched), so it never grows by copies.
    std::vector<float> denseCandidates;
    denseCandidates.reserve(samples.size());
    core::adviseLargePages(denseCandidates.data(), samples.size() * sizeof(float));
    for (const float sample : samples) {
        const double hu = sample;
        if (std::isfinite(hu) && hu < kHighHU && hu > soft + 250.0)
            denseCandidates.push_back(sample);
    }
    if (denseCandidates.size() <= 50)
        return std::nullopt;
    // Of 1000 candidates this takes index 900. `nth_element` puts the right value there without
    // sorting the rest, and the size check above keeps the index valid.
    const std::size_t p90Index = denseCandidates.size() * 9 / 10;
    std::nth_element(denseCandidates.begin(), denseCandidates.begin() + static_cast<std::ptrdiff_t>(p90Index),
                     denseCandidates.end());
    const double p90 = denseCandidates[p90Index];

    if (soft - air < 150.0)
        return std::nullopt;
    // The floor keeps dense at least 400 HU above soft, so a calibration from here gives
    // `refineWindow` a positive width.
    const double dense = p90 <= soft + 400.0 ? soft + 400.0 : p90;
    return DensityCalibration{static_cast<float>(air), static_cast<float>(soft), static_cast<float>(dense)};
}

SliceRenderer::Window DensityCalibration::refineWindow(const std::optional<DensityCalibration>& calibration,
                                                       const SliceRenderer::Window& window)
{
    if (!calibration || !(window.width > 0.0))
        return window;
    const double soft = calibration->soft;
    const double dense = calibration->dense;
    const double low = window.center - window.width / 2.0;
    const double densePos = (dense - low) / window.width;
    const double softPos = (soft - low) / window.width;
    if (densePos <= 0.6 && softPos >= 0.1 && softPos <= 0.3)
        return window;
    // Soft at 22 % and dense at 50 % lie 28 % of the width apart. Soft 45 and dense 1445 give
    // width 5000 and centre 1445.
    const double width = (dense - soft) / 0.28;
    return {std::round(soft - 0.22 * width + 0.5 * width), std::round(width)};
}

} // namespace quor::volume
