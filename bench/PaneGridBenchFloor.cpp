// SPDX-License-Identifier: LicenseRef-Quor
// What a frame of the pane grid costs before any pane draws a slice, under the same
// display and in the same run as the grid drag: presenting a window of four GL panes that
// only clear, the same with a repainted raster layer over three of them, one such pane over
// the whole window, one GL window of the whole size, and four native GL windows side by
// side (panes that present themselves). Each frame is followed by the MPR renderer's own
// three images, so each floor has its reference under the same load.
#include "PaneGridBenchFloor.h"

#include "workspace/panes/PaneGridLayout.h"

#include <QtCore/QElapsedTimer>
#include <QtGui/QOpenGLFunctions>
#include <QtGui/QPainter>
#include <QtOpenGL/QOpenGLWindow>
#include <QtOpenGLWidgets/QOpenGLWidget>
#include <QtWidgets/QApplication>
#include <benchmark/benchmark.h>

#include <array>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace quor::bench {

std::function<double(int)> g_rendererInTurns;
FloorTimes g_floorWidgetGrid;
FloorTimes g_floorNativeGrid;

namespace {

// Started with the first bounded run of the program.
QElapsedTimer& programClock()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock;
}

} // namespace

namespace {

/// The benchmarks (with their arguments) of which a repetition was stopped.
std::set<std::string>& stoppedBenchmarks()
{
    static std::set<std::string> stopped;
    return stopped;
}

} // namespace

FrameRunBound::FrameRunBound(std::string benchmark) : m_benchmark(std::move(benchmark))
{
    programClock();
    m_run.start();
}

void FrameRunBound::skip(benchmark::State& state, const std::string& benchmark, const std::string& reason)
{
    stoppedBenchmarks().insert(benchmark);
    state.SkipWithError(reason.c_str());
}

void FrameRunBound::fail(benchmark::State& state, const std::string& reason)
{
    skip(state, m_benchmark, reason);
    m_stopped = true;
}

bool FrameRunBound::waitForPresent(const QElapsedTimer& frameClock, const std::function<bool()>& presented)
{
    QApplication::processEvents();
    while (!presented() && frameClock.elapsed() < kFrameWaitMS)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return presented();
}

bool FrameRunBound::stop(benchmark::State& state, int frame, bool presented)
{
    std::string reason;
    if (!presented)
        reason = "frame " + std::to_string(frame) + " was not presented within " + std::to_string(kFrameWaitMS / 1000) +
                 " s";
    else if (m_run.elapsed() > kRunBudgetMS)
        reason = "stopped after " + std::to_string(frame) + " frames: the run took more than " +
                 std::to_string(kRunBudgetMS / 1000) + " s";
    else if (programClock().elapsed() > kProgramBudgetMS)
        reason = "stopped after " + std::to_string(frame) + " frames: the benchmarks took more than " +
                 std::to_string(kProgramBudgetMS / 1000) + " s";
    if (reason.empty())
        return false;
    fail(state, reason);
    return true;
}

bool FrameRunBound::programBudgetSpent(benchmark::State& state, const std::string& benchmark)
{
    std::string reason;
    if (stoppedBenchmarks().contains(benchmark))
        reason = "not run: an earlier repetition of it was stopped";
    else if (programClock().elapsed() > kProgramBudgetMS)
        reason = "not run: the benchmarks before it used the program's time";
    if (reason.empty())
        return false;
    // Skipped within its first iteration: a repetition skipped before its loop reports no
    // iterations, which the library's check of the repetitions' counts takes for a fault.
    for (auto _ : state) {
        skip(state, benchmark, reason);
        break;
    }
    return true;
}

namespace {

constexpr int kFrames = 300;
const QSize kWindow(1600, 1000);

void clearTo(QOpenGLFunctions& gl, int frame)
{
    gl.glClearColor(0.0F, static_cast<float>(frame % 256) / 255.0F, 0.0F, 1.0F);
    gl.glClear(GL_COLOR_BUFFER_BIT);
}

/// A GL pane that only clears, in a different shade each frame.
class ClearingWidget final : public QOpenGLWidget {
public:
    using QOpenGLWidget::QOpenGLWidget;
    int frame = 0;

protected:
    void paintGL() override { clearTo(*context()->functions(), frame); }
};

/// A native GL window that only clears.
class ClearingWindow final : public QOpenGLWindow {
public:
    ClearingWindow() : QOpenGLWindow(QOpenGLWindow::NoPartialUpdate) {}
    int frame = 0;

protected:
    void paintGL() override { clearTo(*context()->functions(), frame); }
};

/// A transparent raster layer that paints a crosshair, as the slice panes' overlays do.
class CrossLayer final : public QWidget {
public:
    explicit CrossLayer(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }
    double t = 0.5;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setPen(QPen(Qt::yellow, 1.5));
        p.drawLine(QPointF(width() * t, 0), QPointF(width() * t, height()));
        p.drawLine(QPointF(0, height() * t), QPointF(width(), height() * t));
    }
};

