// SPDX-License-Identifier: LicenseRef-Quor
// The X-ray display chain with every step (brightness and contrast, gamma, luminance
// sharpening, the relief filter, inversion, a quarter turn and the mirror) on a
// 4,000 x 4,000 picture, beside OpenCV doing the same chain: once in 32-bit floats
// like ours (convertTo, pow, GaussianBlur of the luminance, filter2D, rotate, flip)
// and once on 8-bit pixels (convertTo, LUT, GaussianBlur, filter2D, LUT, rotate, flip).
#include "xray/XRayRecords.h"
#include "xray/XRayRgbImage.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using namespace quor;

// Side of the square picture in pixels. Being square, the picture keeps its size through a quarter
// turn.
constexpr int kSide = 4000;

/// A radiograph-like grey field: a gradient, two bright crowns and noise, 0...255.
const std::vector<std::uint8_t>& greys()
{
    // Built on the first call and kept for the whole run, so the OpenCV chains can point straight
    // into this storage. The fixed seed repeats the same noise in each run.
    static const std::vector<std::uint8_t> values = [] {
        std::vector<std::uint8_t> out(static_cast<std::size_t>(kSide) * kSide);
        std::mt19937 random(11);
        std::uniform_int_distribution<int> noise(0, 14);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                // The crowns cover columns 801 to 1799 and 2201 to 3199 in rows 901 to 3099. The
                // sum runs from 40 to at most 40 + 38 + 110 + 14 = 202, so the cap at 255 is not
                // reached.
                const int crown =
                    (std::abs(x - 1300) < 500 || std::abs(x - 2700) < 500) && y > 900 && y < 3100 ? 110 : 0;
                out[static_cast<std::size_t>(y) * kSide + static_cast<std::size_t>(x)] =
                    static_cast<std::uint8_t>(std::min(255, 40 + y / 80 + crown + noise(random)));
            }
        return out;
    }();
    return values;
}

xray::XRayAdjustments everyStep()
{
    xray::XRayAdjustments a;
    a.brightness = 0.05;
    a.contrast = 1.25;
    a.gamma = 0.8;
    a.sharpness = 0.6;
    a.filter = xray::XRayDisplayFilter::relief;
    a.inverted = true;
    a.quarterTurns = 1;
    a.mirrored = true;
    return a;
}

// Repeats each grey in three equal channels scaled to 0...1, so 51 becomes 0.2, the same scale the
// float chain uses.
xray::XRayRgbImage picture()
{
    std::vector<xray::XRayRgb> pixels;
    pixels.reserve(greys().size());
    for (const std::uint8_t g : greys()) {
        const float v = static_cast<float>(g) / 255.0F;
        pixels.push_back({v, v, v});
    }
    return {kSide, kSide, std::move(pixels)};
}

// The weights add up to zero, so a flat area gives 0 and the callers add a mid-grey offset.
// Brightening towards the lower right lifts the result above that grey.
cv::Mat reliefKernel()
{
    return (cv::Mat_<float>(3, 3) << -2, -1, 0, -1, 0, 1, 0, 1, 2);
}

void BM_XRayAdjustmentsApply(benchmark::State& state)
{
    const xray::XRayRgbImage source = picture();
    const xray::XRayAdjustments adjustments = everyStep();
    for (auto _ : state) {
        const xray::XRayRgbImage shown = adjustments.apply(source);
        benchmark::DoNotOptimize(shown.pixels().data());
    }
}
BENCHMARK(BM_XRayAdjustmentsApply)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1);

