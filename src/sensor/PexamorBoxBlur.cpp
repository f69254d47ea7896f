// SPDX-License-Identifier: LicenseRef-Quor
#include "sensor/PexamorBoxBlur.h"

#include "core/Parallel.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace quor::sensor::PexamorBoxBlur {

namespace {

// The two inner loops are built for AVX2 as well and chosen when the processor has it,
// as the peer libraries' kernels are; the program itself targets the baseline x86-64.

/// Four rows' sliding sums, each its own chain of additions, so they overlap.
[[gnu::target_clones("avx2", "default")]] void slideAlongRows(const float* const* in, float* const* out, float* sums,
                                                                int width, int taps, float weight)
{
    for (int x = 0; x < width; ++x)
        for (int k = 0; k < 4; ++k) {
            out[k][x] = sums[k] * weight;
            sums[k] += in[k][x + taps] - in[k][x];
        }
}

/// One row of running column sums: writes the row's box values and moves the window down.
[[gnu::target_clones("avx2", "default")]] void slideDown(float* __restrict sums, float* __restrict out,
                                                           const float* __restrict enter, const float* __restrict leave,
                                                           int width, float weight)
{
    for (int x = 0; x < width; ++x) {
        out[x] = sums[x] * weight;
        sums[x] += enter[x] - leave[x];
    }
}

/// The box along rows, `source` into `target`, four rows at a time; every row is first
/// copied with its edges repeated, so the sliding sum needs no bounds tests. Single
/// precision: a sum of at most a few hundred values of 0…1 drifts by far less than
/// the display's 1/255.
void rowPass(std::span<const float> source, std::span<float> target, int width, int height, int taps)
{
    constexpr int kRows = 4;
    const int radius = taps / 2;
    const auto weight = static_cast<float>(1.0 / taps);
    const auto paddedWidth = static_cast<std::size_t>(width + 2 * radius + 1);
    const auto groups = static_cast<std::size_t>((height + kRows - 1) / kRows);
    core::parallelForRange(0, groups, [&](std::size_t first, std::size_t last) {
        std::vector<float> padded(kRows * paddedWidth);
        std::vector<float> spare(static_cast<std::size_t>(width)); // output of rows past the last
        for (std::size_t group = first; group < last; ++group) {
            std::array<const float*, kRows> in{};
            std::array<float*, kRows> out{};
            std::array<float, kRows> sums{};
            for (int k = 0; k < kRows; ++k) {
                const int row = static_cast<int>(group) * kRows + k;
                const int from = std::min(row, height - 1);
                const float* line = source.data() + static_cast<std::ptrdiff_t>(from) * width;
                float* p = padded.data() + static_cast<std::size_t>(k) * paddedWidth;
                std::fill(p, p + radius, line[0]);
                std::copy(line, line + width, p + radius);
                std::fill(p + radius + width, p + paddedWidth, line[width - 1]);
                for (int t = 0; t < taps; ++t)
                    sums[static_cast<std::size_t>(k)] += p[t];
                in[static_cast<std::size_t>(k)] = p;
                out[static_cast<std::size_t>(k)] =
                    row < height ? target.data() + static_cast<std::ptrdiff_t>(row) * width : spare.data();
            }
            slideAlongRows(in.data(), out.data(), sums.data(), width, taps, weight);
        }
    });
}

/// The box along columns, `source` into `target`. Bands of rows are spread over the
/// processors; within a band a whole row of running sums moves down one row at a
/// time, so memory is read row after row as it lies.
void columnPass(std::span<const float> source, std::span<float> target, int width, int height, int taps)
{
    constexpr int kBandRows = 48;
    const int radius = taps / 2;
    const auto weight = static_cast<float>(1.0 / taps);
    const auto rowOf = [&](int y) {
        return source.data() + static_cast<std::ptrdiff_t>(std::clamp(y, 0, height - 1)) * width;
    };
    const auto bands = static_cast<std::size_t>((height + kBandRows - 1) / kBandRows);
    core::parallelFor(0, bands, [&](std::size_t band) {
        const int y0 = static_cast<int>(band) * kBandRows;
        const int y1 = std::min(y0 + kBandRows, height);
        std::vector<float> sums(static_cast<std::size_t>(width), 0.0f);
        for (int k = y0 - radius; k <= y0 + radius; ++k) {
            const float* row = rowOf(k);
            for (int x = 0; x < width; ++x)
                sums[static_cast<std::size_t>(x)] += row[x];
        }
        for (int y = y0; y < y1; ++y) {
            float* out = target.data() + static_cast<std::ptrdiff_t>(y) * width;
            slideDown(sums.data(), out, rowOf(y + radius + 1), rowOf(y - radius), width, weight);
        }
    });
}

} // namespace

bool threePasses(std::span<const float> image, std::span<float> result, std::span<float> work, int width, int height,
                 int taps, const std::stop_token& cancel)
{
    const std::span<float> scratch = work.first(image.size());
    const std::span<float> other = work.subspan(image.size(), image.size());
    std::span<const float> source = image;
    for (int pass = 0; pass < 3; ++pass) {
        if (cancel.stop_requested())
            return false;
        const std::span<float> target = pass % 2 == 0 ? result : other;
        rowPass(source, scratch, width, height, taps);
        columnPass(scratch, target, width, height, taps);
        source = target;
    }
    return true;
}

} // namespace quor::sensor::PexamorBoxBlur
