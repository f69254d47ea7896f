// SPDX-License-Identifier: LicenseRef-Quor
// Start to first painted main window: the real program beside a minimal Qt Widgets
// program that shows one window, each started as a fresh process in the same run and
// timed until it reports its first paint (its exit is not timed).
// Uses the display of the run (under xvfb-run) or Qt's offscreen platform without one.
// Each start is one repetition, and the repetitions of the two programs run in a random
// interleaved order, so a machine that gets busier or quieter during the run weighs on
// both alike; the report gives the mean, median and best start of each.
#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

/// A clean home and runtime folder, so the program starts as on a first launch and
/// never hands over to another running copy.
QProcessEnvironment cleanEnvironment(const QTemporaryDir& home)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        environment.remove(QString::fromLatin1(name));
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QUOR_QUIT_AFTER_FIRST_PAINT"), QStringLiteral("1"));
    return environment;
}

void startToFirstPaint(benchmark::State& state, const char* program)
{
    for (auto _ : state) {
        QTemporaryDir home;
        QProcess process;
        process.setProcessEnvironment(cleanEnvironment(home));
        QElapsedTimer timer;
        timer.start();
        process.start(QString::fromUtf8(program), {});
        QByteArray output;
        while (!output.contains("painted\n") && process.waitForReadyRead(60000))
            output += process.readAllStandardOutput();
        const qint64 elapsed = timer.nsecsElapsed();
        process.waitForFinished(60000);
        if (!output.contains("painted\n")) {
            state.SkipWithError("the program did not reach its first paint");
            return;
        }
        state.SetIterationTime(static_cast<double>(elapsed) * 1e-9);
    }
}

void BM_QuorStartToFirstPaint(benchmark::State& state)
{
    startToFirstPaint(state, QUOR_EXECUTABLE);
}

void BM_MinimalQtWindowStartToFirstPaint(benchmark::State& state)
{
    startToFirstPaint(state, QUOR_MINIMAL_WINDOW);
}

double best(const std::vector<double>& values)
{
    return values.empty() ? 0.0 : *std::min_element(values.begin(), values.end());
}

constexpr int starts = 15;

BENCHMARK(BM_MinimalQtWindowStartToFirstPaint)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(starts)
    ->ComputeStatistics("min", best)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_QuorStartToFirstPaint)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(starts)
    ->ComputeStatistics("min", best)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    // Interleaved repetitions unless the command line says otherwise.
    std::vector<char*> arguments(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    const bool chosen = std::any_of(arguments.begin(), arguments.end(), [](const char* argument) {
        return std::string(argument).starts_with("--benchmark_enable_random_interleaving");
    });
    if (!chosen)
        arguments.insert(arguments.begin() + 1, interleave.data());
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data()))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
