// SPDX-License-Identifier: LicenseRef-Quor
// Dragging the crosshair across the axial pane of the 2 x 2 pane grid (1600 x 1000, three
// live slice panes redrawing, the panorama pane handed its unchanged inputs) for 300 frames, beside the MPR
// renderer's own time for the same three images in the same run. Run under a display.
// Each frame is what the program does on a crosshair move: new pane inputs, then one
// event-loop turn that repaints what changed and presents the window. The drag is also
// run with the slice panes showing still images read back from the renderer (no GL
// widget in the window), and the floors of presenting GL panes are measured beside it.
// The slice panes take the path the program takes on this context: on a software GL they
// draw from the CPU renderer (QUOR_SLICE_PANES=gpu forces the GPU panes), and the drag is
// also taken in turns with the CPU renderer's own three images.
#include "PaneGridBenchFloor.h"
#include "RenderBenchPhantom.h"

#include "desktop/GpuContext.h"
#include "desktop/SlicePanePath.h"
#include "render/CpuFallbackRenderer.h"
#include "render/GrayQImage.h"
#include "render/MprRenderer.h"
#include "render/PanoramaRenderer.h"
#include "render/VolumeTexture.h"
#include "view3d/Volume3DView.h"
#include "workspace/panes/FourthPaneSwitch.h"
#include "workspace/panes/FourthPaneView.h"
#include "workspace/panes/OrthoPane.h"
#include "workspace/panes/PaneGrid.h"
#include "workspace/panes/PanePaintLayer.h"
#include "workspace/panes/PaneSliceSource.h"
#include "workspace/panes/PanoramaPane.h"

#include <QtCore/QElapsedTimer>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace quor::bench {
namespace {

using workspace::DentalPlane;

constexpr int kFrames = 300;

std::shared_ptr<const render::VolumeTexture> texture()
{
    static const auto made = render::VolumeTexture::make(phantom(), [] { return false; });
    return made;
}

/// The phantom as the panes hold it (never freed: it lives for the run).
const std::shared_ptr<const volume::Volume>& phantomVolume()
{
    static const std::shared_ptr<const volume::Volume> held(&phantom(), [](const volume::Volume*) {});
    return held;
}

bool hasGpu() { return desktop::GpuContext::shared() && texture(); }

/// Marks the benchmark skipped when there is no GPU context (or no volume texture).
bool skipsWithoutGpu(benchmark::State& state)
{
    if (hasGpu())
        return false;
    state.SkipWithError("no GPU context");
    return true;
}

struct PlaneAxes {
    core::Vec3 u, v, n;
};

PlaneAxes axes(DentalPlane plane)
{
    switch (plane) {
    case DentalPlane::axial: return {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    case DentalPlane::sagittal: return {{0, 1, 0}, {0, 0, -1}, {1, 0, 0}};
    case DentalPlane::coronal: return {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}};
    }
    return {};
}

/// The workspace the grid reads: a crosshair in the phantom, every pane zoom 1 and
/// centred on the volume, its slice through the crosshair.
struct Workspace {
    core::Vec3 crosshair;
    bool stillImages = false; ///< the panes show images read back from the renderer, not live GL
    std::map<DentalPlane, QSizeF> sizes;

    workspace::PaneSliceSource source(DentalPlane plane, QSizeF size) const
    {
        const double extent = kSide * kSpacingMM;
        const core::Vec3 centre{extent / 2, extent / 2, extent / 2};
        const PlaneAxes a = axes(plane);
        workspace::PaneSliceSource s;
        s.center = centre + a.n * (crosshair - centre).dot(a.n);
        s.u = a.u;
        s.v = a.v;
        s.n = a.n;
        s.pixelMMperPt = std::max(extent / std::max(size.width(), 1.0), extent / std::max(size.height(), 1.0));
        s.texture = desktop::slicePaneTexture(texture());
        s.volume = phantomVolume();
        s.window = {400.0, 2000.0};
        return s;
    }

