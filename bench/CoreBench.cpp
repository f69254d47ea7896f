// SPDX-License-Identifier: LicenseRef-Quor
// Throughput of the CPU image filters, the reference and fallback of the GPU pass, and
// filling a fresh 200 MiB buffer (a 400 x 512^2 volume) on large pages beside the same
// fill of plain fresh memory (the ratio of the two is what large pages buy).
#include "core/GrayImageFilter.h"
#include "core/LargePages.h"

#include <cstring>
#include <memory>

#include <benchmark/benchmark.h>

namespace {

quor::core::GrayImage noiseImage(int size)
{
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(size) * static_cast<std::size_t>(size));
    std::uint32_t state = 12345;
    for (auto& p : pixels) {
        state = state * 1664525u + 1013904223u;
        p = static_cast<std::uint8_t>(state >> 24);
    }
    return quor::core::GrayImage(size, size, std::move(pixels));
}

void BM_FilterGrayImage(benchmark::State& state)
{
    const auto image = noiseImage(static_cast<int>(state.range(0)));
    const auto mode = static_cast<std::int32_t>(state.range(1));
    for (auto _ : state)
        benchmark::DoNotOptimize(quor::core::filterGrayImage(image, mode, 0.7f));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0) * state.range(0));
}
BENCHMARK(BM_FilterGrayImage)->Args({1024, 1})->Args({1024, 2})->Unit(benchmark::kMillisecond);

constexpr std::size_t kVolumeBytes = std::size_t{400} * 512 * 512 * 2;

void BM_FreshVolumeFillLargePages(benchmark::State& state)
{
    for (auto _ : state) {
        auto values = quor::core::makeLargeForOverwrite<std::uint8_t>(kVolumeBytes);
        std::memset(values.get(), 1, kVolumeBytes);
        benchmark::DoNotOptimize(values.get());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kVolumeBytes));
}
BENCHMARK(BM_FreshVolumeFillLargePages)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FreshVolumeFillSmallPages(benchmark::State& state)
{
    for (auto _ : state) {
        auto values = std::make_unique_for_overwrite<std::uint8_t[]>(kVolumeBytes);
        std::memset(values.get(), 1, kVolumeBytes);
        benchmark::DoNotOptimize(values.get());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kVolumeBytes));
}
BENCHMARK(BM_FreshVolumeFillSmallPages)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
