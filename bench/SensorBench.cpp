// SPDX-License-Identifier: LicenseRef-Quor
// The nine box passes of one 846 × 576 sensor capture's display rendering (three each of
// 5, 17 and 65 taps with repeated edges) beside OpenCV's boxFilter (BORDER_REPLICATE)
// doing the same passes; the whole display rendering (window, the passes, tone curve and
// detail) beside the same rendering with OpenCV's boxFilter for the blurs; the whole
// processing of one raw frame with the shipped correction network (bound: 0.5 s on 8
// cores), and the same processing around a network that answers at once.
// Wall-clock times throughout (our passes and the network run on every core), with the
// CPU time of all threads beside them where a loaded machine blurs the wall time.
#include "sensor/PexamorBoxBlur.h"
#include "sensor/PexamorCorrectedFrame.h"
#include "sensor/PexamorCorrectionModel.h"
#include "sensor/PexamorFrameProcessing.h"

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <sys/resource.h>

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

double processCpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

constexpr int kTaps[3] = {5, 17, 65};

// The normalised picture the passes start from (0…1, 1 = the darkest counts).
std::vector<float> normalisedCapture()
{
    const PexamorCorrectedFrame frame = capture();
    const auto [low, high] = std::ranges::minmax(frame.pixels);
    std::vector<float> v(frame.pixels.size());
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = static_cast<float>(high - frame.pixels[i]) / static_cast<float>(high - low);
    return v;
}

// Both keep their result and working memory between runs, as a renderer of many frames would.
void ourNinePasses(const std::vector<float>& v, std::vector<float> (&blurs)[3], std::vector<float>& work)
{
    for (int b = 0; b < 3; ++b)
        quor::sensor::PexamorBoxBlur::threePasses(v, blurs[b], work, W, H, kTaps[b]);
}

void openCvNinePasses(const cv::Mat& v, cv::Mat (&blurs)[3])
{
    for (int b = 0; b < 3; ++b) {
        v.copyTo(blurs[b]);
        for (int pass = 0; pass < 3; ++pass)
            cv::boxFilter(blurs[b], blurs[b], CV_32F, cv::Size(kTaps[b], kTaps[b]), cv::Point(-1, -1), true,
                          cv::BORDER_REPLICATE);
    }
}

void BM_OurNineBoxPasses(benchmark::State& state)
{
    const std::vector<float> v = normalisedCapture();
    std::vector<float> blurs[3] = {std::vector<float>(v.size()), std::vector<float>(v.size()), std::vector<float>(v.size())};
    std::vector<float> work(2 * v.size());
    // The two must do the same work: compare once before timing.
    ourNinePasses(v, blurs, work);
    cv::Mat peer[3];
    openCvNinePasses(cv::Mat(H, W, CV_32F, const_cast<float*>(v.data())), peer);
    for (int b = 0; b < 3; ++b)
        for (std::size_t i = 0; i < v.size(); ++i)
            if (std::abs(blurs[b][i] - peer[b].ptr<float>()[i]) > 1e-4f) {
                state.SkipWithError("our box passes differ from OpenCV's");
                return;
            }
    const double cpuBefore = processCpuSeconds();
    for (auto _ : state) {
        ourNinePasses(v, blurs, work);
        benchmark::DoNotOptimize(blurs[2].data());
    }
    state.counters["cpu_s_all_threads"] = (processCpuSeconds() - cpuBefore) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_OurNineBoxPasses)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenCvNineBoxPasses(benchmark::State& state)
{
    std::vector<float> v = normalisedCapture();
    const cv::Mat image(H, W, CV_32F, v.data());
    cv::Mat blurs[3];
    const double cpuBefore = processCpuSeconds();
    for (auto _ : state) {
        openCvNinePasses(image, blurs);
        benchmark::DoNotOptimize(blurs[2].data);
    }
    state.counters["cpu_s_all_threads"] = (processCpuSeconds() - cpuBefore) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_OpenCvNineBoxPasses)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OurDisplayRendering(benchmark::State& state)
{
    const PexamorCorrectedFrame frame = capture();
    for (auto _ : state) {
        auto bytes = frame.displayBytes();
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_OurDisplayRendering)->Unit(benchmark::kMillisecond)->UseRealTime();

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
        openCvNinePasses(v, blurs);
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
BENCHMARK(BM_OpenCvDisplayRendering)->Unit(benchmark::kMillisecond)->UseRealTime();

// One raw frame with 0.5 % bad pixels and a dead row and column, and its calibration.
struct RawCapture {
    quor::sensor::PexamorRawFrame raw;
    quor::sensor::PexamorCalibration calibration;
};

RawCapture rawCapture()
{
    using namespace quor::sensor;
    RawCapture capture;
    capture.calibration.gains.assign(kFrameSamples, 1.0f);
    capture.calibration.defectiveRows = {100};
    capture.calibration.defectiveColumns = {150};
    capture.raw.pixels.resize(kFrameSamples);
    std::uint32_t seed = 27;
    for (std::size_t i = 0; i < kFrameSamples; ++i) {
        seed = seed * 1'664'525u + 1'013'904'223u;
        const auto r = static_cast<int>(i) / kFrameColumns;
        const auto c = static_cast<int>(i) % kFrameColumns;
        const bool tooth = c > 80 && c < 200 && r > 90 && r < 380;
        capture.raw.pixels[i] =
            static_cast<std::uint16_t>(tooth ? 6'000 + 5 * c : 30'000 - 20 * r + static_cast<int>(seed >> 25));
        if (seed % 200 == 0)
            capture.calibration.defectivePixels.push_back(static_cast<int>(i));
    }
    return capture;
}

void timeProcessing(benchmark::State& state, const quor::sensor::PexamorInference& infer)
{
    const RawCapture capture = rawCapture();
    const double cpuBefore = processCpuSeconds();
    for (auto _ : state) {
        auto frame = quor::sensor::PexamorFrameProcessing::process(capture.raw, capture.calibration, infer);
        if (!frame) {
            state.SkipWithError(frame.error().text.c_str());
            return;
        }
        benchmark::DoNotOptimize(frame->pixels.data());
    }
    // The CPU time of every thread, which a loaded machine does not inflate as it does the wall time.
    state.counters["cpu_s_all_threads"] = (processCpuSeconds() - cpuBefore) / static_cast<double>(state.iterations());
}

// Calibration, network (built from the model bytes for every frame, as in a capture),
// line correction, rounding and magnification.
void BM_ProcessWithTrainedModel(benchmark::State& state)
{
    namespace Model = quor::sensor::PexamorCorrectionModel;
    auto model = Model::loadVerifiedModel(Model::shippedModelFolder() / "CAI.mdl");
    if (!model || !Model::isRuntimeAvailable()) {
        state.SkipWithError("the shipped model or the runtime plugin is missing");
        return;
    }
    const Model::CorrectionResources resources{std::move(*model), Model::runtimeLibraryPath()};
    timeProcessing(state, [&resources](std::span<const float> tensor, int width, int height) {
        return Model::infer(tensor, width, height, resources);
    });
}
BENCHMARK(BM_ProcessWithTrainedModel)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same processing with a stand-in network that answers at once: what the
// processing around the network costs.
void BM_ProcessAroundTheNetwork(benchmark::State& state)
{
    timeProcessing(state, [](std::span<const float>, int width, int height) -> std::expected<std::vector<float>, std::string> {
        return std::vector<float>(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 4.0f);
    });
}
BENCHMARK(BM_ProcessAroundTheNetwork)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
