// SPDX-License-Identifier: LicenseRef-Quor
// Opening a folder of 400 slices of 512 x 512 x 16 bits through the main window with the
// program's screens, from the open request to the first painted slice pane (run under a
// display), uncompressed and JPEG lossless; beside the DICOM loader alone and the loader
// with the volume build on the same folders in the same run, and once more right before
// each open, on the machine as the open finds it (a ratio that holds on a shared machine).
// The copy into a fresh study library follows the open, as in the program.
#include "DicomSeriesFixture.h"
#include "LoaderBenchFolders.h"
#include "app/ShellOpenHarness.h"
#include "core/FreeHeap.h"

#include "dicom/DicomLoader.h"
#include "dicom/MainSeriesChoice.h"
#include "vendor/VendorConverters.h"
#include "volume/VolumeBuilder.h"

#include <QtWidgets/QApplication>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <optional>
#include <string>

namespace quor::bench {
namespace {

/// Mean seconds per run of the two peers, per variant (0 uncompressed, 1 JPEG lossless).
std::array<double, 2> g_loaderSeconds{};
std::array<double, 2> g_loaderAndBuildSeconds{};
std::array<double, 2> g_openSeconds{};
/// Mean seconds of the loader and build run right before each open, per variant.
std::array<double, 2> g_pairedLoaderAndBuildSeconds{};

std::filesystem::path workRoot() { return std::filesystem::temp_directory_path() / "quor-open-bench-work"; }

dicom::DicomLoadResult loadFolder(const LoaderBenchFolder& input)
{
    return dicom::DicomLoader::load(input.folder, {}, workRoot(), vendor::volumeConverters());
}

double meanSeconds(const benchmark::State& state, double totalSeconds)
{
    return state.iterations() > 0 ? totalSeconds / static_cast<double>(state.iterations()) : 0.0;
}

void BM_LoaderAlone(benchmark::State& state)
{
    const LoaderBenchFolder& input = loaderBenchFolder(state.range(0));
    if (input.files.empty()) {
        state.SkipWithError("dcmcjpeg is not installed or failed");
        return;
    }
    QElapsedTimer clock;
    clock.start();
    for (auto _ : state) {
        auto loaded = loadFolder(input);
        if (loaded.patients.empty())
            state.SkipWithError("the loader read nothing");
        benchmark::DoNotOptimize(loaded);
    }
    g_loaderSeconds[static_cast<std::size_t>(state.range(0))] =
        meanSeconds(state, static_cast<double>(clock.nsecsElapsed()) / 1e9);
}

void BM_LoaderAndBuild(benchmark::State& state)
{
    const LoaderBenchFolder& input = loaderBenchFolder(state.range(0));
    if (input.files.empty()) {
        state.SkipWithError("dcmcjpeg is not installed or failed");
        return;
    }
    QElapsedTimer clock;
    clock.start();
    for (auto _ : state)
        if (const auto error = loadAndBuildVolume(input, workRoot())) {
            state.SkipWithError(error->c_str());
            break;
        }
    g_loaderAndBuildSeconds[static_cast<std::size_t>(state.range(0))] =
        meanSeconds(state, static_cast<double>(clock.nsecsElapsed()) / 1e9);
}

/// From `ContentView::openIncoming` to the first slice pane painted, in a fresh main
/// window over a fresh library each round (the window is shown, painted and settled first).
void BM_OpenToFirstSlicePane(benchmark::State& state)
{
    const auto variant = static_cast<std::size_t>(state.range(0));
    const LoaderBenchFolder& input = loaderBenchFolder(state.range(0));
    if (input.files.empty()) {
        state.SkipWithError("dcmcjpeg is not installed or failed");
        return;
    }
    const std::filesystem::path scratchRoot =
        std::filesystem::temp_directory_path() / ("quor-open-bench-" + std::to_string(::getpid()));
    double total = 0.0;
    double pairedTotal = 0.0;
    int round = 0;
    for (auto _ : state) {
        const std::filesystem::path scratch = scratchRoot / std::to_string(round++);
        std::filesystem::create_directories(scratch);
        {
            app::test::ShellOpenHarness shell(scratch, /*holdCopies=*/false);
            if (!shell.showWindow()) {
                state.SkipWithError("the window was not shown");
                break;
            }
            // The loader and the build once more right before each open (outside the
            // measured time), so that on a shared machine the two run under the same load,
            // and from the same rest: the window shown and everything quiet for as long.
            // Run straight after the last open's teardown instead, the pair found the cores
            // awake and its caches warm, which the open after its quiet wait never does.
            QElapsedTimer paired;
            paired.start();
            if (const auto error = loadAndBuildVolume(input, workRoot())) {
                state.SkipWithError(error->c_str());
                break;
            }
            pairedTotal += static_cast<double>(paired.nsecsElapsed()) / 1e9;
            shell.settle();
            if (!shell.openUntilSlicePainted(input.folder, 600000)) {
                state.SkipWithError("no slice pane was painted");
                break;
            }
            const double seconds = static_cast<double>(*shell.paint().elapsedNS()) / 1e9;
            state.SetIterationTime(seconds);
            total += seconds;
        } // waits for the copy into the library before the window goes
        std::filesystem::remove_all(scratch);
    }
    std::filesystem::remove_all(scratchRoot);
    const double mean = meanSeconds(state, total);
    g_openSeconds[variant] = mean;
    if (g_loaderSeconds[variant] > 0)
        state.counters["xLoader"] = mean / g_loaderSeconds[variant];
    if (g_loaderAndBuildSeconds[variant] > 0)
        state.counters["xLoaderAndBuild"] = mean / g_loaderAndBuildSeconds[variant];
    g_pairedLoaderAndBuildSeconds[variant] = meanSeconds(state, pairedTotal);
    if (g_pairedLoaderAndBuildSeconds[variant] > 0)
        state.counters["xPairedLoaderAndBuild"] = mean / g_pairedLoaderAndBuildSeconds[variant];
}

BENCHMARK(BM_LoaderAlone)->Arg(0)->Arg(1)->ArgName("jpegLossless")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoaderAndBuild)->Arg(0)->Arg(1)->ArgName("jpegLossless")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenToFirstSlicePane)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("jpegLossless")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

} // namespace
} // namespace quor::bench

