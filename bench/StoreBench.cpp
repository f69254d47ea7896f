// SPDX-License-Identifier: LicenseRef-Quor
// Opening a 400-slice 512 x 512 study end to end through the library store (scan
// and volume build, with the copy into a fresh study library running beside
// them), beside the loader, the copy and the volume build alone.
#include "DicomSeriesFixture.h"

#include "desktop/UserDefaults.h"
#include "dicom/DicomLoader.h"
#include "library/LibraryStore.h"
#include "library/RecentItems.h"
#include "library/StudyLibrary.h"
#include "volume/Volume.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string_view>

namespace {

namespace fs = std::filesystem;
using quor::bench::DicomSeriesFixture;
using quor::library::LibraryStore;

// The folder is taken from the first fixture file, so the fixture must hold at least one file.
// Every benchmark here opens this same folder, which keeps their times comparable.
fs::path seriesFolder()
{
    return DicomSeriesFixture::instance().files().front().parent_path();
}

// Runs the event loop on the calling thread until the condition holds or ten minutes (600000 ms)
// have passed. The condition is checked once more at the end, so one met during the last round of
// events still counts as true.
template <typename Predicate>
bool runEventsUntil(Predicate done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 600000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

void BM_LoaderOnly(benchmark::State& state)
{
    const fs::path folder = seriesFolder();
    for (auto _ : state) {
        auto loaded = quor::dicom::DicomLoader::load(folder);
        if (loaded.patients.empty())
            state.SkipWithError("the loader read nothing");
        benchmark::DoNotOptimize(loaded);
    }
}

/// The two steps the store adds to the loader, alone: the copy into a fresh library
/// and the volume build.
void BM_LibraryCopyOnly(benchmark::State& state)
{
    // Loaded once outside the loop, so the scan stays out of the copy's time.
    const auto loaded = quor::dicom::DicomLoader::load(seriesFolder());
    // The process id in the name keeps two runs at the same time out of each other's folder.
    const fs::path root = fs::temp_directory_path() / ("quor-bench-copy-" + std::to_string(::getpid()));
    for (auto _ : state) {
        // Each round copies into an empty library, and clearing the last one is not timed.
        state.PauseTiming();
        fs::remove_all(root);
        const quor::library::StudyLibrary library(root);
        state.ResumeTiming();
        if (!library.archiveNow(loaded.patients, seriesFolder()).empty())
            state.SkipWithError("the copy failed");
    }
    fs::remove_all(root);
}

void BM_VolumeBuildOnly(benchmark::State& state)
{
    const auto loaded = quor::dicom::DicomLoader::load(seriesFolder());
    // Takes the first series of the first study of the first patient without checks, so the
    // fixture must load to at least one of each.
    const auto& series = loaded.patients.front()->studies().front()->series().front();
    for (auto _ : state) {
        auto built = quor::volume::VolumeBuilder::build(*series, {}, [] { return false; });
        if (!built)
            state.SkipWithError("the volume was not built");
        benchmark::DoNotOptimize(built);
    }
}

void BM_StoreOpenEndToEnd(benchmark::State& state)
{
    const fs::path folder = seriesFolder();
    const fs::path scratch = fs::temp_directory_path() / ("quor-bench-store-" + std::to_string(::getpid()));
    quor::desktop::UserDefaults defaults(QString::fromStdString((scratch / "defaults.ini").string()));
    quor::library::RecentItems recent(defaults);
    for (auto _ : state) {
        state.PauseTiming();
        // Only the library is cleared between rounds: the settings file beside it serves the one
        // `recent` object that all rounds share.
        fs::remove_all(scratch / "library");
        const quor::library::StudyLibrary library(scratch / "library");
        LibraryStore::Services services = LibraryStore::standardServices();
        // The store starts with no studies, whatever the standard services would have loaded.
        services.loadLibrary = [] { return std::vector<quor::dicom::DicomPatientPtr>{}; };
        services.isInsideLibrary = [&library](const fs::path& f) { return library.isInsideLibrary(f); };
        bool copied = false;
        // The copy uses `library` and its end writes to `copied`, both locals of this round, so
        // neither may go out of scope while a copy is running.
        services.archive = [&library, &copied](const std::vector<quor::dicom::DicomPatientPtr>& patients,
                                               const fs::path& f, std::function<void()> done) {
            library.archive(patients, f, [&copied, done = std::move(done)] {
                copied = true;
                done();
            });
        };
        services.recentItems = &recent;
        LibraryStore store(std::move(services));
        state.ResumeTiming();

        quor::dicom::DicomSeriesPtr preferred;
        // Kept apart from `preferred`, because the callback may arrive with a null series: this
        // flag ends the wait, and the null check after it covers both that case and a timeout.
        bool opened = false;
        store.importFolder(folder, std::nullopt, true, true, [&](quor::dicom::DicomSeriesPtr series) {
            preferred = std::move(series);
            opened = true;
        });
        runEventsUntil([&] { return opened; });
        if (!preferred) {
            state.SkipWithError("the store opened nothing");
            break;
        }
        // Two layers: the outer optional says that the callback has arrived, the inner result
        // whether it brought a volume.
        std::optional<LibraryStore::VolumeResult> built;
        store.volume(preferred, {}, [&built](LibraryStore::VolumeResult r) { built = std::move(r); });
        runEventsUntil([&] { return built.has_value(); });
        if (!built || !built->has_value()) {
            state.SkipWithError("the volume was not built");
            break;
        }
        benchmark::DoNotOptimize((**built)->slices);
        // The copy into the library runs beside the open; the next round starts
        // from an empty library once it has ended.
        state.PauseTiming();
        runEventsUntil([&] { return copied; });
        // The timer must run again here, as the next round begins by pausing it.
        state.ResumeTiming();
    }
    fs::remove_all(scratch);
}

// The parent builds the argument with this prefix and `main` cuts off the same length:
// "--open-in-child=/tmp/x" leaves "/tmp/x".
constexpr std::string_view peakChildOption = "--open-in-child=";

/// What the child does: opens the folder (load and volume build of the preferred
/// series) and exits 0 when the volume was built.
int openInChild(const fs::path& folder)
{
    auto loaded = quor::dicom::DicomLoader::load(folder);
    if (loaded.patients.empty())
        return 1;
    // `loaded` stays alive until the return, so the peak covers the loaded study and its volume
    // together.
    const auto series = loaded.patients.front()->studies().front()->series().front();
    const auto built = quor::volume::VolumeBuilder::build(*series, {}, [] { return false; });
    return built ? 0 : 1;
}

/// Peak memory of opening the 400 x 512 x 512 study: a fresh copy of this program
/// opens it, and its peak resident set is set against the voxel bytes.
void BM_OpenPeakMemory(benchmark::State& state)
{
    // The link names the running binary whatever the working directory or `argv[0]`.
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const std::string option = std::string(peakChildOption) + seriesFolder().string();
    double peakMiB = 0;
    for (auto _ : state) {
        // The argument array takes mutable `char*`, hence the copies, and must end with a null
        // pointer.
        std::string program = self;
        std::string argument = option;
        char* argv[] = {program.data(), argument.data(), nullptr};
        pid_t child = 0;
        if (::posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, environ) != 0) {
            state.SkipWithError("cannot start the child");
            return;
        }
        int status = 0;
        rusage usage{};
        // `wait4` gives the usage of this one child. A process's peak never falls, so measuring in
        // this process would include the benchmarks run before. The exit status means something
        // only after a normal exit, so that is tested first.
        if (::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the child did not open the study");
            return;
        }
        // Linux reports `ru_maxrss` in KiB, hence the division by 1024; the highest of the rounds
        // is kept.
        peakMiB = std::max(peakMiB, static_cast<double>(usage.ru_maxrss) / 1024.0);
    }
    // For 400 slices of 512 x 512 at 2 bytes a voxel this is 200 MiB, so a peak of 500 MiB would
    // report a ratio of 2.5. The cast comes first so that the whole product is computed in double.
    const double voxelMiB = static_cast<double>(DicomSeriesFixture::slices) * DicomSeriesFixture::rows *
                            DicomSeriesFixture::columns * 2 / (1024.0 * 1024.0);
    state.counters["peakRssMiB"] = peakMiB;
    state.counters["voxelMiB"] = voxelMiB;
    state.counters["peakPerVoxelBytes"] = peakMiB / voxelMiB;
}

// Wall time is reported because the CPU time of the main thread would leave out work on other
// threads and in the child process.
BENCHMARK(BM_LoaderOnly)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_LibraryCopyOnly)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_VolumeBuildOnly)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_StoreOpenEndToEnd)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_OpenPeakMemory)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    // Handled before Qt and the benchmark library start: their memory would add to the child's
    // peak, and the library would refuse the option as unrecognised.
    if (argc == 2 && std::string_view(argv[1]).starts_with(peakChildOption))
        return openInChild(std::string_view(argv[1]).substr(peakChildOption.size()));
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
