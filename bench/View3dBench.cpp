// SPDX-License-Identifier: LicenseRef-Quor
// Interactive rotation of the 3-D pane on a 512^3 head at 800 x 600 (run under a display):
// frames per second during a drag (a step per display frame) at the adaptive scale and the
// time until full scale returns after the motion, beside the ray-march renderer alone
// drawing the same rotation back to back at the drawable size the pane picked, in the
// same run.
#include "RayMarchBenchPhantom.h"

#include "desktop/GpuContext.h"
#include "desktop/UserDefaults.h"
#include "render/AdaptiveRenderScale.h"
#include "render/Volume3DRenderer.h"
#include "render/VolumeTexture.h"
#include "view3d/CameraRotation.h"
#include "view3d/Volume3DFrames.h"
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
        QCoreApplication::processEvents();
    }

    /// One step of a drag as the mouse gives it, once per display frame (16 ms): the
    /// camera turns and the event loop runs (the pane repaints as it asks) until the
    /// next step is due.
    void dragStep()
    {
        QElapsedTimer step;
        step.start();
        view.model().rotate(4, 0);
        while (step.elapsed() < kDisplayFrameMS)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, kDisplayFrameMS);
    }

    /// Drags until the pane has drawn `frames` more frames (or 60 s went by); false when it did not.
    bool dragFrames(int frames)
    {
        const int until = view.frames().framesDrawn() + frames;
        QElapsedTimer clock;
        clock.start();
        while (view.frames().framesDrawn() < until && clock.elapsed() < 60000)
            dragStep();
        return view.frames().framesDrawn() >= until;
    }

    /// The drawable of the last drawn frame over the pane's full drawable.
    double lastFrameScale()
    {
        return static_cast<double>(view.model().renderer().frameSize().width()) /
               (view.frames().frameWidget().devicePixelRatioF() * view.frames().frameWidget().width());
    }

    static constexpr int kDisplayFrameMS = 16;
};

bool ready(benchmark::State& state)
{
    if (!headTexture()) {
        state.SkipWithError("no GPU context or volume texture");
        return false;
    }
    return true;
}

// The first frames are drawn at full scale before the scaler knows their cost.
constexpr int kWarmUpFrames = 3;

} // namespace

// One iteration is one frame of the pane during a drag: from one drawn frame to the next.
static void BM_PaneRotation(benchmark::State& state)
{
    if (!ready(state))
        return;
    Pane pane;
    if (!pane.dragFrames(kWarmUpFrames)) {
        state.SkipWithError("the pane drew no frames");
        return;
    }
    double renderMS = 0.0;
    double scales = 0.0;
    int fullScaleFrames = 0;
    QElapsedTimer period;
    period.start();
    for (auto _ : state) {
        if (!pane.dragFrames(1)) {
            state.SkipWithError("the pane drew no frame within 60 s");
            return;
        }
        renderMS += pane.view.model().renderer().frameClock().lastMS();
        const double scale = pane.lastFrameScale();
        scales += scale;
        fullScaleFrames += scale >= 1.0 ? 1 : 0;
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["frames_per_s"] = benchmark::Counter(n, benchmark::Counter::kIsRate);
    // The renderer's own time of the frames drawn, and the rest of each frame's period
    // (waiting for input, handing the frame over, the drawing in bands, composition).
    const double frameMS = static_cast<double>(period.nsecsElapsed()) / 1e6 / n;
    state.counters["render_ms"] = renderMS / n;
    state.counters["pane_overhead_ms"] = frameMS - renderMS / n;
    state.counters["pane_overhead_pct"] = (frameMS * n / renderMS - 1.0) * 100.0;
    state.counters["scale"] = scales / n;
    state.counters["full_scale_frames"] = fullScaleFrames;
}
BENCHMARK(BM_PaneRotation)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(6);

// The renderer alone drawing the same rotation steps back to back, at the drawable size
// the pane's scaler picks for this volume during a drag.
static void BM_RendererAloneRotation(benchmark::State& state)
{
    if (!ready(state))
        return;
    QSize size;
    VolumeRenderParams params;
    {
        Pane pane;
        if (!pane.dragFrames(kWarmUpFrames)) {
            state.SkipWithError("the pane drew no frames");
            return;
        }
        size = pane.view.model().renderer().frameSize();
        params = pane.view.model().renderParams();
    }
    render::Volume3DRenderer renderer;
    VolumeRenderBridge::applyState(renderer, params);
    renderer.drawableSizeChanged(size.width(), size.height());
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
    state.counters["scale"] = static_cast<double>(size.width()) / kFrameWidth;
    state.counters["gpu_ms"] = renderer.frameClock().lastMS();
}
BENCHMARK(BM_RendererAloneRotation)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

static void BM_PaneSettleToFullScale(benchmark::State& state)
{
    if (!ready(state))
        return;
    Pane pane;
    Volume3DFrames& gpu = pane.view.frames();
    for (auto _ : state) {
        for (int i = 0; i < 3; ++i)
            pane.dragStep();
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
