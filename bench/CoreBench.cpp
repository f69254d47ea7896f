// SPDX-License-Identifier: LicenseRef-Quor
// Throughput of the CPU image filters, the reference and fallback of the GPU pass.
#include "core/GrayImageFilter.h"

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

} // namespace
