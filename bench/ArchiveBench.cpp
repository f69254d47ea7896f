// SPDX-License-Identifier: LicenseRef-Quor
// Extracting a ZIP of DICOM-sized slices (300 MB by default, QUOR_BENCH_ZIP_MB to
// change) with our reader, with libarchive's bsdtar and with Info-ZIP's unzip on the
// same file. Each run happens in a child process so that its peak resident memory
// can be reported.
#include "archive/ZipExtractor.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using quor::archive::ZipExtractor::extract;

// The archive under the temporary folder, made on first use and removed with the
// function-local static that holds it at exit (a separate cleanup object would be
// destroyed after it and find nothing to remove).
struct Fixture {
    Fixture();
    ~Fixture()
    {
        std::error_code ignored;
        if (!root.empty())
            fs::remove_all(root, ignored);
    }
    Fixture(const Fixture&) = delete;
    Fixture& operator=(const Fixture&) = delete;

    fs::path root;
    fs::path archive;
    std::uint64_t unpackedBytes = 0;
    bool ready = false;
};

// Slices of 16-bit values like a CT: smooth anatomy plus noise, 512 x 512.
std::string makeSlice(unsigned index)
{
    std::string slice(512 * 512 * 2, '\0');
    std::uint32_t state = 2166136261u ^ index;
    for (std::size_t y = 0; y < 512; ++y) {
        for (std::size_t x = 0; x < 512; ++x) {
            state = state * 1664525u + 1013904223u;
            const auto dx = static_cast<int>(x) - 256;
            const auto dy = static_cast<int>(y) - 256;
            const int body = dx * dx + dy * dy < 200 * 200 ? 1000 : 0;
            const auto value = static_cast<std::uint16_t>(body + static_cast<int>((state >> 24) & 0x3F) + static_cast<int>(index % 50));
            slice[(y * 512 + x) * 2] = static_cast<char>(value & 0xFF);
            slice[(y * 512 + x) * 2 + 1] = static_cast<char>(value >> 8);
        }
    }
    return slice;
}

Fixture::Fixture()
{
    if (std::system("command -v zip >/dev/null && command -v unzip >/dev/null && command -v bsdtar >/dev/null") != 0)
        return;
    const char* sizeText = std::getenv("QUOR_BENCH_ZIP_MB");
    const std::uint64_t megabytes = sizeText ? std::strtoull(sizeText, nullptr, 10) : 300;
    root = fs::temp_directory_path() / ("quor-zip-bench-" + std::to_string(::getpid()));
    fs::create_directories(root / "src/DICOM");
    const std::uint64_t sliceBytes = 512 * 512 * 2;
    const auto slices = static_cast<unsigned>(megabytes * 1'000'000 / sliceBytes);
    for (unsigned i = 0; i < slices; ++i) {
        std::ofstream(root / "src/DICOM" / ("IM" + std::to_string(i)), std::ios::binary) << makeSlice(i);
        unpackedBytes += sliceBytes;
    }
    archive = root / "study.zip";
    const std::string command = "cd '" + (root / "src").string() + "' && zip -q -r '" + archive.string() + "' DICOM";
    ready = std::system(command.c_str()) == 0;
    fs::remove_all(root / "src");
}

Fixture& fixture()
{
    static Fixture made;
    return made;
}

// Runs `work` in a child process; returns its peak resident memory in MiB, or -1.
template <typename Work>
double inChild(Work&& work)
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(work() ? 0 : 1);
    int status = 0;
    rusage usage{};
    if (child < 0 || ::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

enum class Tool { ours, bsdtar, unzip };

// Replaces the child by the tool, so the peak reported is the tool's own.
bool runTool(Tool tool, const fs::path& archive, const fs::path& out)
{
    const std::string source = archive.string();
    const std::string target = out.string();
    switch (tool) {
    case Tool::ours:
        return extract(archive, out).has_value();
    case Tool::bsdtar:
        // bsdtar extracts into an existing folder only.
        fs::create_directories(out);
        ::execlp("bsdtar", "bsdtar", "-x", "-f", source.c_str(), "-C", target.c_str(), static_cast<char*>(nullptr));
        return false;
    case Tool::unzip:
        ::execlp("unzip", "unzip", "-qq", "-o", source.c_str(), "-d", target.c_str(), static_cast<char*>(nullptr));
        return false;
    }
    return false;
}

void run(benchmark::State& state, Tool tool)
{
    Fixture& f = fixture();
    if (!f.ready) {
        state.SkipWithError("zip, unzip and bsdtar are needed to make and race the archive");
        return;
    }
    double peak = 0;
    for (auto _ : state) {
        const fs::path out = f.root / "out";
        const double used = inChild([&] { return runTool(tool, f.archive, out); });
        state.PauseTiming();
        fs::remove_all(out);
        state.ResumeTiming();
        if (used < 0) {
            state.SkipWithError("extraction failed");
            return;
        }
        peak = std::max(peak, used);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(f.unpackedBytes));
    state.counters["peakRssMiB"] = peak;
}

void BM_ZipExtractor(benchmark::State& state)
{
    run(state, Tool::ours);
}

void BM_Bsdtar(benchmark::State& state)
{
    run(state, Tool::bsdtar);
}

void BM_InfoZipUnzip(benchmark::State& state)
{
    run(state, Tool::unzip);
}

BENCHMARK(BM_ZipExtractor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Bsdtar)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_InfoZipUnzip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