int main(int argc, char** argv)
{
    quor::core::limitKeptFreeHeap(); // as the program starts (src/app/main.cpp)
    // As in the program: the GPU context, made after the window's first paint, makes the
    // share context the panes use.
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    using quor::bench::g_loaderSeconds;
    using quor::bench::g_openSeconds;
    for (std::size_t variant = 0; variant < 2; ++variant)
        if (g_openSeconds[variant] > 0 && g_loaderSeconds[variant] > 0)
            std::printf("%s: open to first slice pane %.3f s = %.2fx the loader alone (%.3f s), %.2fx loader and build "
                        "(%.3f s)\n",
                        variant == 0 ? "uncompressed" : "JPEG lossless", g_openSeconds[variant],
                        g_openSeconds[variant] / g_loaderSeconds[variant], g_loaderSeconds[variant],
                        quor::bench::g_loaderAndBuildSeconds[variant] > 0
                            ? g_openSeconds[variant] / quor::bench::g_loaderAndBuildSeconds[variant]
                            : 0.0,
                        quor::bench::g_loaderAndBuildSeconds[variant]);
    for (std::size_t variant = 0; variant < 2; ++variant)
        if (g_openSeconds[variant] > 0 && quor::bench::g_pairedLoaderAndBuildSeconds[variant] > 0)
            std::printf("%s: %.2fx the loader and build run before each open (%.3f s)\n",
                        variant == 0 ? "uncompressed" : "JPEG lossless",
                        g_openSeconds[variant] / quor::bench::g_pairedLoaderAndBuildSeconds[variant],
                        quor::bench::g_pairedLoaderAndBuildSeconds[variant]);
    return 0;
}
