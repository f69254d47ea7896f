// SPDX-License-Identifier: LicenseRef-Quor
// The loader benchmark's peer: GDCM reading the same files into a volume as a
// GDCM-based viewer builds one: each file read with gdcm::ImageReader and its pixels
// decoded by gdcm::Image::GetBuffer into that file's slice of one volume-sized
// buffer (a fresh ordinary allocation each round, as the loader and build make a
// fresh volume). GDCM decodes the pixel data only in GetBuffer, so reading the
// headers and the encapsulated data alone would skip the work the loader and build
// do. One file after another, and spread over all cores.
#include "LoaderBenchFolders.h"

#include <benchmark/benchmark.h>

#include <gdcmImageReader.h>

#include <atomic>
#include <memory>
#include <vector>

#include "core/Parallel.h"

namespace quor::bench {

namespace {

/// The bytes of one decoded slice, from the first file's header; 0 when it cannot be read.
std::size_t gdcmSliceBytes(const std::filesystem::path& path)
{
    gdcm::ImageReader reader;
    reader.SetFileName(path.c_str());
    return reader.Read() ? reader.GetImage().GetBufferLength() : 0;
}

/// Reads the file and decodes its pixels into `slice` (`sliceBytes` long).
bool gdcmDecodeInto(const std::filesystem::path& path, char* slice, std::size_t sliceBytes)
{
    gdcm::ImageReader reader;
    reader.SetFileName(path.c_str());
    if (!reader.Read())
        return false;
    const gdcm::Image& image = reader.GetImage();
    return image.GetBufferLength() == sliceBytes && image.GetBuffer(slice);
}

void finish(benchmark::State& state, const LoaderBenchFolder& input, std::size_t read)
{
    if (read != input.files.size())
        state.SkipWithError("GDCM did not decode every file");
    state.SetBytesProcessed(state.iterations() * input.totalBytes);
    state.counters["files/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * static_cast<double>(input.files.size()), benchmark::Counter::kIsRate);
}

template <typename Decode> void gdcmVolumeRounds(benchmark::State& state, Decode&& decodeAll)
{
    const LoaderBenchFolder& input = loaderBenchFolder(state.range(0));
    if (input.files.empty()) {
        state.SkipWithError("dcmcjpeg is not installed or failed");
        return;
    }
    const std::size_t sliceBytes = gdcmSliceBytes(input.files.front());
    if (sliceBytes == 0) {
        state.SkipWithError("GDCM did not read the first file");
        return;
    }
    std::size_t read = 0;
    for (auto _ : state) {
        const std::unique_ptr<char[]> volume(new char[sliceBytes * input.files.size()]);
        read = decodeAll(input, volume.get(), sliceBytes);
        benchmark::DoNotOptimize(volume.get());
        benchmark::ClobberMemory();
    }
    finish(state, input, read);
}

void GdcmImageReaderOverList(benchmark::State& state)
{
    gdcmVolumeRounds(state, [](const LoaderBenchFolder& input, char* volume, std::size_t sliceBytes) {
        std::size_t read = 0;
        for (std::size_t i = 0; i < input.files.size(); ++i)
            read += gdcmDecodeInto(input.files[i], volume + i * sliceBytes, sliceBytes) ? 1u : 0u;
        return read;
    });
}
BENCHMARK(GdcmImageReaderOverList)->Arg(0)->Arg(1)->ArgName("jpegLossless")->Unit(benchmark::kMillisecond)->UseRealTime();

void GdcmImageReaderAllCores(benchmark::State& state)
{
    gdcmVolumeRounds(state, [](const LoaderBenchFolder& input, char* volume, std::size_t sliceBytes) {
        std::atomic<std::size_t> count{0};
        core::parallelFor(0, input.files.size(), [&](std::size_t i) {
            count += gdcmDecodeInto(input.files[i], volume + i * sliceBytes, sliceBytes) ? 1u : 0u;
        });
        return count.load();
    });
}
BENCHMARK(GdcmImageReaderAllCores)->Arg(0)->Arg(1)->ArgName("jpegLossless")->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

} // namespace quor::bench
