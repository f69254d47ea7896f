// SPDX-License-Identifier: LicenseRef-Quor
#include "sensor/PexamorLineCorrection.h"

#include "core/Parallel.h"
#include "sensor/PexamorRawFrame.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace quor::sensor::PexamorLineCorrection {

namespace {

/// The median of `values`, which it reorders: the same value as sorting and taking the
/// middle (the mean of the middle pair for an even count), without a copy or a full sort.
float medianInPlace(std::span<float> values)
{
    // nth_element below has no valid middle to point at in an empty range, so a list without
    // samples yields 0, the value that callers here also read as "no data".
    if (values.empty())
        return 0.0f;
    const std::size_t n = values.size();
    // For n = 5 this is index 2, the true middle; for n = 4 it is also index 2, the upper one of
    // the middle pair.
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(n / 2);
    std::nth_element(values.begin(), middle, values.end());
    if (n % 2 == 1)
        return *middle;
    // After nth_element nothing in front of the middle is larger than it, so the lower one of the
    // pair is the maximum of that part: {4, 1, 3, 2} gives 3 and 2, hence 2.5.
    const float below = *std::max_element(values.begin(), middle);
    return (below + *middle) * 0.5f;
}

constexpr int kWindowHalf = 13;
constexpr int kWindow = 2 * kWindowHalf + 1;
// An absolute distance from the line's median ratio, not a fraction of it.
constexpr float kRatioTolerance = 0.3f;

/// Reflects p into 0…n − 1 without repeating the end samples.
int mirror(int p, int n)
{
    // With a single sample the period below would be 0 and the remainder undefined.
    if (n < 2)
        return 0;
    // The reflected sequence repeats after 2n − 2 steps. For n = 5 the period is 8, so both p = −2
    // and p = 6 give q = 6 and end at min(6, 2) = 2.
    const int period = 2 * n - 2;
    int q = p % period;
    // The remainder of a negative number is negative or zero in C++, so it is lifted into 0…period
    // − 1 first.
    if (q < 0)
        q += period;
    return std::min(q, period - q);
}

// `width` and `height` describe the input; each output line is `height` samples long. A second
// call with the two swapped restores the original layout, which is how apply() gets back to rows.
std::vector<float> transpose(std::span<const float> image, int width, int height)
{
    std::vector<float> out(image.size());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            out[static_cast<std::size_t>(x * height + y)] = image[static_cast<std::size_t>(y * width + x)];
    return out;
}

/// Median of each sample's up to 11 non-zero neighbours along its own line; lines are
/// independent, so they are spread over the processors.
std::vector<float> smoothAlongLines(std::span<const float> image, int width, int height)
{
    std::vector<float> smoothed(image.size(), 0.0f);
    core::parallelFor(0, static_cast<std::size_t>(height), [&](std::size_t row) {
        const auto y = static_cast<int>(row);
        const float* line = image.data() + static_cast<std::ptrdiff_t>(y) * width;
        std::array<float, 11> window{};
        for (int x = 0; x < width; ++x) {
            std::size_t n = 0;
            // Zero counts as a missing sample and is left out. The window shrinks at the ends of
            // the line, and when nothing but zeros lies in reach the median of the empty span
            // makes the result 0.
            for (int j = std::max(x - 5, 0); j <= std::min(x + 5, width - 1); ++j)
                if (line[j] != 0.0f)
                    window[n++] = line[j];
            smoothed[static_cast<std::size_t>(y * width + x)] = medianInPlace(std::span(window.data(), n));
        }
    });
    return smoothed;
}

// Rewrites line `e` from the lines `before` and `after`, which it only reads. It needs before < e
// < after, otherwise the weight below divides by zero or leaves the range between them.
void correctLine(std::span<float> image, int width, int e, int before, int after)
{
    float* line = image.data() + static_cast<std::ptrdiff_t>(e) * width;
    const float* low = image.data() + static_cast<std::ptrdiff_t>(before) * width;
    const float* high = image.data() + static_cast<std::ptrdiff_t>(after) * width;
    const float s = (1.0f / static_cast<float>(after - before)) * static_cast<float>(e - before);
    const auto w = static_cast<std::size_t>(width);
    std::vector<float> interp(w), ratio(w, 0.0f), valid;
    valid.reserve(w);
    for (std::size_t x = 0; x < w; ++x) {
        interp[x] = low[x] + s * (high[x] - low[x]);
        // A ratio left at 0 marks a sample without a usable gain. That covers dark samples, which
        // cannot be scaled up, as well as the ratios refused below.
        if (line[x] > 0.0f) {
            const float r = interp[x] / line[x];
            // A tiny divisor can overflow the ratio to infinity, and an interpolated level of 0
            // gives 0, which is the marker itself.
            if (std::isfinite(r) && r != 0.0f) {
                ratio[x] = r;
                valid.push_back(r);
            }
        }
    }
    // No sample offers a gain, so there is no median to work with and the whole line becomes the
    // interpolation.
    if (valid.empty()) {
        std::copy(interp.begin(), interp.end(), line);
        return;
    }
    const float m = median(std::move(valid));
    std::vector<float> gain(w);
    // Missing and outlying ratios take the median so they do not pull their neighbours during
    // smoothing: with m = 1.1 a ratio of 1.5 is 0.4 away and becomes 1.1, while 1.3 stays.
    for (std::size_t x = 0; x < w; ++x)
        gain[x] = ratio[x] != 0.0f && std::fabs(ratio[x] - m) <= kRatioTolerance ? ratio[x] : m;
    const std::vector<float> smoothed = smoothGains(gain);
    // smoothGains() returns the mirrored margin too, so sample x sits 13 entries further on.
    // Samples without a ratio of their own take the interpolated level instead of a scaled value.
    for (std::size_t x = 0; x < w; ++x)
        line[x] = ratio[x] != 0.0f ? line[x] * smoothed[x + kWindowHalf] : interp[x];
}

} // namespace

