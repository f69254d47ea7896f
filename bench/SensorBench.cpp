// SPDX-License-Identifier: LicenseRef-Quor
// The display rendering of one 846 × 576 sensor capture (window, nine box-blur passes of
// 5, 17 and 65 taps with repeated edges, tone curve and detail) beside the same work
// with OpenCV's boxFilter (BORDER_REPLICATE) for the blurs; and the whole processing of
// one raw frame with the shipped correction network (the bound: 0.5 s on 8 cores).
#include "sensor/PexamorCorrectedFrame.h"
#include "sensor/PexamorCorrectionModel.h"
#include "sensor/PexamorFrameProcessing.h"

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace {

using quor::sensor::PexamorCorrectedFrame;
constexpr int W = PexamorCorrectedFrame::kWidth;
constexpr int H = PexamorCorrectedFrame::kHeight;

// A dental-looking frame: a smooth gradient with a bright block and fine noise.
PexamorCorrectedFrame capture()
{
    PexamorCorrectedFrame frame;
    frame.pixels.resize(PexamorCorrectedFrame::kSamples);
    std::uint32_t seed = 58;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            seed = seed * 1'664'525u + 1'013'904'223u;
            const int tooth = (x > 200 && x < 380 && y > 250 && y < 700) ? 20'000 : 0;
            frame.pixels[static_cast<std::size_t>(y * W + x)] =
                static_cast<std::uint16_t>(4'000 + 30 * y + 10 * x + tooth + static_cast<int>(seed >> 24));
        }
    return frame;
}

void BM_OurDisplayRendering(benchmark::State& state)
{
    const PexamorCorrectedFrame frame = capture();
    for (auto _ : state) {
        auto bytes = frame.displayBytes();
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_OurDisplayRendering)->Unit(benchmark::kMillisecond);

void BM_OpenCvDisplayRendering(benchmark::State& state)
{
    const PexamorCorrectedFrame frame = capture();
    for (auto _ : state) {
        // The same window as ours (0.1 % cut at each end).
        std::vector<std::size_t> histogram(65'536, 0);
        for (const auto s : frame.pixels)
            ++histogram[s];
        const std::size_t quota = frame.pixels.size() / 1'000;
        int low = 0, high = 65'535;
        for (std::size_t c = 0; low < 65'535 && (c += histogram[static_cast<std::size_t>(low)]) <= quota;)
            ++low;
        for (std::size_t c = 0; high > 0 && (c += histogram[static_cast<std::size_t>(high)]) <= quota;)
            --high;
        cv::Mat v(H, W, CV_32F);
        for (int i = 0; i < H * W; ++i)
            v.ptr<float>()[i] = std::clamp(static_cast<float>(high - frame.pixels[static_cast<std::size_t>(i)]) /
                                               static_cast<float>(high - low),
                                           0.0f, 1.0f);
        cv::Mat blurs[3];
        const int taps[3] = {5, 17, 65};
        for (int b = 0; b < 3; ++b) {
            blurs[b] = v.clone();
            for (int pass = 0; pass < 3; ++pass)
                cv::boxFilter(blurs[b], blurs[b], CV_32F, cv::Size(taps[b], taps[b]), cv::Point(-1, -1), true,
                              cv::BORDER_REPLICATE);
        }
        std::vector<std::uint8_t> bytes(frame.pixels.size());
        for (int i = 0; i < H * W; ++i) {
            const float x = v.ptr<float>()[i];
            const float t = std::max((x - 0.92f) / 0.08f, 0.0f);
            const float base = ((85.0f * x + 1.0f) * x + 141.0f) * x + 2.0f + 26.0f * t * t;
            const float b5 = blurs[0].ptr<float>()[i], b17 = blurs[1].ptr<float>()[i], b65 = blurs[2].ptr<float>()[i];
            const float detail = 15.0f * (b5 - x) + 236.0f * (b5 - b17) + 94.0f * (b17 - b65);
            const float k = std::clamp(detail, std::max(-0.92f * base, -16.0f), 16.0f);
            bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(std::round(std::min(base + k, 255.0f)));
        }
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_OpenCvDisplayRendering)->Unit(benchmark::kMillisecond);

// Calibration, network (built from the model bytes for every frame, as in a capture),
// line correction, rounding and magnification of one frame with 0.5 % bad pixels and
// a dead row and column.
void BM_ProcessWithTrainedModel(benchmark::State& state)
{
    namespace Model = quor::sensor::PexamorCorrectionModel;
    using namespace quor::sensor;
    auto model = Model::loadVerifiedModel(Model::shippedModelFolder() / "CAI.mdl");
    if (!model || !Model::isRuntimeAvailable()) {
        state.SkipWithError("the shipped model or the runtime plugin is missing");
        return;
    }
    const Model::CorrectionResources resources{std::move(*model), Model::runtimeLibraryPath()};
    PexamorCalibration calibration;
    calibration.gains.assign(kFrameSamples, 1.0f);
    calibration.defectiveRows = {100};
    calibration.defectiveColumns = {150};
    PexamorRawFrame raw;
    raw.pixels.resize(kFrameSamples);
    std::uint32_t seed = 27;
    for (std::size_t i = 0; i < kFrameSamples; ++i) {
        seed = seed * 1'664'525u + 1'013'904'223u;
        const auto r = static_cast<int>(i) / kFrameColumns;
        const auto c = static_cast<int>(i) % kFrameColumns;
        const bool tooth = c > 80 && c < 200 && r > 90 && r < 380;
        raw.pixels[i] = static_cast<std::uint16_t>(tooth ? 6'000 + 5 * c : 30'000 - 20 * r + static_cast<int>(seed >> 25));
        if (seed % 200 == 0)
            calibration.defectivePixels.push_back(static_cast<int>(i));
    }
    const PexamorInference infer = [&resources](std::span<const float> tensor, int width, int height) {
        return Model::infer(tensor, width, height, resources);
    };
    for (auto _ : state) {
        auto frame = PexamorFrameProcessing::process(raw, calibration, infer);
        if (!frame) {
            state.SkipWithError(frame.error().text.c_str());
            return;
        }
        benchmark::DoNotOptimize(frame->pixels.data());
    }
}
BENCHMARK(BM_ProcessWithTrainedModel)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