/// Runs the benchmark's frames: `step(i)` changes what is shown and asks for repaints,
/// and the frame ends once every counter in `presented` advanced (each surface reached
/// the screen); the renderer's three images follow each frame when they can be timed.
/// Gives the mean times; a frame not presented in time or a spent budget ends the run
/// with an error (`FrameRunBound`). `benchmark` names the benchmark with its arguments.
FloorTimes runFrames(benchmark::State& state, const std::string& benchmark, const std::function<void(int)>& step,
                     const std::vector<int*>& presented)
{
    if (FrameRunBound::programBudgetSpent(state, benchmark))
        return {};
    FrameRunBound bound(benchmark);
    QElapsedTimer clock;
    FloorTimes total;
    int frame = 0;
    std::vector<int> before(presented.size());
    for (auto _ : state) {
        clock.start();
        for (std::size_t i = 0; i < presented.size(); ++i)
            before[i] = *presented[i];
        step(++frame);
        const auto done = [&] {
            for (std::size_t i = 0; i < presented.size(); ++i)
                if (*presented[i] == before[i])
                    return false;
            return true;
        };
        const bool shown = FrameRunBound::waitForPresent(clock, done);
        total.frameMS += static_cast<double>(clock.nsecsElapsed()) / 1e6;
        if (bound.stop(state, frame, shown))
            return {};
        if (g_rendererInTurns)
            total.rendererMS += g_rendererInTurns(frame);
    }
    const auto count = static_cast<double>(state.iterations());
    const FloorTimes mean{total.frameMS / count, total.rendererMS / count};
    state.counters["ms/frame"] = mean.frameMS;
    if (mean.rendererMS > 0) {
        state.counters["renderer ms/frame"] = mean.rendererMS;
        state.counters["ratio"] = mean.frameMS / mean.rendererMS;
    }
    return mean;
}

/// Four GL panes in the grid's cells of a 1600 x 1000 window; with `layers`, a raster
/// crosshair layer over each of the first three, repainted every frame.
void BM_FloorGridOfClearingGlWidgets(benchmark::State& state)
{
    const bool layers = state.range(0) != 0;
    QWidget window;
    window.resize(kWindow);
    const workspace::PaneGridLayout layout = workspace::PaneGridLayout::forArea(QSizeF(kWindow));
    std::array<ClearingWidget*, 4> panes{};
    std::array<CrossLayer*, 3> crosses{};
    std::array<int, 4> swaps{};
    std::vector<int*> presented;
    for (std::size_t i = 0; i < 4; ++i) {
        panes[i] = new ClearingWidget(&window);
        panes[i]->setGeometry(layout.cells[i].toAlignedRect());
        QObject::connect(panes[i], &QOpenGLWidget::frameSwapped, [&swaps, i] { ++swaps[i]; });
        presented.push_back(&swaps[i]);
        if (layers && i < 3) {
            crosses[i] = new CrossLayer(&window);
            crosses[i]->setGeometry(layout.cells[i].toAlignedRect());
        }
    }
    window.show();
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents();
    const FloorTimes times = runFrames(
        state, "BM_FloorGridOfClearingGlWidgets/" + std::to_string(state.range(0)),
        [&](int frame) {
            for (ClearingWidget* pane : panes) {
                pane->frame = frame;
                pane->update();
            }
            for (CrossLayer* cross : crosses)
                if (cross) {
                    cross->t = 0.2 + 0.6 * (frame % kFrames) / static_cast<double>(kFrames);
                    cross->update();
                }
        },
        presented);
    if (!layers)
        g_floorWidgetGrid = times;
}
BENCHMARK(BM_FloorGridOfClearingGlWidgets)
    ->ArgName("raster_layers")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(kFrames)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

/// One GL pane over the whole 1600 x 1000 window that only clears: one surface for the
/// grid instead of four, composed the same way.
void BM_FloorOneGlWidget(benchmark::State& state)
{
    QWidget window;
    window.resize(kWindow);
    auto* pane = new ClearingWidget(&window);
    pane->setGeometry(QRect(QPoint(), kWindow));
    int swaps = 0;
    QObject::connect(pane, &QOpenGLWidget::frameSwapped, [&swaps] { ++swaps; });
    window.show();
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents();
    runFrames(
        state, "BM_FloorOneGlWidget",
        [&](int frame) {
            pane->frame = frame;
            pane->update();
        },
        {&swaps});
}
BENCHMARK(BM_FloorOneGlWidget)->Iterations(kFrames)->Unit(benchmark::kMillisecond)->UseRealTime();

/// One native GL window of the whole size that only clears: presenting 1600 x 1000 pixels.
void BM_FloorOneGlWindow(benchmark::State& state)
{
    ClearingWindow window;
    window.resize(kWindow);
    int swaps = 0;
    QObject::connect(&window, &QOpenGLWindow::frameSwapped, [&swaps] { ++swaps; });
    window.show();
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents();
    runFrames(
        state, "BM_FloorOneGlWindow",
        [&](int frame) {
            window.frame = frame;
            window.update();
        },
        {&swaps});
}
BENCHMARK(BM_FloorOneGlWindow)->Iterations(kFrames)->Unit(benchmark::kMillisecond)->UseRealTime();

/// Four native GL windows in the grid's cells of a raster window, each presenting itself.
void BM_FloorGridOfNativeGlWindows(benchmark::State& state)
{
    QWidget window;
    window.resize(kWindow);
    const workspace::PaneGridLayout layout = workspace::PaneGridLayout::forArea(QSizeF(kWindow));
    std::array<ClearingWindow*, 4> panes{};
    std::array<int, 4> swaps{};
    std::vector<int*> presented;
    for (std::size_t i = 0; i < 4; ++i) {
        panes[i] = new ClearingWindow;
        QWidget* container = QWidget::createWindowContainer(panes[i], &window);
        container->setGeometry(layout.cells[i].toAlignedRect());
        QObject::connect(panes[i], &QOpenGLWindow::frameSwapped, [&swaps, i] { ++swaps[i]; });
        presented.push_back(&swaps[i]);
    }
    window.show();
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents();
    g_floorNativeGrid = runFrames(
        state, "BM_FloorGridOfNativeGlWindows",
        [&](int frame) {
            for (ClearingWindow* pane : panes) {
                pane->frame = frame;
                pane->update();
            }
        },
        presented);
}
BENCHMARK(BM_FloorGridOfNativeGlWindows)->Iterations(kFrames)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace quor::bench
