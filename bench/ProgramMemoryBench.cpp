// SPDX-License-Identifier: LicenseRef-Quor
// Peak memory of the program holding a 400 x 512 x 512 study (run under a display; on the
// software GL the volume texture lives in the process too). A fresh copy of this program
// shows the main window with the program's screens, makes the GPU context as the program
// does after its first paint, opens the study as a drop would, waits for the first painted
// slice pane, for the copy into the library and for the window to settle, and ends; its
// peak resident set is set against the voxel bytes above a fresh copy that shows the same
// window and opens nothing. Beside the peak stands the resident set once settled (the
// steady state the program keeps while the study is open), set against the voxels alike.
//
// QUOR_RSS_TIMELINE=FILE makes each copy append "milliseconds resident-KiB label" lines,
// sampled every 10 ms, to FILE (where the peak comes from); QUOR_SMAPS_AT_SETTLE=PREFIX makes
// each copy write its memory map, once settled, to PREFIX.empty or PREFIX.study (what the
// resident set is made of).
#include "DicomSeriesFixture.h"
#include "app/ShellOpenHarness.h"
#include "core/FreeHeap.h"

#include <QtWidgets/QApplication>

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>

namespace quor::bench {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view holdStudyOption = "--hold-study=";
constexpr std::string_view holdNothingOption = "--hold-nothing";
constexpr std::string_view settledToOption = "--settled-to=";

/// Resident KiB of this process now (from /proc/self/statm).
long residentKiB()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0;
    long resident = 0;
    statm >> size >> resident;
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

/// Samples the resident set every 10 ms into QUOR_RSS_TIMELINE while it lives.
class ResidentTimeline {
public:
    explicit ResidentTimeline(std::string label) : m_label(std::move(label))
    {
        const char* file = std::getenv("QUOR_RSS_TIMELINE");
        if (!file || !*file)
            return;
        m_out = std::fopen(file, "a");
        if (!m_out)
            return;
        m_thread = std::thread([this] {
            while (!m_stop.load()) {
                const auto ms =
                    std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_start);
                std::fprintf(m_out, "%lld %ld %s\n", static_cast<long long>(ms.count()), residentKiB(),
                             m_label.c_str());
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
    }
    /// Notes `event` in the timeline with the resident set now.
    void mark(const char* event)
    {
        if (!m_out)
            return;
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_start);
        std::fprintf(m_out, "%lld %ld %s %s\n", static_cast<long long>(ms.count()), residentKiB(), m_label.c_str(), event);
    }
    ~ResidentTimeline()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_out)
            std::fclose(m_out);
    }
    ResidentTimeline(const ResidentTimeline&) = delete;
    ResidentTimeline& operator=(const ResidentTimeline&) = delete;

private:
    std::string m_label;
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
    std::FILE* m_out = nullptr;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

/// Copies /proc/self/smaps to QUOR_SMAPS_AT_SETTLE.<label>, and the allocator's account of
/// its arenas (free bytes each) to QUOR_SMAPS_AT_SETTLE.<label>.malloc, when that is set.
void copyMemoryMap(const char* label)
{
    const char* prefix = std::getenv("QUOR_SMAPS_AT_SETTLE");
    if (!prefix || !*prefix)
        return;
    const std::string file = std::string(prefix) + "." + label;
    {
        std::ifstream in("/proc/self/smaps");
        std::ofstream out(file);
        out << in.rdbuf();
    }
    if (std::FILE* arenas = std::fopen((file + ".malloc").c_str(), "w")) {
        ::malloc_info(0, arenas);
        std::fclose(arenas);
    }
}

/// What a copy does: shows the window and, given a folder, opens it and waits for the
/// first slice pane, the copy into the library and a settled window. 0 when all went so.
int holdInChild(const std::optional<fs::path>& folder, const fs::path& settledTo, int argc, char** argv)
{
    ResidentTimeline timeline(folder ? "study" : "empty");
    QApplication application(argc, argv);
    const fs::path scratch = fs::temp_directory_path() / ("quor-memory-bench-" + std::to_string(::getpid()));
    fs::create_directories(scratch);
    int result = 0;
    {
        app::test::ShellOpenHarness shell(scratch, /*holdCopies=*/false);
        const auto held = [&]() {
            if (!shell.showWindow())
                return 2;
            timeline.mark("window shown");
            if (folder && !shell.openUntilSlicePainted(*folder, 600000))
                return 3;
            timeline.mark("slice pane painted");
            if (!shell.waitForCopies(600000))
                return 4;
            timeline.mark("library copy done");
            app::test::PaintWatch paints;
            app::test::ShellOpenHarness::runUntil([&paints] { return paints.quietFor() >= 1500; }, 60000);
            timeline.mark("settled");
            std::ofstream(settledTo) << residentKiB() << '\n';
            copyMemoryMap(folder ? "study" : "empty");
            return 0;
        };
        result = held();
    }
    std::error_code ignored;
    fs::remove_all(scratch, ignored);
    return result;
}

struct ChildMemory {
    double peakMiB = 0;
    double settledMiB = 0;
};

/// Peak and settled resident MiB of a fresh copy of this program run with `option`; nothing
/// when it failed.
std::optional<ChildMemory> memoryOfChild(const std::string& option)
{
    std::string program = fs::read_symlink("/proc/self/exe").string();
    std::string argument = option;
    const fs::path settledFile = fs::temp_directory_path() / ("quor-memory-bench-settled-" + std::to_string(::getpid()));
    std::string settled = std::string(settledToOption) + settledFile.string();
    char* argv[] = {program.data(), argument.data(), settled.data(), nullptr};
    pid_t child = 0;
    if (::posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, environ) != 0)
        return std::nullopt;
    int status = 0;
    rusage usage{};
    if (::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    long settledKiB = 0;
    std::ifstream(settledFile) >> settledKiB;
    std::error_code ignored;
    fs::remove(settledFile, ignored);
    if (settledKiB <= 0)
        return std::nullopt;
    return ChildMemory{static_cast<double>(usage.ru_maxrss) / 1024.0, static_cast<double>(settledKiB) / 1024.0};
}

/// Each round runs the empty program and the program holding the study one after the
/// other, so both see the same load; all share one home (the bench's private one).
void BM_ProgramHoldingStudyPeak(benchmark::State& state)
{
    const std::string study = std::string(holdStudyOption) + DicomSeriesFixture::instance().files().front().parent_path().string();
    double emptyMiB = 0;
    double studyMiB = 0;
    double emptySettledMiB = 0;
    double studySettledMiB = 0;
    // The program's first start in a new home compiles the GL's shaders that every later
    // start reads from its cache; the figure is that of a later start, the user's usual one.
    if (!memoryOfChild(study)) {
        state.SkipWithError("the program did not open the study");
        return;
    }
    for (auto _ : state) {
        const auto empty = memoryOfChild(std::string(holdNothingOption));
        const auto holding = memoryOfChild(study);
        if (!empty || !holding) {
            state.SkipWithError(!empty ? "the empty program failed" : "the program did not open the study");
            return;
        }
        emptyMiB = std::max(emptyMiB, empty->peakMiB);
        studyMiB = std::max(studyMiB, holding->peakMiB);
        emptySettledMiB = std::max(emptySettledMiB, empty->settledMiB);
        studySettledMiB = std::max(studySettledMiB, holding->settledMiB);
    }
    const double voxelMiB = static_cast<double>(DicomSeriesFixture::slices) * DicomSeriesFixture::rows *
                            DicomSeriesFixture::columns * 2 / (1024.0 * 1024.0);
    state.counters["emptyPeakMiB"] = emptyMiB;
    state.counters["studyPeakMiB"] = studyMiB;
    state.counters["voxelMiB"] = voxelMiB;
    state.counters["aboveEmptyPerVoxelByte"] = (studyMiB - emptyMiB) / voxelMiB;
    state.counters["settledAboveEmptyPerVoxelByte"] = (studySettledMiB - emptySettledMiB) / voxelMiB;
}

BENCHMARK(BM_ProgramHoldingStudyPeak)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);

} // namespace
} // namespace quor::bench

int main(int argc, char** argv)
{
    using namespace quor::bench;
    quor::core::limitKeptFreeHeap(); // as the program starts (src/app/main.cpp)
    if (argc == 3 && std::string_view(argv[2]).starts_with(settledToOption)) {
        const fs::path settledTo(std::string(std::string_view(argv[2]).substr(settledToOption.size())));
        if (std::string_view(argv[1]).starts_with(holdStudyOption))
            return holdInChild(fs::path(std::string(std::string_view(argv[1]).substr(holdStudyOption.size()))),
                               settledTo, argc, argv);
        if (std::string_view(argv[1]) == holdNothingOption)
            return holdInChild(std::nullopt, settledTo, argc, argv);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
