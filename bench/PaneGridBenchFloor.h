// SPDX-License-Identifier: LicenseRef-Quor
// The floors that the pane grid benchmark prints beside the grid's frame time.
#pragma once

#include <QtCore/QElapsedTimer>
#include <benchmark/benchmark.h>

#include <functional>
#include <string>

namespace quor::bench {

/// Times the MPR renderer's own three images of frame `frame` in ms. The floors take it in
/// turns with their own frames, so that each ratio compares times under the same load of
/// a shared machine. Set by the grid benchmark when there is a GPU; empty otherwise.
extern std::function<double(int frame)> g_rendererInTurns;

/// Bounds the runs of presented frames on a loaded machine: a frame waits at most
/// `kFrameWaitMS` for its present, and a run ends at its first frame that was not
/// presented, once it has taken `kRunBudgetMS`, or once the program's benchmarks have
/// taken `kProgramBudgetMS` together, with the reason as the benchmark's error.
class FrameRunBound {
public:
    static constexpr qint64 kFrameWaitMS = 5000;
    static constexpr qint64 kRunBudgetMS = 60000;
    static constexpr qint64 kProgramBudgetMS = 480000;

    /// `benchmark` names the benchmark with its arguments: its repetitions share it.
    explicit FrameRunBound(std::string benchmark);

    /// Runs the event loop until `presented()` or until the frame begun at `frameClock`
    /// has waited `kFrameWaitMS`; gives `presented()`.
    static bool waitForPresent(const QElapsedTimer& frameClock, const std::function<bool()>& presented);

    /// After frame number `frame` (from 1): true, with the benchmark's error set, when the
    /// run must end (the frame was not presented, or a budget is spent).
    bool stop(benchmark::State& state, int frame, bool presented);
    /// Whether `stop` ended the run.
    bool stopped() const { return m_stopped; }
    /// Ends the run with `reason` as the benchmark's error (a check after its frames failed).
    void fail(benchmark::State& state, const std::string& reason);
    /// True, with the benchmark's error set, when the program's budget is already spent or
    /// an earlier repetition of `benchmark` was stopped: the benchmark is then not started.
    static bool programBudgetSpent(benchmark::State& state, const std::string& benchmark);

private:
    /// Sets the error and remembers that `benchmark` was stopped. Google Benchmark 1.7
    /// aggregates the repetitions of a benchmark with what it keeps of the first one, which
    /// a skipped repetition leaves unset: a skipped first repetition followed by two that
    /// finished read a wild pointer (a crash with repetitions, google/benchmark#1406). So
    /// once a repetition is stopped every later one of the same benchmark is too, and a
    /// skipped first repetition is followed only by skipped ones (no aggregate is made).
    /// The library built with its checks also aborts on a repetition skipped before its
    /// loop beside finished ones: `programBudgetSpent` skips within the first iteration.
    static void skip(benchmark::State& state, const std::string& benchmark, const std::string& reason);

    std::string m_benchmark;
    QElapsedTimer m_run;
    bool m_stopped = false;
};

/// A floor's mean frame time and the renderer's, taken in turns, in ms (0 until measured).
struct FloorTimes {
    double frameMS = 0.0;
    double rendererMS = 0.0;
};
/// Four GL panes that only clear, in the grid's cells of a 1600 x 1000 window.
extern FloorTimes g_floorWidgetGrid;
/// The same with four native GL windows that present themselves.
extern FloorTimes g_floorNativeGrid;

} // namespace quor::bench
