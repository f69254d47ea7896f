// SPDX-License-Identifier: LicenseRef-Quor
// The landmark detector's own work on a 2400 × 3000 cephalogram (window, pyramid,
// resampling into a 256-pixel frame, decoding 50 heat maps; the network is a stand-in
// that returns fixed maps) beside OpenCV's pyrDown + remap + minMaxLoc of the same
// sizes, without and with the full-resolution histogram (calcHist) the window needs, and a 16-bit 3000 × 2400 DICOM cephalogram to windowed 8-bit grey beside
// DCMTK's DicomImage 8-bit output when DCMTK is present.
#include "ceph/CephImageSource.h"
#include "ceph/CephLandmarkDetector.h"
#include "dicom/DicomFile.h"

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <memory>

namespace {

using namespace quor;
namespace D = ceph::CephLandmarkDetector;

// The picture and frame sizes are shared by the detector's benchmark and the OpenCV one, so both
// work on the same amount of data. The heat maps are half the frame on a side: 256 / 2 = 128,
// which is 16384 cells per channel.
constexpr int kWidth = 2400;
constexpr int kHeight = 3000;
constexpr int kFrame = 256;
// One heat map per landmark. metadata() indexes allCephLandmarks() up to this count, so that list
// must hold at least as many entries.
constexpr std::size_t kChannels = 50;

// A smooth pattern whose values stay between 28 and 228 (128 plus or minus 100), so the cast to 8
// bits cannot overflow.
std::vector<std::uint8_t> cephalogram()
{
    std::vector<std::uint8_t> gray(static_cast<std::size_t>(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            gray[static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)] =
                static_cast<std::uint8_t>(128 + 100 * std::sin(x * 0.01) * std::cos(y * 0.013));
    return gray;
}

std::vector<float> heatMaps()
{
    const std::size_t cells = (kFrame / 2) * (kFrame / 2);
    std::vector<float> heat(kChannels * cells, -6.0f);
    for (std::size_t k = 0; k < kChannels; ++k)
        heat[k * cells + (k * 997) % cells] = 3.0f;
    return heat;
}

class FixedModel final : public ceph::CephPointsModel {
public:
    // Ignores the input and returns a copy of the maps, so a call costs a copy of 50 x 16384
    // floats (about 3.3 MB) and no inference.
    std::optional<std::vector<float>> predict(std::span<const float>, int) override { return m_heat; }
    std::vector<float> m_heat = heatMaps();
};

// The pair table is text for a square matrix in the order of the names, 0 on the diagonal and 40
// elsewhere; for two landmarks it would read [[0,40],[40,0]].
std::map<std::string, std::string> metadata()
{
    std::string names, pairs = "[";
    for (std::size_t i = 0; i < kChannels; ++i) {
        names += (i ? "," : "") + std::string(ceph::cephLandmarkCode(ceph::allCephLandmarks()[i]));
        pairs += i ? ",[" : "[";
        for (std::size_t j = 0; j < kChannels; ++j)
            pairs += (j ? "," : "") + std::to_string(i == j ? 0 : 40);
        pairs += "]";
    }
    pairs += "]";
    return {{"landmarks", names}, {"quor", "{}"},          {"frame_size", std::to_string(kFrame)},
            {"frame_mm", "0.8"},  {"magnification", "1.1"}, {"min_pair_mm", "5"},
            {"size_points", ""},  {"pair_mm", pairs}};
}

void BM_DetectPreprocessingAndDecoding(benchmark::State& state)
{
    const auto gray = cephalogram();
    const auto meta = metadata();
    // Each call builds a new FixedModel, which fills its maps again, and copies the metadata. The
    // lambda holds meta by reference, so meta has to outlive the loader.
    const D::ModelLoader loader = [&]() -> std::expected<D::LoadedModel, D::Failure> {
        return D::LoadedModel{std::make_unique<FixedModel>(), meta};
    };
    for (auto _ : state)
        benchmark::DoNotOptimize(D::detect(gray, kWidth, kHeight, 0.1, loader));
}
BENCHMARK(BM_DetectPreprocessingAndDecoding)->Unit(benchmark::kMillisecond);

/// The same work in OpenCV: with `withHistogram`, the full-resolution grey histogram the
/// intensity window needs (cv::calcHist) as well.
void openCvPreprocessing(benchmark::State& state, bool withHistogram)
{
    auto gray = cephalogram();
    // A header over gray's memory, not a copy, so gray must live as long as image.
    const cv::Mat image(kHeight, kWidth, CV_8U, gray.data());
    const auto heat = heatMaps();
    // Frame pixels per picture pixel, from the 0.1 passed to detect and the magnification and
    // frame_mm of metadata(): 0.1375, or about 7.27 picture pixels to one frame pixel.
    const double scale = 0.1 * 1.1 / 0.8;
    for (auto _ : state) {
        if (withHistogram) {
            cv::Mat histogram;
            const int bins = 256;
            const float range[] = {0, 256};
            const float* ranges[] = {range};
            const int channel = 0;
            cv::calcHist(&image, 1, &channel, cv::Mat(), histogram, 1, &bins, ranges);
            benchmark::DoNotOptimize(histogram.data);
        }
        // Shares the picture's pixels. pyrDown writes into a fresh Mat each time, so the source
        // stays unchanged for the next iteration.
        cv::Mat level = image;
        double factor = 1.0;
        // Halves until fewer than 1.5 level pixels fall on a frame pixel: 7.27, 3.64, 1.82, then
        // 0.91 stops it. Three halvings take 2400 x 3000 down to 300 x 375 with factor 8.
        while (1.0 / (scale * factor) >= 1.5) {
            cv::Mat half;
            cv::pyrDown(level, half);
            level = half;
            factor *= 2.0;
        }
        cv::Mat mapX(kFrame, kFrame, CV_32F), mapY(kFrame, kFrame, CV_32F);
        for (int v = 0; v < kFrame; ++v)
            for (int u = 0; u < kFrame; ++u) {
                // With scale * factor = 1.1 the last column, u = 255, samples level column 231.8.
                // The maps are built inside the loop, so their cost is counted.
                mapX.at<float>(v, u) = static_cast<float>(u / (scale * factor));
                mapY.at<float>(v, u) = static_cast<float>(v / (scale * factor));
            }
        cv::Mat frame;
        cv::remap(level, frame, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_CONSTANT);
        cv::Mat input;
        // Maps grey 0 to -1 and 255 to 1.
        frame.convertTo(input, CV_32F, 2.0 / 255.0, -1.0);
        const int side = kFrame / 2;
        for (std::size_t k = 0; k < kChannels; ++k) {
            // Wraps channel k in place. The const_cast only satisfies the constructor, as
            // minMaxLoc just reads the map.
            const cv::Mat map(side, side, CV_32F, const_cast<float*>(heat.data() + k * side * side));
            cv::Point peak;
            cv::minMaxLoc(map, nullptr, nullptr, nullptr, &peak);
            benchmark::DoNotOptimize(peak);
        }
        benchmark::DoNotOptimize(input.data);
    }
}
void BM_OpenCvPyrDownRemap(benchmark::State& state) { openCvPreprocessing(state, false); }
BENCHMARK(BM_OpenCvPyrDownRemap)->Unit(benchmark::kMillisecond);

void BM_OpenCvHistogramPyrDownRemap(benchmark::State& state) { openCvPreprocessing(state, true); }
BENCHMARK(BM_OpenCvHistogramPyrDownRemap)->Unit(benchmark::kMillisecond);

} // namespace

namespace quor::cephbench {

constexpr int kDicomColumns = 3000;
constexpr int kDicomRows = 2400;

// Little-endian 16-bit samples holding 12-bit values: i = 1 gives 7919 % 4096 = 3823, stored as
// bytes EF 0E. The function stands outside the unnamed namespace because CephBenchDcmtk.cpp calls
// it too.
std::vector<std::uint8_t> dicomSamples()
{
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(kDicomColumns) * kDicomRows * 2);
    for (std::size_t i = 0; i < bytes.size() / 2; ++i) {
        const auto v = static_cast<std::uint16_t>((i * 7919) % 4096);
        bytes[2 * i] = static_cast<std::uint8_t>(v & 0xFF);
        bytes[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
    }
    return bytes;
}

void BM_CephDicomToGrey(benchmark::State& state)
{
    dicom::DicomMetadata meta;
    meta.pixelFormat.columns = kDicomColumns;
    meta.pixelFormat.rows = kDicomRows;
    meta.pixelFormat.bitsAllocated = 16;
    meta.pixelFormat.bitsStored = 12;
    // Centre 2048 and width 4096 span the whole 12-bit range; the DCMTK benchmark sets the same
    // window.
    meta.windowCenter = 2048;
    meta.windowWidth = 4096;
    // Built once from memory, outside the timed loop. The UID is Explicit VR Little Endian, so the
    // pixel data is uncompressed and in the byte order dicomSamples() writes.
    const dicom::DicomFile file("bench.dcm", meta, core::ByteBuffer::adopt(dicomSamples()), std::nullopt, false,
                                "1.2.840.10008.1.2.1");
    for (auto _ : state)
        benchmark::DoNotOptimize(ceph::decodeDicomCephImage(file));
}
BENCHMARK(BM_CephDicomToGrey)->Unit(benchmark::kMillisecond);

} // namespace quor::cephbench

// Also runs the benchmarks that CephBenchDcmtk.cpp registers, which has no main of its own.
BENCHMARK_MAIN();
