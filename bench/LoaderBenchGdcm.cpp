// SPDX-License-Identifier: LicenseRef-Quor
// The loader benchmark's peer: gdcm::ImageReader over the same list of files, one
// after another as a GDCM-based viewer reads a series, and spread over all cores.
// The readers keep every file's data until the series is read; the loader keeps
// the headers and leaves large native pixels in their files for the volume build
// to read (StoreBench times that build beside the loader).
#include "LoaderBenchFolders.h"

#include <benchmark/benchmark.h>

#include <gdcmImageReader.h>

#include <atomic>
#include <memory>
#include <vector>

#include "core/Parallel.h"

namespace quor::bench {

namespace {

bool gdcmReadImage(const std::filesystem::path& path, std::unique_ptr<gdcm::ImageReader>& kept)
{
    kept = std::make_unique<gdcm::ImageReader>();
    kept->SetFileName(path.c_str());
    return kept->Read() && kept->GetImage().GetBufferLength() > 0;
}

void finish(benchmark::State& state, const LoaderBenchFolder& input, std::size_t read)
{
    if (read != input.files.size())
        state.SkipWithError("GDCM did not read every file");
    state.SetBytesProcessed(state.iterations() * input.totalBytes);
    state.counters["files/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * static_cast<double>(input.files.size()), benchmark::Counter::kIsRate);
}

void GdcmImageReaderOverList(benchmark::State& state)
{
    const LoaderBenchFolder& input = loaderBenchFolder(state.range(0));
    if (input.files.empty()) {
        state.SkipWithError("dcmcjpeg is not installed or failed");
        return;
    }
    std::size_t read = 0;
    for (auto _ : state) {
        read = 0;
        std::vector<std::unique_ptr<gdcm::ImageReader>> readers(input.files.size());
        for (std::size_t i = 0; i < input.files.size(); ++i)
            read += gdcmReadImage(input.files[i], readers[i]) ? 1u : 0u;
        benchmark::DoNotOptimize(read);
    }
    finish(state, input, read);
}
BENCHMARK(GdcmImageReaderOverList)->Arg(0)->Arg(1)->ArgName("jpegLossless")->Unit(benchmark::kMillisecond)->UseRealTime();

void GdcmImageReaderAllCores(benchmark::State& state)
{
    const LoaderBenchFolder& input = loaderBenchFolder(state.range(0));
    if (input.files.empty()) {
        state.SkipWithError("dcmcjpeg is not installed or failed");
        return;
    }
    std::size_t read = 0;
    for (auto _ : state) {
        std::atomic<std::size_t> count{0};
        std::vector<std::unique_ptr<gdcm::ImageReader>> readers(input.files.size());
        core::parallelFor(0, input.files.size(),
                          [&](std::size_t i) { count += gdcmReadImage(input.files[i], readers[i]) ? 1u : 0u; });
        read = count.load();
        benchmark::DoNotOptimize(read);
    }
    finish(state, input, read);
}
BENCHMARK(GdcmImageReaderAllCores)->Arg(0)->Arg(1)->ArgName("jpegLossless")->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

} // namespace quor::bench
