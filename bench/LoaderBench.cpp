// SPDX-License-Identifier: LicenseRef-Quor
// Opening a folder of 400 slices of 512 x 512 x 16 bits end to end with the DICOM
// loader (walk, parallel parse, assembly), uncompressed and JPEG lossless, and the
// loader with the volume build (the open's engine work); GDCM reading the same files
// into a volume (each file's pixels decoded into its slice) runs in the same program
// when it is installed.
#include "DicomSeriesFixture.h"
#include "LoaderBenchFolders.h"

#include <benchmark/benchmark.h>
#include <tbb/task_arena.h>

#include <string>

#include "dicom/DicomLoader.h"
#include "vendor/VendorConverters.h"

namespace quor::bench {

namespace {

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

// The loader and the build of the volume from what it read: a study's way from its
// folder to voxels, beside GDCM decoding the same files into a volume on all cores.
void QuorLoadAndBuild(benchmark::State& state)
{
    const LoaderBenchFolder& input = loaderBenchFolder(state.range(0));
    if (input.files.empty()) {
        state.SkipWithError("dcmcjpeg is not installed or failed");
        return;
    }
    const auto workRoot = std::filesystem::temp_directory_path() / "quor-loader-bench-work";
    for (auto _ : state)
        if (const auto error = loadAndBuildVolume(input, workRoot)) {
            state.SkipWithError(error->c_str());
            break;
        }
    state.SetBytesProcessed(state.iterations() * input.totalBytes);
}
BENCHMARK(QuorLoadAndBuild)->Arg(0)->Arg(1)->ArgName("jpegLossless")->Unit(benchmark::kMillisecond)->UseRealTime();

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

} // namespace quor::bench
