// SPDX-License-Identifier: LicenseRef-Quor
// Throughput of the vendor converters on synthetic volumes: a J. Morita volume of
// 512 x 512 x 128 (z-fastest values through the HU table, 32-slice chunks) and a
// GALILEOS disk of 512 x 512 x 64 gzip slices, each written as single-frame DICOM.
#include "vendor/GalileosDisk.h"
#include "vendor/MoritaVolume.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The process id keeps runs at the same time apart, and `name` keeps the two benchmarks apart.
// What an earlier process with the same id left is deleted first. The caller removes the folder
// when it is done.
fs::path scratchFolder(const char* name)
{
    const auto folder = fs::temp_directory_path() / ("quor-bench-" + std::to_string(::getpid()) + "-" + name);
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

// Writes the four bytes in the host's own byte order.
void writeInt32(std::ofstream& out, std::int32_t value)
{
    out.write(reinterpret_cast<const char*>(&value), 4);
}

// Writes three texts, six grid bounds and then the 16-bit voxels, with nothing between them. The
// stream is flushed and closed on return, so the file is complete before a converter opens it.
fs::path writeMoritaVolume(const fs::path& folder, int x, int y, int z)
{
    const auto file = folder / "BENCH_20240102101500.SL" / "CT" / "volume.vol";
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    const std::string header = R"(<h><tfXGridSize value="0.2"/><tfYGridSize value="0.2"/><tfZGridSize value="0.2"/>)"
                               R"(<tfA value="1"/><tfB value="0"/><tfSystemV2HuSlope value="1"/>)"
                               R"(<tfSystemV2HuIntercept value="-1000"/></h>)";
    // Each text follows its own byte count and has no terminator.
    for (const std::string& text : {std::string("JmVolumeVersion=1"), header, std::string("CArray3D")}) {
        writeInt32(out, static_cast<std::int32_t>(text.size()));
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    // First and last index of each axis, both inclusive: 512 columns are written as 0 and 511.
    for (const int value : {0, x - 1, 0, y - 1, 0, z - 1})
        writeInt32(out, value);
    // One z column, written for each (x, y) because z runs fastest. Voxel k has k in its first
    // byte and zero in its second, so with 128 slices the values are 0 to 127. Columns of 256
    // bytes written 512 x 512 times make 64 MiB.
    std::string column(static_cast<std::size_t>(z) * 2, '\0');
    for (int k = 0; k < z; ++k)
        column[2 * static_cast<std::size_t>(k)] = static_cast<char>(k);
    for (int i = 0; i < x * y; ++i)
        out.write(column.data(), static_cast<std::streamsize>(column.size()));
    return file;
}

std::string gzip(const std::string& bytes)
{
    z_stream stream{};
    // Window bits 31 are 15 for the largest window plus 16 for a gzip wrapper instead of a zlib
    // one.
    deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
    // The output has room for the worst case, so the single deflate call with Z_FINISH can
    // complete the stream. The unused tail is cut off afterwards.
    std::string out(deflateBound(&stream, static_cast<uLong>(bytes.size())) + 64, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(out.size() - stream.avail_out);
    deflateEnd(&stream);
    return out;
}

// The header and the slices, b_vol_0_0 onwards, are separate gzip files in one folder. The folder
// and the header file share the name b_vol_0; the path returned is the header's.
fs::path writeGalileosDisk(const fs::path& folder, int x, int y, int z)
{
    const auto volume = folder / "Bench" / "b_vol_0";
    fs::create_directories(volume);
    const std::string header = "<FBPParams><VolSizeX>" + std::to_string(x) + "</VolSizeX><VolSizeY>" + std::to_string(y)
        + "</VolSizeY><VolSizeZ>" + std::to_string(z)
        + "</VolSizeZ><VoxelSizeX>0.2</VoxelSizeX><VoxelSizeY>0.2</VoxelSizeY><VoxelSizeZ>0.2</VoxelSizeZ></FBPParams>";
    std::ofstream(volume / "b_vol_0", std::ios::binary) << gzip(header);
    std::string slice(static_cast<std::size_t>(x) * static_cast<std::size_t>(y) * 2, '\0');
    // Only the first byte of each pixel is set, to the pixel index modulo 251. As 512 = 2 x 251 +
    // 10, each row starts 10 values further on than the one above, so rows differ.
    for (std::size_t i = 0; i < slice.size(); i += 2)
        slice[i] = static_cast<char>((i / 2) % 251);
    // Compressed once and written z times, so the slices are identical.
    const std::string compressed = gzip(slice);
    for (int k = 0; k < z; ++k)
        std::ofstream(volume / ("b_vol_0_" + std::to_string(k)), std::ios::binary) << compressed;
    return volume / "b_vol_0";
}

void BM_MoritaConvert(benchmark::State& state)
{
    const auto folder = scratchFolder("morita");
    const auto source = writeMoritaVolume(folder, 512, 512, 128);
    for (auto _ : state) {
        const auto output = folder / "out";
        const auto converted = quor::vendor::MoritaVolume::convert(source, output);
        // SkipWithError does not leave the loop body, so the clean-up below still runs after a
        // failure.
        if (!converted)
            state.SkipWithError(converted.error().message().c_str());
        // The next iteration starts without an output folder. The deletion is inside the timed
        // loop and counts in the result.
        fs::remove_all(output);
    }
    // Counts voxel bytes, 67,108,864 per iteration, from the same sizes as the volume written
    // above; the two must change together.
    state.SetBytesProcessed(state.iterations() * 512 * 512 * 128 * 2);
    fs::remove_all(folder);
}
// Real time includes waiting for the disk, which processor time would leave out.
BENCHMARK(BM_MoritaConvert)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GalileosConvert(benchmark::State& state)
{
    const auto folder = scratchFolder("galileos");
    const auto header = writeGalileosDisk(folder, 512, 512, 64);
    for (auto _ : state) {
        const auto output = folder / "out";
        const auto converted = quor::vendor::GalileosDisk::convert(header, output);
        if (!converted)
            state.SkipWithError(converted.error().message().c_str());
        fs::remove_all(output);
    }
    // The rate is over the unpacked voxels, 33,554,432 bytes per iteration, not the smaller gzip
    // files that are read.
    state.SetBytesProcessed(state.iterations() * 512 * 512 * 64 * 2);
    fs::remove_all(folder);
}
BENCHMARK(BM_GalileosConvert)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