    workspace::OrthoPaneInputs inputs(DentalPlane plane, bool, bool live)
    {
        const QSizeF size = sizes.contains(plane) ? sizes[plane] : QSizeF(1, 1);
        const workspace::PaneSliceSource s = source(plane, size);
        workspace::OrthoPaneInputs in;
        in.title = plane == DentalPlane::axial ? "Axial" : plane == DentalPlane::sagittal ? "Sagittal" : "Coronal";
        in.titleColor = workspace::planeColor(plane);
        in.liveVolume = s.texture;
        if (!stillImages)
            in.liveParams = [s](QSizeF sz) { return s.liveParams(sz); };
        in.renderImage = [s](QSizeF sz, double scale) { return s.renderImage(sz, scale); };
        in.prefetchImage = [s](QSizeF sz, double scale) { s.prefetchImage(sz, scale); };
        in.stillSource = s;
        in.liveActive = live;
        in.pixelMMperPt = s.pixelMMperPt;
        in.onPaneSize = [this, plane](QSizeF sz) { sizes[plane] = sz; };
        const core::Vec3 d = crosshair - s.center;
        in.crosshair = {d.dot(s.u) / (size.width() * s.pixelMMperPt) + 0.5,
                        d.dot(s.v) / (size.height() * s.pixelMMperPt) + 0.5};
        for (const DentalPlane other : {DentalPlane::axial, DentalPlane::sagittal, DentalPlane::coronal})
            if (other != plane) {
                const core::Vec3 dir = axes(plane).n.cross(axes(other).n);
                in.lines.push_back({other, {dir.dot(s.u), dir.dot(s.v)}, Qt::white});
            }
        in.planeCenter3D = s.center;
        in.planeU3D = s.u;
        in.planeV3D = s.v;
        in.planeN3D = s.n;
        in.sliceLabel = "0.0 мм";
        return in;
    }
};

/// The crosshair of frame `i`: a diagonal sweep across the axial pane.
core::Vec3 crosshairAt(int i)
{
    const double extent = kSide * kSpacingMM;
    const double t = 0.2 + 0.6 * (i % kFrames) / static_cast<double>(kFrames);
    return {extent * t, extent * (1.0 - t), extent / 2};
}

/// Counts one event type per watched object.
class PaintCounter final : public QObject {
public:
    void watch(QObject* object, QEvent::Type type)
    {
        if (!object)
            return;
        m_counts.push_back({object, type, 0});
        object->installEventFilter(this);
    }
    /// How often `object` saw its event so far.
    benchmark::IterationCount seen(const QObject* object) const
    {
        const auto it = std::ranges::find_if(m_counts, [object](const Count& c) { return c.object == object; });
        return it == m_counts.end() ? 0 : it->seen;
    }
    /// Whether each watched object saw its event at least `frames` times.
    bool everyFrame(benchmark::IterationCount frames) const
    {
        return !m_counts.empty() && std::ranges::all_of(m_counts, [frames](const Count& c) { return c.seen >= frames; });
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        for (Count& c : m_counts)
            if (c.object == object && c.type == event->type())
                ++c.seen;
        return false;
    }

private:
    struct Count {
        QObject* object;
        QEvent::Type type;
        benchmark::IterationCount seen;
    };
    std::vector<Count> m_counts;
};

double g_paneFrameMS = 0.0;
FloorTimes g_turnsLive;  ///< the drag and the renderer taken in turns
FloorTimes g_turnsStill; ///< the same with the panes showing still images
FloorTimes g_turnsCpu;   ///< the drag and the CPU renderer taken in turns
double g_rendererFrameMS = 0.0;

/// The 2 x 2 grid at 1600 x 1000 on the workspace above, shown, with the panorama in the
/// fourth pane.
struct BenchGrid {
    Workspace ws;
    QWidget window;
    workspace::FourthPaneView* fourth = nullptr;
    workspace::PaneGrid* grid = nullptr;

    /// With `volume3D` the fourth pane shows the 3-D view (the program's default choice)
    /// and follows the crosshair as the program hands it on; else the panorama.
    explicit BenchGrid(bool stillImages = false, bool volume3D = false) : shows3D(volume3D)
    {
        ws.crosshair = crosshairAt(0);
        ws.stillImages = stillImages;
        fourth = new workspace::FourthPaneView;
        const volume::PanoramicCurve arch{{{30, 110}, {50, 60}, {77, 45}, {104, 60}, {124, 110}}};
        if (auto image = render::PanoramaRenderer::shared().render(*texture(), arch, 0, 0.3, 10.0, 400, 2000, 0.5F)) {
            pano.image = render::toQImage(*image);
            pano.aspect = static_cast<double>(image->width()) / image->height();
            fourth->panorama().setInputs(pano);
        }
        fourth->show3D(shows3D, true);
        follow3D();
        workspace::PaneGrid::Source source;
        source.paneInputs = [this](DentalPlane p, bool host, bool live) { return ws.inputs(p, host, live); };
        source.focusedPlane = [] { return std::optional<DentalPlane>(); };
        source.focusHostPlane = [] { return DentalPlane::axial; };
        source.panesRevealed = [] { return true; };
        window.resize(1600, 1000);
        grid = new workspace::PaneGrid(source, true, fourth, new workspace::FourthPaneSwitch, &window);
        grid->setGeometry(0, 0, 1600, 1000);
        window.show();
        // A window's first picture goes out with its exposure, not through an update
        // request: the frames count the window's update requests, so they start once the
        // display exposed it. A loaded machine maps a new window late; the first frame's
        // repaint then reached the screen with the exposure, unseen ("frame 1 was not
        // presented").
        QElapsedTimer mapping;
        mapping.start();
        while (!window.windowHandle()->isExposed() && mapping.elapsed() < FrameRunBound::kFrameWaitMS)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        for (int i = 0; i < 5; ++i) {
            grid->refresh(); // the size reports reach the workspace
            QApplication::processEvents();
        }
    }

