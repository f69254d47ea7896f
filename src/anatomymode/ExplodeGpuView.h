// SPDX-License-Identifier: LicenseRef-Quor
// The GPU view of the explode view: copies the view's state into the renderer, draws at
// the display's rate while something moves and pauses once the picture has settled.
#pragma once

#include "anatomymode/AnatomyPlan.h"
#include "anatomymode/ExplodeViewModel.h"
#include "render/AdaptiveRenderScale.h"
#include "render/ScaledGpuView.h"
#include "render/VolumeCamera.h"

#include <QtCore/QElapsedTimer>

#include <memory>
#include <optional>

namespace quor::render {
class AnatomyExplodeRenderer;
class TransferFunctionTexture;
class VolumeTexture;
}
namespace quor::ui {
class FrameTicker;
}

namespace quor::anatomymode {

/// What the explode view hands its GPU view on every update.
struct ExplodeGpuState {
    std::shared_ptr<const render::VolumeTexture> volume;
    std::shared_ptr<const render::TransferFunctionTexture> tfLut;
    std::shared_ptr<const ExplodeMask> mask;
    Float3x3 rotation;
    float zoom = 1.0f;
    Float2 panNDC;
    float explode = 0.0f;
    bool shading = true;
    std::optional<render::VolumeFraming> framing;
    AnatomyPlan plan;
    std::map<core::Uuid, bool> implantUpper;
};

/// Runs (a frame per display refresh through a `ui::FrameTicker`) only while active and
/// not paused; every `apply` unpauses it, and the renderer's settled frame pauses it. A frame
/// is drawn on the GPU thread while the view keeps showing the last one, so a slow frame
/// never holds up the window: the next frame starts when it is done, with everything that
/// changed meanwhile. A picture of the view (a grab, the layer cross-fade's still) is the
/// one paint that waits: for the frame under way, or for a frame drawn there and then when
/// none shows the current look. While
/// the camera or the explode animation moves, the drawable follows `AdaptiveRenderScale`
/// with a 16 ms budget; full resolution returns after the settle delay unless the animation
/// still runs. Inactive, it pauses, resets the scale and lets the renderer release its GPU
/// memory. Main thread only.
class ExplodeGpuView : public render::ScaledGpuView {
    Q_OBJECT
public:
    static constexpr double frameBudgetMS = 16.0;

    ExplodeGpuView(render::AnatomyExplodeRenderer& renderer, QWidget* parent = nullptr);
    ~ExplodeGpuView() override;

    /// One update of the explode view.
    void apply(const ExplodeGpuState& state, bool active);

    bool isPaused() const { return m_paused; }
    bool isActive() const { return m_active; }
    render::AdaptiveRenderScale& scaler() { return m_scaler; }
    int framesDrawn() const { return m_framesDrawn; }
    /// The renderer's inputs as `apply` writes them (public for the tests).
    static void applyRendererState(render::AnatomyExplodeRenderer& renderer, const ExplodeGpuState& state);

protected:
    void renderFrame(QOpenGLFunctions_4_5_Core& gl, unsigned int framebuffer, QSize size) override;
    void drawableSizeChanged() override;
    void paintEvent(QPaintEvent* event) override;
    void releaseGpuResources(QOpenGLFunctions_4_5_Core& gl) override;

private:
    void startFrame(QSize size);
    void frameFinished(bool drawn, bool settled);
    void finishFrameForPicture(QSize size);
    double nowSeconds() const;
    void setPaused(bool paused);
    void noteRendererInteraction();
    void setScale(double scale);

    render::AnatomyExplodeRenderer& m_renderer;
    render::AdaptiveRenderScale m_scaler;
    ui::FrameTicker* m_ticker;
    QElapsedTimer m_clock;
    bool m_paused = true;
    bool m_active = false;
    bool m_frameOwed = false;  ///< a change waits for a frame
    bool m_refreshDue = false; ///< a display refresh of the running view asked for a frame
    /// Qt paints the view outside its paint event only for a picture of it (grab, render).
    bool m_paintingOnScreen = false;
    int m_framesDrawn = 0;
    unsigned int m_readFramebuffer = 0;
};

} // namespace quor::anatomymode