float median(std::vector<float> values) { return medianInPlace(values); }

std::vector<float> smoothGains(std::span<const float> gains)
{
    const int n = static_cast<int>(gains.size());
    const int length = n + 2 * kWindowHalf;
    const auto count = static_cast<std::size_t>(length);
    std::vector<float> extended(count);
    // Entry 13 is gain 0 and entry 0 is gain 13, given at least 14 gains; shorter profiles are
    // reflected repeatedly.
    for (int k = 0; k < length; ++k)
        extended[static_cast<std::size_t>(k)] = gains[static_cast<std::size_t>(mirror(k - kWindowHalf, n))];

    std::vector<float> mean(count);
    std::vector<double> variance(count);
    double noise = 0.0;
    for (int k = 0; k < length; ++k) {
        float sum = 0.0f;
        double squares = 0.0;
        // Only the added margin entries have a clipped window. Entries 13…n + 12, the ones
        // correctLine() reads, always see 27 values.
        for (int j = std::max(k - kWindowHalf, 0); j <= std::min(k + kWindowHalf, length - 1); ++j) {
            const float v = extended[static_cast<std::size_t>(j)];
            sum += v;
            squares += static_cast<double>(v * v);
        }
        // The divisor stays 27 at the shortened ends as well.
        const float m = sum / static_cast<float>(kWindow);
        mean[static_cast<std::size_t>(k)] = m;
        variance[static_cast<std::size_t>(k)] = squares / kWindow - static_cast<double>(m * m);
        // The noise level is the mean of the local variances over the extended profile, margins
        // included, so it must be complete before the second loop starts.
        noise += variance[static_cast<std::size_t>(k)];
    }
    noise /= length;

    std::vector<float> out(count);
    for (std::size_t k = 0; k < count; ++k) {
        // Taking the larger value keeps the gain factor at or below 1. Where the variance does not
        // exceed the noise the result is the local mean; at four times the noise, three quarters
        // of the deviation survive.
        const double den = std::max(variance[k], noise);
        if (den > 0.0 && std::isfinite(den)) {
            const float deviation = extended[k] - mean[k];
            out[k] = static_cast<float>(static_cast<double>(mean[k])
                                        + std::max(variance[k] - noise, 0.0) * static_cast<double>(deviation) / den);
        } else {
            // Reached when the denominator is zero, as for a profile of zeros, or not finite; the
            // division would then give no usable number.
            out[k] = mean[k];
        }
    }
    return out;
}