    /// Hands the 3-D view the crosshair, as each refresh of the program does.
    void follow3D()
    {
        if (!shows3D)
            return;
        view3d::Volume3DInputs in;
        in.volume = texture();
        in.window = {400.0, 2000.0};
        in.crosshairMM = ws.crosshair;
        fourth->volume3D().setInputs(in);
    }

    bool shows3D = false;
    /// What the panorama shows: nothing of it follows the crosshair.
    workspace::PanoramaPane::Inputs pano;

    std::vector<workspace::OrthoPane*> panes() const
    {
        return {grid->gridPane(DentalPlane::axial), grid->gridPane(DentalPlane::sagittal),
                grid->gridPane(DentalPlane::coronal)};
    }
};

/// The grid's frames: each a crosshair step, the grid's refresh and one presented window.
/// Every frame must repaint each slice pane's overlays (and the 3-D view in the fourth
/// pane) and present the window once: `everyFrame` checks the counts. The panorama is
/// handed its inputs on every frame as the program hands them, and shows nothing that a
/// crosshair move changes: `panoramaRepainted` tells whether it was repainted all the same.
class GridFrames {
public:
    explicit GridFrames(BenchGrid& bench) : m_bench(bench)
    {
        for (workspace::OrthoPane* pane : bench.panes())
            m_counter.watch(pane->findChild<workspace::PanePaintLayer*>(), QEvent::Paint);
        m_counter.watch(&bench.window, QEvent::UpdateRequest);
        m_panorama.watch(&bench.fourth->panorama(), QEvent::Paint);
    }

    /// Runs frame `frame`; gives its time in ms and adds the refresh's share to `refreshMS`.
    double run(int frame, double& refreshMS)
    {
        QElapsedTimer clock;
        clock.start();
        m_bench.ws.crosshair = crosshairAt(frame);
        const benchmark::IterationCount presented = m_counter.seen(&m_bench.window);
        m_bench.grid->refresh();
        if (m_bench.shows3D)
            m_bench.follow3D();
        else
            m_bench.fourth->panorama().setInputs(m_bench.pano);
        refreshMS += static_cast<double>(clock.nsecsElapsed()) / 1e6;
        // The event loop paints what changed and presents the window, as in the program;
        // the frame ends when the window was presented (a throttled update may need a wait).
        m_presented = FrameRunBound::waitForPresent(clock, [&] { return m_counter.seen(&m_bench.window) != presented; });
        return static_cast<double>(clock.nsecsElapsed()) / 1e6;
    }

