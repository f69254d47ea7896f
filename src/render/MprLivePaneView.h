// SPDX-License-Identifier: LicenseRef-Quor
// A GPU pane that draws one MPR slice or slab at display rate.
#pragma once

#include "render/AdaptiveRenderScale.h"
#include "render/GpuFrameClock.h"
#include "render/GpuFrameTimer.h"
#include "render/MprPaneRenderer.h"
#include "render/ScaledGpuView.h"

namespace quor::render {

/// Draws an MPR image of a `VolumeTexture` straight into the pane on every
/// display, with the same shader and parameter block as `MprRenderer` and the
/// filter as a second pass, without reading anything back. While an active pane's
/// parameters change (the user moves it) it lowers its drawable size to keep each
/// frame within 16 ms of GPU time, and returns to full size 220 ms after the last
/// change. Without a GPU context the pane stays black. Main thread only.
class MprLivePaneView final : public ScaledGpuView {
    Q_OBJECT
public:
    /// GPU time one frame may take while the user moves the pane.
    static constexpr double frameBudgetMS = 16.0;

    explicit MprLivePaneView(QWidget* parent = nullptr);
    ~MprLivePaneView() override;

    /// Hands over new inputs; redraws as `MprPaneRenderer::update` decides.
    void setInputs(const MprPaneRenderer::Inputs& inputs);

    const MprPaneRenderer& coordinator() const { return m_coordinator; }
    const AdaptiveRenderScale& adaptiveScale() const { return m_scale; }
    const GpuFrameClock& frameClock() const { return m_clock; }

protected:
    void initializeGL() override;
    void renderFrame(QOpenGLFunctions_4_5_Core& gl, unsigned int framebuffer, QSize size) override;
    void drawableSizeChanged() override;
    void releaseGpuResources(QOpenGLFunctions_4_5_Core& gl) override;

private:
    void noteInteraction();

    MprPaneRenderer m_coordinator;
    AdaptiveRenderScale m_scale;
    GpuFrameClock m_clock;
    GpuFrameTimer m_timer;
    unsigned int m_vertexArray = 0;
};

} // namespace quor::render
