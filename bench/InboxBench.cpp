// SPDX-License-Identifier: LicenseRef-Quor
// Sending and receiving a parcel of CT files beside zlib's raw DEFLATE and inflate of
// the same bytes at the same level: pack + seal against deflate, open + unpack against
// inflate. The study is 512 MiB of 16-bit slices (QUOR_BENCH_INBOX_MIB sets another size).
#include "inbox/InboxPacker.h"
#include "inbox/InboxUnpacker.h"
#include "inbox/OpenSslCrypto.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

namespace {

using namespace quor::inbox;
namespace fs = std::filesystem;

constexpr int sliceSide = 512;
// 524,288 bytes, half a MiB, so the default study of 512 MiB has 1024 slices.
constexpr std::size_t sliceBytes = std::size_t{sliceSide} * sliceSide * 2;

// Without the variable the size is 512. Text that does not start with a number parses as 0 and is
// raised to 1, so the study has at least two slices.
std::size_t studyMiB()
{
    const char* size = std::getenv("QUOR_BENCH_INBOX_MIB");
    return size ? std::max<std::size_t>(1, std::strtoull(size, nullptr, 10)) : 512;
}

// Smooth anatomy-like values (air, soft tissue, bone rings) with scanner noise.
std::vector<std::uint8_t> ctSlice(int z, std::mt19937& random)
{
    std::normal_distribution<double> noise(0, 12);
    std::vector<std::uint8_t> slice(sliceBytes);
    for (int y = 0; y < sliceSide; ++y) {
        for (int x = 0; x < sliceSide; ++x) {
            // The factor 1.2 flattens the circles into ellipses, and the sine moves their edges by
            // up to 3 pixels from slice to slice.
            const double r = std::hypot(x - 256.0, (y - 256.0) * 1.2) + 3 * std::sin(z * 0.05);
            // From outside in: air beyond 220, a bone ring down to 200, soft tissue rising from 40
            // to 56 HU, and a core from 180 HU at its edge to about 300 in the middle. At r = 150
            // the value is 46.
            double hu = r > 220 ? -1000 : r > 200 ? 1200 : r > 120 ? 40 + 0.2 * (r - 120) : 300 - r;
            hu += noise(random);
            // Clamped after the noise is added, so the value fits the signed 16-bit type it is
            // cast to.
            const auto v = static_cast<std::int16_t>(std::clamp(hu, -1024.0, 3071.0));
            const std::size_t at = (std::size_t(y) * sliceSide + std::size_t(x)) * 2;
            // Low byte first, in two's complement: -1000 is 0xFC18 and is stored as 18 FC.
            slice[at] = static_cast<std::uint8_t>(v & 0xFF);
            slice[at + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
        }
    }
    return slice;
}

// The input of both sides, held twice: as files for the packer and as one block for zlib, with the
// same bytes in the same order. The files hold bare pixel values without a DICOM header. The
// folder is removed on destruction.
struct Study {
    fs::path folder = fs::temp_directory_path() / "quor-bench-inbox";
    std::vector<InboxOutgoingFile> files;
    std::vector<std::uint8_t> all; ///< the same bytes in memory, for zlib
    Study()
    {
        // The folder name is fixed, so files left by an earlier run are cleared first; otherwise
        // they would be collected with the new ones.
        fs::remove_all(folder);
        fs::create_directories(folder / "series");
        // The fixed seed repeats the same noise on each run, which keeps compression results
        // comparable. The generator is passed on from slice to slice, so their noise differs.
        std::mt19937 random(1);
        const std::size_t slices = studyMiB() * 1024 * 1024 / sliceBytes;
        for (std::size_t z = 0; z < slices; ++z) {
            const auto slice = ctSlice(static_cast<int>(z), random);
            char name[32];
            std::snprintf(name, sizeof name, "series/IM%05zu.dcm", z);
            std::ofstream(folder / name, std::ios::binary)
                .write(reinterpret_cast<const char*>(slice.data()), static_cast<std::streamsize>(slice.size()));
            all.insert(all.end(), slice.begin(), slice.end());
        }
        // Collected only after the last slice is written and its stream closed.
        files = *collectStudyFiles(folder);
    }
    ~Study() { fs::remove_all(folder); }
};

Study& study()
{
    static Study made;
    return made;
}

// Compresses in a single call: deflateBound sizes the output for the worst case, so Z_FINISH can
// complete at once, and the unused tail is then cut off. Negative window bits select raw DEFLATE,
// without zlib's header and checksum.
std::vector<std::uint8_t> zlibDeflate(const std::vector<std::uint8_t>& in)
{
    z_stream zip{};
    deflateInit2(&zip, InboxPacker::compressionLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::vector<std::uint8_t> out(deflateBound(&zip, static_cast<uLong>(in.size())));
    zip.next_in = const_cast<Bytef*>(in.data());
    zip.avail_in = static_cast<uInt>(in.size());
    zip.next_out = out.data();
    zip.avail_out = static_cast<uInt>(out.size());
    deflate(&zip, Z_FINISH);
    out.resize(out.size() - zip.avail_out);
    deflateEnd(&zip);
    return out;
}

// Inflates in one call, so `size` has to be the full uncompressed length, which the caller knows
// from the study. The window bits must be negative here too, to match the raw stream.
std::vector<std::uint8_t> zlibInflate(const std::vector<std::uint8_t>& in, std::size_t size)
{
    z_stream zip{};
    inflateInit2(&zip, -MAX_WBITS);
    std::vector<std::uint8_t> out(size);
    zip.next_in = const_cast<Bytef*>(in.data());
    zip.avail_in = static_cast<uInt>(in.size());
    zip.next_out = out.data();
    zip.avail_out = static_cast<uInt>(out.size());
    inflate(&zip, Z_FINISH);
    inflateEnd(&zip);
    return out;
}

// zlib's inflate of the whole stream through one reused 1 MiB buffer: the speed of
// one inflater, the floor of any opening that inflates the stream on one thread.
std::size_t zlibInflateStreaming(const std::vector<std::uint8_t>& in)
{
    z_stream zip{};
    inflateInit2(&zip, -MAX_WBITS);
    std::vector<std::uint8_t> out(1 << 20);
    zip.next_in = const_cast<Bytef*>(in.data());
    zip.avail_in = static_cast<uInt>(in.size());
    std::size_t total = 0;
    int result = Z_OK;
    // Runs while inflate reports progress and stops at the stream's end or on an error. Each round
    // overwrites the buffer and adds only the bytes it produced, that is 1 MiB less the space
    // left.
    while (result == Z_OK) {
        zip.next_out = out.data();
        zip.avail_out = static_cast<uInt>(out.size());
        result = inflate(&zip, Z_NO_FLUSH);
        total += out.size() - zip.avail_out;
    }
    inflateEnd(&zip);
    return total;
}

const OpenSslCrypto crypto;
// Has to stay below `crypto`: objects in one source file are initialised in order of definition,
// and this one uses it.
const Bytes devicePrivate = *crypto.newPrivateKey();

// Packs and seals the whole study under a new seal for the device's public key. Returns the parts
// in the order produced, with the key that opens them.
std::pair<std::vector<Bytes>, Bytes> packStudy()
{
    InboxSeal seal = *InboxSeal::make(crypto, *crypto.publicKey(devicePrivate));
    // Copied out before the seal is moved into the packer.
    Bytes key = seal.key;
    InboxPacker packer(study().files, std::move(seal), std::nullopt, crypto);
    std::vector<Bytes> parts;
    // An empty part marks the end of the parcel.
    while (auto part = *packer.next())
        parts.push_back(std::move(part->data));
    return {std::move(parts), std::move(key)};
}

void BM_PackAndSeal(benchmark::State& state)
{
    study(); // made before the clock runs
    for (auto _ : state)
        benchmark::DoNotOptimize(packStudy());
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(study().all.size()));
}

void BM_ZlibRawDeflate(benchmark::State& state)
{
    study();
    for (auto _ : state)
        benchmark::DoNotOptimize(zlibDeflate(study().all));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(study().all.size()));
}

// Packs once before the loop, then times opening the parts and unpacking them to disk. What feed()
// returns is dropped; finish() decides whether the round counts as unpacked.
void BM_OpenAndUnpack(benchmark::State& state)
{
    const auto [parts, key] = packStudy();
    InboxMeta meta;
    meta.compression = "deflate-raw";
    // Beside the study folder, not inside it, so received files do not mix with the source. The
    // study's destructor does not reach it, hence the removal after the loop.
    const fs::path target = study().folder.parent_path() / "quor-bench-inbox-received";
    for (auto _ : state) {
        // Clearing the last round's delivery is no part of opening one.
        state.PauseTiming();
        fs::remove_all(target);
        state.ResumeTiming();
        auto unpacker = *InboxUnpacker::make(target, meta, {});
        // Parts are opened and fed in the order they were packed; each is opened with its own
        // index and the total count.
        for (std::size_t i = 0; i < parts.size(); ++i)
            (void)unpacker->feed(*InboxPackage::openPart(crypto, key, i, parts.size(), parts[i]));
        if (!unpacker->finish())
            state.SkipWithError("the parcel did not unpack");
    }
    fs::remove_all(target);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(study().all.size()));
}

void BM_ZlibRawInflate(benchmark::State& state)
{
    // Compressed outside the loop, so only the inflate is timed.
    const auto packed = zlibDeflate(study().all);
    for (auto _ : state)
        benchmark::DoNotOptimize(zlibInflate(packed, study().all.size()));
    // Counts uncompressed bytes, as the other benchmarks here do, so the rates compare directly.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(study().all.size()));
}

// Wall-clock time: sealing and opening run on several threads.
void BM_ZlibRawInflateStreaming(benchmark::State& state)
{
    const auto packed = zlibDeflate(study().all);
    for (auto _ : state)
        benchmark::DoNotOptimize(zlibInflateStreaming(packed));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(study().all.size()));
}

// Two fixed iterations, since each pass works through the whole study.
BENCHMARK(BM_PackAndSeal)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_ZlibRawDeflate)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_OpenAndUnpack)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_ZlibRawInflate)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_ZlibRawInflateStreaming)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

} // namespace
