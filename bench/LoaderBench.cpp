// SPDX-License-Identifier: LicenseRef-Quor
// Opening a folder of 400 slices of 512 x 512 x 16 bits end to end with the DICOM
// loader (walk, parallel parse, assembly), uncompressed and JPEG lossless; GDCM's
// ImageReader over the same files runs in the same program when it is installed.
#include "DicomSeriesFixture.h"
#include "LoaderBenchFolders.h"

#include <benchmark/benchmark.h>
#include <tbb/task_arena.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

#include "core/Uuid.h"
#include "dicom/DicomLoader.h"
#include "vendor/VendorConverters.h"

namespace quor::bench {

namespace {

// Converts every slice with dcmcjpeg (lossless, first-order prediction) into a
// folder beside the uncompressed one; removed at exit.
class JpegLosslessFolder {
public:
    JpegLosslessFolder()
    {
        const auto& source = DicomSeriesFixture::instance();
        if (std::system("command -v dcmcjpeg > /dev/null 2>&1") != 0)
            return;
        m_result.folder = std::filesystem::temp_directory_path() / ("quor-loader-bench-jpeg-" + core::Uuid::random().toString());
        std::filesystem::create_directories(m_result.folder);
        const std::string command = "cd '" + source.files().front().parent_path().string() +
                                    "' && ls | xargs -P 8 -I{} dcmcjpeg +e1 {} '" + m_result.folder.string() +
                                    "/{}' 2> /dev/null";
        if (std::system(command.c_str()) != 0)
            return;
        for (const auto& entry : std::filesystem::directory_iterator(m_result.folder)) {
            m_result.files.push_back(entry.path());
            m_result.totalBytes += static_cast<std::int64_t>(entry.file_size());
        }
        if (m_result.files.size() != source.files().size())
            m_result.files.clear();
    }
    ~JpegLosslessFolder()
    {
        std::error_code ignored;
        if (!m_result.folder.empty())
            std::filesystem::remove_all(m_result.folder, ignored);
    }
    const LoaderBenchFolder& result() const { return m_result; }

private:
    LoaderBenchFolder m_result;
};

void QuorLoadFolder(benchmark::State& state)
{
    const LoaderBenchFolder& input = loaderBenchFolder(state.range(0));
    if (input.files.empty()) {
        state.SkipWithError("dcmcjpeg is not installed or failed");
        return;
    }
    const auto workRoot = std::filesystem::temp_directory_path() / "quor-loader-bench-work";
    std::size_t slices = 0;
    for (auto _ : state) {
        const auto result = dicom::DicomLoader::load(input.folder, {}, workRoot, vendor::volumeConverters());
        slices = result.patients.empty() ? 0 : result.patients[0]->studies()[0]->series()[0]->files().size();
        benchmark::DoNotOptimize(slices);
    }
    if (slices != input.files.size())
        state.SkipWithError("the loader did not assemble every slice");
    state.SetBytesProcessed(state.iterations() * input.totalBytes);
    state.counters["files/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * static_cast<double>(input.files.size()), benchmark::Counter::kIsRate);
}
BENCHMARK(QuorLoadFolder)->Arg(0)->Arg(1)->ArgName("jpegLossless")->Unit(benchmark::kMillisecond)->UseRealTime();

// The uncompressed folder on one core, the measure of how the loader scales.
void QuorLoadFolderOneCore(benchmark::State& state)
{
    tbb::task_arena oneCore(1);
    oneCore.execute([&] { QuorLoadFolder(state); });
}
BENCHMARK(QuorLoadFolderOneCore)->Arg(0)->ArgName("jpegLossless")->Unit(benchmark::kMillisecond)->UseRealTime();

// The walk alone: listing, vendor detection and the skip rules, on one thread.
void QuorGatherFiles(benchmark::State& state)
{
    const LoaderBenchFolder& input = loaderBenchFolder(0);
    const auto workRoot = std::filesystem::temp_directory_path() / "quor-loader-bench-work";
    std::size_t candidates = 0;
    for (auto _ : state) {
        candidates = dicom::DicomLoader::gatherFiles(input.folder, {}, workRoot, vendor::volumeConverters()).candidates.size();
        benchmark::DoNotOptimize(candidates);
    }
    if (candidates != input.files.size())
        state.SkipWithError("the walk missed a file");
    state.counters["files/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * static_cast<double>(input.files.size()), benchmark::Counter::kIsRate);
}
BENCHMARK(QuorGatherFiles)->Unit(benchmark::kMillisecond);

} // namespace

const LoaderBenchFolder& loaderBenchFolder(std::int64_t variant)
{
    static const LoaderBenchFolder uncompressed = [] {
        const auto& fixture = DicomSeriesFixture::instance();
        return LoaderBenchFolder{fixture.files().front().parent_path(), fixture.files(), fixture.totalBytes()};
    }();
    if (variant == 0)
        return uncompressed;
    static const JpegLosslessFolder jpeg;
    return jpeg.result();
}

} // namespace quor::bench
