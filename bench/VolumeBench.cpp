// SPDX-License-Identifier: LicenseRef-Quor
// The volume engine's hot loops on a 512 x 512 x 400 CBCT-sized volume: building
// it from decoded slices (beside a plain memcpy of the same bytes), the axial MIP
// and one ceph projection.
#include "core/ByteBuffer.h"
#include "dicom/DicomFile.h"
#include "volume/VolumeBuilder.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace quor;

constexpr int kColumns = 512;
constexpr int kRows = 512;
constexpr int kSlices = 400;
constexpr std::size_t kSliceSamples = static_cast<std::size_t>(kColumns) * kRows;
constexpr std::size_t kVolumeBytes = kSliceSamples * kSlices * 2;

// A head-like pattern: air outside a cylinder, soft tissue with some texture, a denser core.
std::uint16_t phantomValue(int x, int y, int z)
{
    const int dx = x - kColumns / 2;
    const int dy = y - kRows / 2;
    const int r2 = dx * dx + dy * dy;
    const auto noise = static_cast<std::uint16_t>((x * 73 + y * 151 + z * 199) % 37);
    if (r2 > 230 * 230)
        return static_cast<std::uint16_t>(24 + noise);
    if (r2 > 90 * 90)
        return static_cast<std::uint16_t>(1040 + noise);
    return static_cast<std::uint16_t>(2200 + 8 * noise);
}

const std::vector<dicom::DicomFilePtr>& decodedSlices()
{
    static const std::vector<dicom::DicomFilePtr> files = [] {
        std::vector<dicom::DicomFilePtr> result;
        for (int z = 0; z < kSlices; ++z) {
            dicom::DicomMetadata metadata;
            metadata.pixelFormat.rows = kRows;
            metadata.pixelFormat.columns = kColumns;
            metadata.imagePosition = {0.0, 0.0, 0.3 * z};
            metadata.hasImagePositionPatient = true;
            metadata.hasImageOrientationPatient = true;
            metadata.pixelSpacing = {0.3, 0.3};
            metadata.hasPixelSpacing = true;
            metadata.rescaleIntercept = -1024.0;
            std::vector<std::uint8_t> bytes(kSliceSamples * 2);
            for (int y = 0; y < kRows; ++y) {
                for (int x = 0; x < kColumns; ++x) {
                    const std::uint16_t value = phantomValue(x, y, z);
                    const auto offset = 2 * (static_cast<std::size_t>(y) * kColumns + static_cast<std::size_t>(x));
                    bytes[offset] = static_cast<std::uint8_t>(value & 0xFF);
                    bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
                }
            }
            result.push_back(std::make_shared<const dicom::DicomFile>(
                "bench.dcm", metadata, core::ByteBuffer::adopt(std::move(bytes)), std::nullopt, false,
                "1.2.840.10008.1.2.1"));
        }
        return result;
    }();
    return files;
}

const volume::Volume& builtVolume()
{
    static const volume::Volume built = *volume::VolumeBuilder::build(decodedSlices(), nullptr, nullptr);
    return built;
}

// The whole build: checks, decode into a fresh buffer, rescale, windows and density.
void BM_BuildVolume(benchmark::State& state)
{
    const auto& files = decodedSlices();
    for (auto _ : state) {
        auto built = volume::VolumeBuilder::build(files, nullptr, nullptr);
        if (!built) {
            state.SkipWithError(built.error().message().c_str());
            break;
        }
        benchmark::DoNotOptimize(built->data.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kVolumeBytes));
}
BENCHMARK(BM_BuildVolume)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor the build is measured against: the same bytes copied slice by slice into
// a fresh buffer of the volume's size, on one thread.
void BM_MemcpySlices(benchmark::State& state)
{
    const auto& files = decodedSlices();
    for (auto _ : state) {
        auto buffer = std::make_unique_for_overwrite<std::uint16_t[]>(kSliceSamples * kSlices);
        for (std::size_t z = 0; z < files.size(); ++z)
            std::memcpy(buffer.get() + z * kSliceSamples, files[z]->pixelData().data(), kSliceSamples * 2);
        benchmark::DoNotOptimize(buffer.get());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kVolumeBytes));
}
BENCHMARK(BM_MemcpySlices)->Unit(benchmark::kMillisecond)->UseRealTime();

// Default axial MIP: the middle 40 % of the slices, every voxel of them read once.
void BM_AxialMIP(benchmark::State& state)
{
    const volume::Volume& v = builtVolume();
    for (auto _ : state)
        benchmark::DoNotOptimize(v.axialMIP().data.data());
    const auto touched = static_cast<std::int64_t>(kSliceSamples) * (kSlices * 7 / 10 - kSlices * 3 / 10) * 2;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * touched);
}
BENCHMARK(BM_AxialMIP)->Unit(benchmark::kMillisecond)->UseRealTime();

// One lateral ceph projection (simulated X-ray through the whole head) at the given
// longest side. Bytes processed count the eight 16-bit neighbours of every sample.
void BM_CephProjection(benchmark::State& state)
{
    const volume::Volume& v = builtVolume();
    const auto maxPixels = static_cast<int>(state.range(0));
    std::int64_t samples = 0;
    for (auto _ : state) {
        const auto projection = v.cephProjection(volume::Volume::CephAxis::lateral, volume::Volume::CephMode::xray,
                                                 maxPixels, nullptr, 0.0, 0.0, 0.0);
        benchmark::DoNotOptimize(projection.values.data());
        const double depth = kColumns * v.voxelSpacing.x;
        samples = static_cast<std::int64_t>(projection.width) * projection.height
                  * static_cast<std::int64_t>(std::max(1.0, std::round(depth / projection.pixelSizeMM)));
    }
    state.counters["samples"] = static_cast<double>(samples);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * samples * 8 * 2);
}
BENCHMARK(BM_CephProjection)->Arg(512)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
