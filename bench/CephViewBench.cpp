// SPDX-License-Identifier: LicenseRef-Quor
// One tone-slider event of the ceph screen on an imported 6000 x 4243 cephalogram:
// the grey picture rendered again through the window, gamma 0.65 and the mirror,
// beside OpenCV's convertScaleAbs + LUT + flip on the same values.
#include "cephview/CephView.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4243;

const std::vector<std::int32_t>& slice()
{
    static const std::vector<std::int32_t> values = [] {
        std::vector<std::int32_t> out(static_cast<std::size_t>(kWidth) * kHeight);
        std::mt19937 random(7);
        std::uniform_int_distribution<int> noise(0, 12);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                out[static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)] =
                    std::min(255, (x * 200) / kWidth + (y * 40) / kHeight + noise(random));
        return out;
    }();
    return values;
}

/// The range of an imported picture's window after a brightness and contrast drag.
quor::cephview::CephRenderRange toneRange()
{
    return quor::cephview::cephRenderRange({127.5, 255.0}, 0.1, 1.3);
}

void BM_CephRenderToneEvent(benchmark::State& state)
{
    const auto& values = slice();
    const auto range = toneRange();
    for (auto _ : state) {
        QImage image = quor::cephview::renderCephImage(values, kWidth, kHeight, range, 0.65, true);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_CephRenderToneEvent)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenCvConvertScaleAbsLut(benchmark::State& state)
{
    const cv::Mat values(kHeight, kWidth, CV_32S, const_cast<std::int32_t*>(slice().data()));
    const auto range = toneRange();
    const double scale = 255.0 / std::max(range.high - range.low, 1.0);
    cv::Mat gamma(1, 256, CV_8U);
    for (int i = 0; i < 256; ++i)
        gamma.at<std::uint8_t>(i) = static_cast<std::uint8_t>(255.0 * std::pow(i / 255.0, 0.65));
    cv::Mat scaled;
    cv::Mat toned;
    cv::Mat mirrored;
    for (auto _ : state) {
        cv::convertScaleAbs(values, scaled, scale, -range.low * scale);
        cv::LUT(scaled, gamma, toned);
        cv::flip(toned, mirrored, 1);
        benchmark::DoNotOptimize(mirrored.data);
    }
}
BENCHMARK(BM_OpenCvConvertScaleAbsLut)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