void BM_OpenCvChainFloat(benchmark::State& state)
{
    // Only a header over the shared greys, with no copy. The constructor wants a mutable pointer,
    // but the chain must only read through it.
    cv::Mat grey8(kSide, kSide, CV_8U, const_cast<std::uint8_t*>(greys().data()));
    cv::Mat grey;
    grey8.convertTo(grey, CV_32F, 1.0 / 255.0);
    cv::Mat source;
    cv::merge(std::vector<cv::Mat>{grey, grey, grey}, source);
    const xray::XRayAdjustments a = everyStep();
    const cv::Mat lumaWeights = (cv::Mat_<float>(1, 3) << 0.2125F, 0.7154F, 0.0721F);
    const cv::Mat kernel = reliefKernel();
    cv::Mat toned, gammaed, luma, blurred, delta, delta3, sharpened, relief, inverted, turned, shown;
    for (auto _ : state) {
        // Contrast pivots about 0.5 after the brightness shift: out = 1.25 * in - 0.0625. Greys 40
        // to 202 land at about 0.134 to 0.928, so the power below gets positive bases without a
        // clamp.
        source.convertTo(toned, CV_32F, a.contrast, (a.brightness - 0.5) * a.contrast + 0.5);
        cv::pow(toned, a.gamma, gammaed);
        cv::transform(gammaed, luma, lumaWeights);
        cv::GaussianBlur(luma, blurred, cv::Size(), 1.69, 1.69, cv::BORDER_REPLICATE);
        cv::subtract(luma, blurred, delta);
        // Scaling in place does not build up, because the subtraction refills delta in each pass.
        delta *= a.sharpness;
        cv::merge(std::vector<cv::Mat>{delta, delta, delta}, delta3);
        cv::add(gammaed, delta3, sharpened);
        cv::filter2D(sharpened, relief, -1, kernel, cv::Point(-1, -1), 0.5, cv::BORDER_REPLICATE);
        cv::subtract(cv::Scalar::all(1.0), relief, inverted);
        cv::rotate(inverted, turned, cv::ROTATE_90_CLOCKWISE);
        // The turn must come before the mirror. Together they move row r, column c to row c,
        // column r; the other order would transpose about the other diagonal.
        cv::flip(turned, shown, 1);
        benchmark::DoNotOptimize(shown.data);
    }
}
BENCHMARK(BM_OpenCvChainFloat)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1);

void BM_OpenCvChain8Bit(benchmark::State& state)
{
    cv::Mat grey8(kSide, kSide, CV_8U, const_cast<std::uint8_t*>(greys().data()));
    cv::Mat source;
    cv::merge(std::vector<cv::Mat>{grey8, grey8, grey8}, source);
    const xray::XRayAdjustments a = everyStep();
    cv::Mat gammaTable(1, 256, CV_8U);
    cv::Mat inversionTable(1, 256, CV_8U);
    // Both tables are filled outside the timed loop. With gamma 0.8, entry 144 becomes 161; each
    // table serves all three channels.
    for (int i = 0; i < 256; ++i) {
        gammaTable.at<std::uint8_t>(i) = cv::saturate_cast<std::uint8_t>(255.0 * std::pow(i / 255.0, a.gamma));
        inversionTable.at<std::uint8_t>(i) = static_cast<std::uint8_t>(255 - i);
    }
    const cv::Mat kernel = reliefKernel();
    cv::Mat toned, gammaed, blurred, sharpened, relief, inverted, turned, shown;
    for (auto _ : state) {
        // The offset is scaled to 8-bit levels, -0.0625 * 255 = -15.9, so grey 128 becomes 144.
        // Results are rounded and saturated to 0...255.
        source.convertTo(toned, CV_8U, a.contrast, ((a.brightness - 0.5) * a.contrast + 0.5) * 255.0);
        cv::LUT(toned, gammaTable, gammaed);
        cv::GaussianBlur(gammaed, blurred, cv::Size(), 1.69, 1.69, cv::BORDER_REPLICATE);
        // Equals g + 0.6 * (g - blurred) per channel. As the channels are equal, this matches
        // sharpening by luminance without a separate luminance plane.
        cv::addWeighted(gammaed, 1.0 + a.sharpness, blurred, -a.sharpness, 0.0, sharpened);
        cv::filter2D(sharpened, relief, -1, kernel, cv::Point(-1, -1), 128.0, cv::BORDER_REPLICATE);
        cv::LUT(relief, inversionTable, inverted);
        cv::rotate(inverted, turned, cv::ROTATE_90_CLOCKWISE);
        cv::flip(turned, shown, 1);
        benchmark::DoNotOptimize(shown.data);
    }
}
// Wall-clock time also covers work that OpenCV hands to other threads.
BENCHMARK(BM_OpenCvChain8Bit)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1);

} // namespace

BENCHMARK_MAIN();
