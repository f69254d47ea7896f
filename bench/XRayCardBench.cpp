// SPDX-License-Identifier: LicenseRef-Quor
// Opening a patient card of 30 sensor images: reading the records and the 16-bit
// sources from the library and making each image's previews (the display rendering
// of every frame), the work the X-ray workspace does off the main thread.
#include "xray/XRayLibrary.h"
#include "xraymode/XRayWorkspace.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>

namespace {

using namespace quor;

std::vector<std::uint8_t> frameSource(std::uint32_t seed)
{
    std::vector<std::uint8_t> bytes;
    bytes.reserve(xray::sensorSourceByteCount);
    for (int y = 0; y < 846; ++y)
        for (int x = 0; x < 576; ++x) {
            seed = seed * 1'664'525u + 1'013'904'223u;
            const int tooth = (x > 200 && x < 380 && y > 250 && y < 700) ? 20'000 : 0;
            const auto sample = static_cast<std::uint16_t>(4'000 + 30 * y + 10 * x + tooth + static_cast<int>(seed >> 24));
            bytes.push_back(static_cast<std::uint8_t>(sample & 0xFFU));
            bytes.push_back(static_cast<std::uint8_t>(sample >> 8U));
        }
    return bytes;
}

void BM_OpenCardOfThirtySensorImages(benchmark::State& state)
{
    const auto root = std::filesystem::temp_directory_path() / ("quor-xray-bench-" + std::to_string(::getpid()));
    const xray::XRayLibrary library(root);
    xray::XRayPatient card;
    card.id = core::Uuid::random();
    card.name = "Иванов";
    (void)library.savePatient(card);
    for (int i = 0; i < 30; ++i) {
        xray::XRayLibraryEntry entry;
        entry.id = core::Uuid::random();
        entry.title = "Z1 " + std::to_string(i);
        entry.date = {1000.0 + i};
        (void)library.storeImage(card.id, entry, frameSource(static_cast<std::uint32_t>(i)));
    }
    for (auto _ : state) {
        const auto stored = library.loadImages(card.id);
        auto images = xraymode::imagesOfStored(stored->images);
        benchmark::DoNotOptimize(images);
        if (images.size() != 30 || !images.back())
            state.SkipWithError("the card did not open");
    }
    std::filesystem::remove_all(root);
}
BENCHMARK(BM_OpenCardOfThirtySensorImages)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