std::vector<std::uint8_t> detectLines(std::span<const float> image, int width, int height, int margin)
{
    const auto h = static_cast<std::size_t>(height);
    // Lines inside the margin keep profile 0, and since the threshold is positive they cannot be
    // flagged here.
    std::vector<float> profile(h, 0.0f);
    const std::vector<float> smoothed = smoothAlongLines(image, width, height);
    // Each line's profile depends only on the smoothed picture: lines go in parallel.
    const int first = margin, last = height - margin;
    if (first < last)
        core::parallelForRange(static_cast<std::size_t>(first), static_cast<std::size_t>(last),
                               [&](std::size_t begin, std::size_t end) {
            // Scratch buffers are created per range, so ranges running in parallel share none;
            // each writes only its own profile entries.
            std::vector<float> differences(static_cast<std::size_t>(width));
            std::array<float, 7> column{};
            for (auto y = static_cast<int>(begin); y < static_cast<int>(end); ++y) {
                for (int x = 0; x < width; ++x) {
                    std::size_t n = 0;
                    for (int o = -3; o <= 3; ++o) {
                        const float v = smoothed[static_cast<std::size_t>(mirror(y + o, height) * width + x)];
                        if (v != 0.0f)
                            column[n++] = v;
                    }
                    differences[static_cast<std::size_t>(x)] =
                        smoothed[static_cast<std::size_t>(y * width + x)] - medianInPlace(std::span(column.data(), n));
                }
                // The sign is dropped only after the median. A stripe shifts most samples the same
                // way and survives it, while deviations of mixed sign largely cancel.
                profile[static_cast<std::size_t>(y)] = std::fabs(medianInPlace(differences));
            }
        });
    std::vector<float> positive;
    for (const float p : profile)
        if (p > 0.0f)
            positive.push_back(p);
    // Five or fewer positive entries are too few for a median to scale by, so a fixed limit
    // applies. Otherwise the limit follows the picture: a median of 0.5 gives 3.4.
    const float threshold = positive.size() <= 5 ? 0.68f : 6.8f * median(std::move(positive));
    std::vector<std::uint8_t> flags(h, 0);
    for (std::size_t y = 0; y < h; ++y)
        flags[y] = profile[y] > threshold ? 1 : 0;
    return flags;
}

void correctLines(std::span<float> image, int width, int height, std::span<const int> listed, int margin)
{
    if (height <= 2)
        return;
    std::vector<std::uint8_t> flags = detectLines(image, width, height, margin);
    // Set after detection, so listed lines are corrected whatever the test found, also inside the
    // margin.
    for (const int line : listed)
        flags[static_cast<std::size_t>(line)] = 1;
    // With both ends clear, every flagged run has an unflagged line on either side. This also
    // stops the search for the run's end below before it leaves the array.
    flags.front() = 0;
    flags.back() = 0;
    int y = 1;
    while (y < height) {
        if (!flags[static_cast<std::size_t>(y)]) {
            ++y;
            continue;
        }
        int last = y;
        while (flags[static_cast<std::size_t>(last + 1)])
            ++last;
        const int before = y - 1;
        const int after = last + 1;
        // All lines of a run interpolate between the same two unflagged lines: for a run 10…11
        // these are 9 and 12, so no corrected line serves as a source for the next.
        for (int e = y; e <= last; ++e)
            correctLine(image, width, e, before, after);
        y = after;
    }
}

std::expected<void, PexamorLineCorrectionFailure> apply(std::span<float> frame, std::span<const int> rows,
                                                         std::span<const int> columns)
{
    if (frame.size() != kFrameSamples)
        return std::unexpected(PexamorLineCorrectionFailure::invalidDimensions);
    const auto outside = [](int index, int bound) { return index < 0 || index >= bound; };
    if (std::ranges::any_of(rows, [&](int r) { return outside(r, kFrameRows); })
        || std::ranges::any_of(columns, [&](int c) { return outside(c, kFrameColumns); }))
        return std::unexpected(PexamorLineCorrectionFailure::invalidLineIndex);
    if (std::ranges::any_of(frame, [](float v) { return !std::isfinite(v) || v < 0.0f; }))
        return std::unexpected(PexamorLineCorrectionFailure::invalidPixelValue);

    // With margin 3 the three outermost rows at each end are not tested, though listed ones among
    // them are still corrected, except the very first and last.
    correctLines(frame, kFrameColumns, kFrameRows, rows, 3);
    std::vector<float> transposed = transpose(frame, kFrameColumns, kFrameRows);
    // The columns are judged on the picture whose rows are already corrected. In the transposed
    // copy a line is a column, so width and height change places.
    correctLines(transposed, kFrameRows, kFrameColumns, columns, 0);
    // On this failure `frame` already holds the row correction, but nothing of the column pass has
    // been copied back.
    if (std::ranges::any_of(transposed, [](float v) { return !std::isfinite(v); }))
        return std::unexpected(PexamorLineCorrectionFailure::invalidPixelValue);
    const std::vector<float> back = transpose(transposed, kFrameRows, kFrameColumns);
    std::ranges::copy(back, frame.begin());
    return {};
}

} // namespace quor::sensor::PexamorLineCorrection
