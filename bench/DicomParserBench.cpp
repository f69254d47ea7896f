// SPDX-License-Identifier: LicenseRef-Quor
// Reading the headers and pixel data of a 400-slice 512 x 512 16-bit series:
// our Part-10 reader on one core and on all cores, against reading the same
// files from the page cache (the ceiling), and GDCM when it is installed.
#include "DicomSeriesFixture.h"

#include <benchmark/benchmark.h>

#include <atomic>

#include "core/MappedFile.h"
#include "core/Parallel.h"
#include "dicom/DicomParser.h"

namespace quor::bench {

namespace {

// How a slice reaches the reader.
enum Source : std::int64_t {
    mappedCopied = 0, ///< mapped; pixel bytes copied out (files in the user's folders)
    mappedShared = 1, ///< mapped; pixel bytes point into the mapping (the program's own folders)
    readShared = 2,   ///< read into memory; pixel bytes point into that memory
};

std::size_t parseOne(const std::filesystem::path& path, std::int64_t source)
{
    auto bytes = source == readShared ? core::MappedFile::readWhole(path) : core::MappedFile::map(path);
    if (!bytes)
        return 0;
    auto file = dicom::DicomParser::parse(*bytes, path, source != mappedCopied);
    if (!file)
        return 0;
    return (*file)->pixelData().size();
}

void finish(benchmark::State& state, std::size_t pixelBytes)
{
    const auto& fixture = DicomSeriesFixture::instance();
    if (pixelBytes != std::size_t{DicomSeriesFixture::slices} * DicomSeriesFixture::rows * DicomSeriesFixture::columns * 2)
        state.SkipWithError("a slice did not parse");
    state.SetBytesProcessed(state.iterations() * fixture.totalBytes());
    state.counters["slices/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * DicomSeriesFixture::slices, benchmark::Counter::kIsRate);
}

// One core; the argument is the `Source`.
void QuorParseSeriesOneCore(benchmark::State& state)
{
    const auto& fixture = DicomSeriesFixture::instance();
    const std::int64_t source = state.range(0);
    std::size_t pixelBytes = 0;
    for (auto _ : state) {
        pixelBytes = 0;
        for (const auto& path : fixture.files())
            pixelBytes += parseOne(path, source);
        benchmark::DoNotOptimize(pixelBytes);
    }
    finish(state, pixelBytes);
}
BENCHMARK(QuorParseSeriesOneCore)->Arg(mappedCopied)->Arg(mappedShared)->Arg(readShared)->Unit(benchmark::kMillisecond);

void QuorParseSeriesAllCores(benchmark::State& state)
{
    const auto& fixture = DicomSeriesFixture::instance();
    const std::int64_t source = state.range(0);
    std::size_t pixelBytes = 0;
    for (auto _ : state) {
        std::atomic<std::size_t> total{0};
        core::parallelFor(0, fixture.files().size(),
                          [&](std::size_t i) { total += parseOne(fixture.files()[i], source); });
        pixelBytes = total.load();
        benchmark::DoNotOptimize(pixelBytes);
    }
    finish(state, pixelBytes);
}
BENCHMARK(QuorParseSeriesAllCores)->Arg(mappedCopied)->Arg(mappedShared)->Arg(readShared)->Unit(benchmark::kMillisecond)->UseRealTime();

// The ceiling: reading every byte of the files from the page cache, all cores.
void PageCacheReadAllCores(benchmark::State& state)
{
    const auto& fixture = DicomSeriesFixture::instance();
    for (auto _ : state) {
        std::atomic<std::size_t> total{0};
        core::parallelFor(0, fixture.files().size(), [&](std::size_t i) {
            if (auto bytes = core::MappedFile::readWhole(fixture.files()[i]))
                total += bytes->size();
        });
        benchmark::DoNotOptimize(total.load());
    }
    state.SetBytesProcessed(state.iterations() * fixture.totalBytes());
}
BENCHMARK(PageCacheReadAllCores)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

} // namespace quor::bench
