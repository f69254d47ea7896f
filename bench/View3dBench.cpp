// SPDX-License-Identifier: LicenseRef-Quor
// Interactive rotation of the 3-D pane on a 512^3 head at 800 x 600 (run under a display):
// frames per second at the adaptive scale and the time until full scale returns after
// the motion, beside the ray-march renderer alone drawing the same frames in the same run.
#include "RayMarchBenchPhantom.h"

#include "desktop/GpuContext.h"
#include "desktop/UserDefaults.h"
#include "render/AdaptiveRenderScale.h"
#include "render/Volume3DRenderer.h"
#include "render/VolumeTexture.h"
#include "view3d/CameraRotation.h"
#include "view3d/Volume3DGpuView.h"
#include "view3d/Volume3DPresetStore.h"
#include "view3d/Volume3DView.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

namespace quor::bench {

namespace {

using namespace quor::view3d;

std::shared_ptr<const render::VolumeTexture> headTexture()
{
    static const auto texture = desktop::GpuContext::shared()
                                    ? render::VolumeTexture::make(rayMarchPhantom(), [] { return false; })
                                    : nullptr;
    return texture;
}

/// The pane on screen with the bone preset, presets kept in a temporary file.
struct Pane {
    QTemporaryDir folder;
    desktop::UserDefaults defaults{folder.filePath(QStringLiteral("q.conf"))};
    Volume3DPresetStore store{defaults};
    Volume3DView view{&store};

    Pane()
    {
        store.setValue(false, render::VolumeTFPresets::rawValue(render::VolumeTFPreset::bone));
        Volume3DInputs in;
        in.volume = headTexture();
        in.window = {400, 2000};
        in.orientation = {Float3x3::identity(), true};
        view.setInputs(in);
        view.resize(kFrameWidth, kFrameHeight);
        view.show();
        view.model().presetAnimation().finishNow();
        frame();
    }

    /// One display frame: the changed pane repaints its GPU view and the window is composed.
    void frame()
    {
        view.gpuView().repaint();
        QCoreApplication::processEvents();
    }
};

bool ready(benchmark::State& state)
{
    if (!headTexture()) {
        state.SkipWithError("no GPU context or volume texture");
        return false;
    }
    return true;
}

} // namespace

static void BM_PaneRotation(benchmark::State& state)
{
    if (!ready(state))
        return;
    Pane pane;
    for (int i = 0; i < 4; ++i) { // the scaler settles on its scale within a few frames
        pane.view.model().rotate(4, 0);
        pane.frame();
    }
    const int drawnBefore = pane.view.gpuView().framesDrawn();
    double renderSeconds = 0.0;
    double frameSeconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        pane.view.model().rotate(4, 0);
        pane.frame();
        frameSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        renderSeconds += pane.view.model().renderer().frameClock().lastMS() / 1000.0;
    }
    const auto drawn = pane.view.gpuView().framesDrawn() - drawnBefore;
    const auto n = static_cast<double>(state.iterations());
    state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(drawn), benchmark::Counter::kIsRate);
    // The pane's own share of a frame: everything but the renderer's draw (gesture, state,
    // comparison, blit, composition), in the same frames.
    state.counters["render_ms"] = renderSeconds / n * 1000.0;
    state.counters["pane_overhead_ms"] = (frameSeconds - renderSeconds) / n * 1000.0;
    state.counters["pane_overhead_pct"] = (frameSeconds - renderSeconds) / renderSeconds * 100.0;
    state.counters["scale"] = pane.view.gpuView().renderScale();
    state.counters["gpu_ms"] = pane.view.model().renderer().frameClock().lastMS();
}
BENCHMARK(BM_PaneRotation)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

static void BM_RendererAloneRotation(benchmark::State& state)
{
    if (!ready(state))
        return;
    // The same state as the pane's (its own parameters) and the same rotation steps, drawn
    // at the scale the pane's scaler picks for a full frame within the 16 ms budget.
    Pane pane;
    render::Volume3DRenderer renderer;
    VolumeRenderBridge::applyState(renderer, pane.view.model().renderParams());
    pane.view.hide();
    renderer.draw(kFrameWidth, kFrameHeight);
    const double scale = render::AdaptiveRenderScale::scaleForBudget(renderer.frameClock().lastMS(), 16.0);
    const QSize size = render::ScaledGpuView::drawableSizeFor(1.0, scale, kFrameWidth, kFrameHeight);
    renderer.draw(size.width(), size.height());
    for (auto _ : state) {
        renderer.params().rotation = CameraRotation::orthonormalised(
            CameraRotation::multiply(CameraRotation::axisAngle(-0.048f, {0, 0, 1}), renderer.params().rotation));
        if (!renderer.draw(size.width(), size.height())) {
            state.SkipWithError("frame not drawn");
            return;
        }
    }
    state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["scale"] = scale;
    state.counters["gpu_ms"] = renderer.frameClock().lastMS();
}
BENCHMARK(BM_RendererAloneRotation)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

static void BM_PaneSettleToFullScale(benchmark::State& state)
{
    if (!ready(state))
        return;
    Pane pane;
    Volume3DGpuView& gpu = pane.view.gpuView();
    for (auto _ : state) {
        for (int i = 0; i < 3; ++i) {
            pane.view.model().rotate(4, 0);
            pane.frame();
        }
        const int drawn = gpu.framesDrawn();
        QElapsedTimer clock;
        clock.start();
        // Until the scale is back at 1 and that full-scale frame has been drawn.
        while ((gpu.renderScale() < 1.0 || gpu.framesDrawn() == drawn) && clock.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
    }
    state.counters["settle_delay_ms"] = render::AdaptiveRenderScale::settleDelayMS;
}
BENCHMARK(BM_PaneSettleToFullScale)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace quor::bench