    /// Whether the last frame reached the screen in time.
    bool presented() const { return m_presented; }
    bool everyFrame(benchmark::IterationCount frames) const { return m_counter.everyFrame(frames); }
    bool panoramaRepainted() const { return !m_bench.shows3D && m_panorama.seen(&m_bench.fourth->panorama()) > 0; }

private:
    BenchGrid& m_bench;
    PaintCounter m_counter;
    PaintCounter m_panorama;
    bool m_presented = true;
};

/// The MPR renderer's own time in ms for the three images of frame `frame`, uncached.
double rendererFrame(Workspace& ws, render::MprRenderer& renderer, int frame)
{
    const QSizeF cell(799.5, 499.5);
    QElapsedTimer clock;
    clock.start();
    ws.crosshair = crosshairAt(frame);
    renderer.clearCache();
    for (const DentalPlane plane : {DentalPlane::axial, DentalPlane::sagittal, DentalPlane::coronal})
        benchmark::DoNotOptimize(renderer.render(*texture(), nullptr, ws.source(plane, cell).request(cell, 1.0)));
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

/// The CPU renderer's own time in ms for the same three images.
double cpuRendererFrame(Workspace& ws, int frame)
{
    const QSizeF cell(799.5, 499.5);
    QElapsedTimer clock;
    clock.start();
    ws.crosshair = crosshairAt(frame);
    for (const DentalPlane plane : {DentalPlane::axial, DentalPlane::sagittal, DentalPlane::coronal})
        benchmark::DoNotOptimize(render::CpuFallbackRenderer::mpr(phantom(), ws.source(plane, cell).request(cell, 1.0)));
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

void BM_PaneGridCrosshairDrag(benchmark::State& state)
{
    const std::string name = "BM_PaneGridCrosshairDrag/" + std::to_string(state.range(0));
    if (skipsWithoutGpu(state) || FrameRunBound::programBudgetSpent(state, name))
        return;
    BenchGrid bench(false, state.range(0) != 0);
    GridFrames frames(bench);
    state.counters["live panes"] = static_cast<double>(
        std::ranges::count_if(bench.panes(), [](const workspace::OrthoPane* p) { return p->usesLiveDrawing(); }));
    FrameRunBound bound(name);
    int frame = 0;
    double totalMS = 0.0;
    double refreshMS = 0.0;
    for (auto _ : state) {
        totalMS += frames.run(++frame, refreshMS);
        if (bound.stop(state, frame, frames.presented()))
            return;
    }
    if (!frames.everyFrame(state.iterations())) {
        bound.fail(state, "a pane was not redrawn, or the window not presented, on every frame");
        return;
    }
    if (frames.panoramaRepainted()) {
        bound.fail(state, "the panorama was repainted though nothing it shows changed");
        return;
    }
    const auto count = static_cast<double>(state.iterations());
    const double paneMS = totalMS / count;
    if (!bench.shows3D)
        g_paneFrameMS = paneMS;
    state.counters["frames/s"] = benchmark::Counter(count, benchmark::Counter::kIsRate);
    state.counters["pane ms/frame"] = paneMS;
    state.counters["refresh ms/frame"] = refreshMS / count;
}
BENCHMARK(BM_PaneGridCrosshairDrag)->ArgName("fourth_3d")->Arg(0)->Arg(1)->Iterations(kFrames)->Unit(benchmark::kMillisecond)->UseRealTime();

/// Painting the overlays and chrome of the three slice panes (the raster layers over each
/// slice) into images of their size, as the window's backing store receives them.
void BM_PaneOverlayPaint(benchmark::State& state)
{
    if (skipsWithoutGpu(state))
        return;
    BenchGrid bench;
    // Each pane has two layers: the overlays under the input view, the chrome over it.
    std::vector<workspace::PanePaintLayer*> layers;
    for (workspace::OrthoPane* pane : bench.panes()) {
        const auto own = pane->findChildren<workspace::PanePaintLayer*>(Qt::FindDirectChildrenOnly);
        for (qsizetype i = 0; i < own.size(); ++i)
            if (state.range(0) == 2 || state.range(0) == (i == 0 ? 0 : 1))
                layers.push_back(own[i]);
    }
    QImage target(bench.panes().front()->size(), QImage::Format_ARGB32_Premultiplied);
    int frame = 0;
    for (auto _ : state) {
        state.PauseTiming();
        bench.ws.crosshair = crosshairAt(++frame);
        bench.grid->refresh();
        target.fill(Qt::transparent);
        state.ResumeTiming();
        for (workspace::PanePaintLayer* layer : layers)
            layer->render(&target, QPoint(), QRegion(), QWidget::RenderFlags());
    }
    state.counters["layers"] = static_cast<double>(layers.size());
}
BENCHMARK(BM_PaneOverlayPaint)->ArgName("overlays0_chrome1_both2")->Arg(0)->Arg(1)->Arg(2)->Iterations(kFrames)->Unit(benchmark::kMillisecond)->UseRealTime();

/// Painting the fourth pane (the panorama with its overlays) into an image of its size.
void BM_FourthPanePaint(benchmark::State& state)
{
    if (skipsWithoutGpu(state))
        return;
    BenchGrid bench;
    workspace::PanoramaPane& pano = bench.fourth->panorama();
    QImage target(pano.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
        pano.render(&target, QPoint(), QRegion(), QWidget::RenderFlags());
}
BENCHMARK(BM_FourthPanePaint)->Iterations(kFrames)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MprRendererSameThreeImages(benchmark::State& state)
{
    if (skipsWithoutGpu(state))
        return;
    Workspace ws;
    render::MprRenderer renderer(8);
    int frame = 0;
    double totalMS = 0.0;
    for (auto _ : state)
        totalMS += rendererFrame(ws, renderer, ++frame);
    g_rendererFrameMS = totalMS / static_cast<double>(state.iterations());
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["renderer ms/frame"] = g_rendererFrameMS;
}
BENCHMARK(BM_MprRendererSameThreeImages)->Iterations(kFrames)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CpuRendererSameThreeImages(benchmark::State& state)
{
    Workspace ws;
    int frame = 0;
    double totalMS = 0.0;
    for (auto _ : state)
        totalMS += cpuRendererFrame(ws, ++frame);
    state.counters["renderer ms/frame"] = totalMS / static_cast<double>(state.iterations());
}
BENCHMARK(BM_CpuRendererSameThreeImages)->Iterations(kFrames)->Unit(benchmark::kMillisecond)->UseRealTime();

/// The grid's frame and the renderer's three images taken in turns, so that both see the
/// same load of a shared machine: the ratio of the two means. With `cpu_renderer` the
/// renderer is the CPU one.
void BM_PaneFrameAndRendererInTurns(benchmark::State& state)
{
    const std::string name =
        "BM_PaneFrameAndRendererInTurns/" + std::to_string(state.range(0)) + "/" + std::to_string(state.range(1));
    if (skipsWithoutGpu(state) || FrameRunBound::programBudgetSpent(state, name))
        return;
    const bool still = state.range(0) != 0;
    const bool cpuRenderer = state.range(1) != 0;
    BenchGrid bench(still);
    GridFrames frames(bench);
    Workspace ws;
    render::MprRenderer renderer(8);
    FrameRunBound bound(name);
    int frame = 0;
    double paneMS = 0.0;
    double rendererMS = 0.0;
    double refreshMS = 0.0;
    for (auto _ : state) {
        paneMS += frames.run(++frame, refreshMS);
        if (bound.stop(state, frame, frames.presented()))
            return;
        rendererMS += cpuRenderer ? cpuRendererFrame(ws, frame) : rendererFrame(ws, renderer, frame);
    }
    if (!frames.everyFrame(state.iterations())) {
        bound.fail(state, "a pane was not redrawn, or the window not presented, on every frame");
        return;
    }
    if (frames.panoramaRepainted()) {
        bound.fail(state, "the panorama was repainted though nothing it shows changed");
        return;
    }
    const auto count = static_cast<double>(state.iterations());
    FloorTimes& times = cpuRenderer ? g_turnsCpu : still ? g_turnsStill : g_turnsLive;
    times = {paneMS / count, rendererMS / count};
    state.counters["pane ms/frame"] = times.frameMS;
    state.counters["renderer ms/frame"] = times.rendererMS;
    state.counters["ratio"] = times.frameMS / times.rendererMS;
}
BENCHMARK(BM_PaneFrameAndRendererInTurns)
    ->ArgNames({"still", "cpu_renderer"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Iterations(kFrames)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
} // namespace quor::bench

int main(int argc, char** argv)
{
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    using namespace quor::bench;
    // The renderer's three images that the floors take in turns with their frames.
    std::unique_ptr<quor::render::MprRenderer> renderer;
    Workspace ws;
    if (hasGpu()) {
        renderer = std::make_unique<quor::render::MprRenderer>(8);
        g_rendererInTurns = [&ws, &renderer](int frame) { return rendererFrame(ws, *renderer, frame); };
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_rendererInTurns = {};
    if (g_paneFrameMS > 0 && g_rendererFrameMS > 0)
        std::printf("pane frame / renderer time for the same three images: %.2fx (%.2f ms vs %.2f ms)\n",
                    g_paneFrameMS / g_rendererFrameMS, g_paneFrameMS, g_rendererFrameMS);
    const auto printFloor = [](const char* what, const FloorTimes& t) {
        if (t.frameMS > 0 && t.rendererMS > 0)
            std::printf("%s: %.2f ms = %.2fx the renderer's %.2f ms\n", what, t.frameMS,
                        t.frameMS / t.rendererMS, t.rendererMS);
    };
    printFloor("the drag taken in turns with the renderer", g_turnsLive);
    printFloor("the same with the panes showing images read back from the renderer", g_turnsStill);
    printFloor("the drag taken in turns with the CPU renderer", g_turnsCpu);
    std::printf("slice panes: %s (renderer \"%s\")\n", quor::desktop::slicePanesOnGpu() ? "GPU" : "CPU",
                quor::desktop::GpuContext::rendererName().c_str());
    printFloor("presenting four GL panes that only clear", g_floorWidgetGrid);
    printFloor("the same as four native GL windows", g_floorNativeGrid);
    return 0;
}
