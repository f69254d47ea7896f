// SPDX-License-Identifier: LicenseRef-Quor
// The first read of a 4-million-triangle model (binary STL, binary PLY, OBJ) in a fresh
// process beside a second, warm read of the same file in that process (the page cache
// holds the file for both).
// Each round starts a fresh copy of this program that reads the file twice and tells the
// two wall-clock times and the page faults each met; the ratio of the first to the warm
// read is what a fresh program pays once on top of the work itself.
#include "scans/ScanMeshExporter.h"
#include "scans/ScanMeshLoader.h"
#include "WavyGridMesh.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace {

namespace fs = std::filesystem;
using namespace quor;

constexpr std::string_view readTwiceOption = "--read-twice=";
constexpr std::size_t kTriangles = 4'000'000;

const scans::ScanMesh& model()
{
    static const scans::ScanMesh mesh = bench::wavyGridMesh(kTriangles);
    return mesh;
}

/// The model in format `format` (0 binary STL, 1 binary PLY, 2 OBJ), written once.
fs::path modelFile(std::int64_t format)
{
    static constexpr std::array<const char*, 3> names{"model-4m.stl", "model-4m.ply", "model-4m.obj"};
    const fs::path path = fs::temp_directory_path() / "quor-first-read-bench" / names.at(static_cast<std::size_t>(format));
    if (fs::exists(path))
        return path;
    fs::create_directories(path.parent_path());
    const scans::ScanMesh& m = model();
    if (format == 0) {
        (void)scans::exportBinarySTL(m, path, scans::Float4x4::identity());
    } else if (format == 1) {
        std::ofstream out(path, std::ios::binary);
        out << "ply\nformat binary_little_endian 1.0\nelement vertex " << m.vertices.size()
            << "\nproperty float x\nproperty float y\nproperty float z\nelement face " << m.triangleCount()
            << "\nproperty list uchar int vertex_indices\nend_header\n";
        out.write(reinterpret_cast<const char*>(m.vertices.data()),
                  static_cast<std::streamsize>(m.vertices.size() * sizeof(scans::Float3)));
        for (std::size_t t = 0; t < m.indices.size(); t += 3) {
            out.put(3);
            out.write(reinterpret_cast<const char*>(&m.indices[t]), 12);
        }
    } else {
        std::ofstream out(path);
        for (const auto& v : m.vertices)
            out << "v " << v.x << ' ' << v.y << ' ' << v.z << '\n';
        for (std::size_t t = 0; t < m.indices.size(); t += 3)
            out << "f " << m.indices[t] + 1 << ' ' << m.indices[t + 1] + 1 << ' ' << m.indices[t + 2] + 1 << '\n';
    }
    return path;
}

struct Read {
    double ms = 0;
    long minorFaults = 0;
};

long minorFaults()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

/// One read of `file`, timed; nothing when it failed.
std::optional<Read> timedRead(const fs::path& file)
{
    const long faults = minorFaults();
    const auto start = std::chrono::steady_clock::now();
    {
        auto mesh = scans::ScanMeshLoader::load(file);
        if (!mesh)
            return std::nullopt;
        benchmark::DoNotOptimize(mesh);
    }
    const auto end = std::chrono::steady_clock::now();
    return Read{std::chrono::duration<double, std::milli>(end - start).count(), minorFaults() - faults};
}

/// What a fresh copy does: reads the file twice and prints both reads.
int readTwiceInChild(const fs::path& file)
{
    const auto first = timedRead(file);
    const auto warm = timedRead(file);
    if (!first || !warm)
        return 1;
    std::printf("%f %ld %f %ld\n", first->ms, first->minorFaults, warm->ms, warm->minorFaults);
    return 0;
}

/// The two reads of a fresh copy of this program; nothing when it failed.
std::optional<std::pair<Read, Read>> readsOfChild(const fs::path& file)
{
    const std::string program = fs::read_symlink("/proc/self/exe").string();
    const std::string command = "'" + program + "' '" + std::string(readTwiceOption) + file.string() + "'";
    std::FILE* child = ::popen(command.c_str(), "r");
    if (!child)
        return std::nullopt;
    Read first, warm;
    const int fields = std::fscanf(child, "%lf %ld %lf %ld", &first.ms, &first.minorFaults, &warm.ms, &warm.minorFaults);
    if (::pclose(child) != 0 || fields != 4)
        return std::nullopt;
    return std::pair{first, warm};
}

/// The time of a round is the fresh copy's first read; the warm read of the same copy
/// stands beside it.
void BM_FirstReadInFreshProcess4M(benchmark::State& state)
{
    const fs::path file = modelFile(state.range(0));
    double firstMS = 0, warmMS = 0, firstFaults = 0, warmFaults = 0;
    for (auto _ : state) {
        const auto reads = readsOfChild(file);
        if (!reads) {
            state.SkipWithError("the fresh copy did not read the model");
            return;
        }
        state.SetIterationTime(reads->first.ms / 1000.0);
        firstMS += reads->first.ms;
        warmMS += reads->second.ms;
        firstFaults += static_cast<double>(reads->first.minorFaults);
        warmFaults += static_cast<double>(reads->second.minorFaults);
    }
    const auto rounds = static_cast<double>(state.iterations());
    state.counters["warmMS"] = warmMS / rounds;
    state.counters["xWarm"] = firstMS / warmMS;
    state.counters["firstFaults"] = firstFaults / rounds;
    state.counters["warmFaults"] = warmFaults / rounds;
}

BENCHMARK(BM_FirstReadInFreshProcess4M)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->ArgName("stlPlyObj")
    ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::string_view(argv[1]).starts_with(readTwiceOption))
        return readTwiceInChild(fs::path(std::string(std::string_view(argv[1]).substr(readTwiceOption.size()))));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
