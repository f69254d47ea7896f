// SPDX-License-Identifier: LicenseRef-Quor
// The GPU view of the 3-D pane: hands the pane state to the renderer and draws on demand.
#pragma once

#include "render/AdaptiveRenderScale.h"
#include "render/ScaledGpuView.h"
#include "view3d/VolumeRenderBridge.h"

namespace quor::render {
class Volume3DRenderer;
}

namespace quor::view3d {

/// Shows the renderer's frame. Drawing happens only when `apply` finds something changed
/// (one frame per change); while the camera moves the drawable shrinks to the scale that
/// keeps a frame within its budget, and one more full-scale frame follows when the motion
/// settles. A frame is drawn on the GPU thread while the pane keeps showing the last one,
/// so a slow frame never holds up the window; changes made meanwhile are drawn in one
/// frame after it. A picture of the pane (a grab, a render into an image, an export) is
/// the one paint that waits: it shows the frame under way once it is done, or a frame
/// drawn there and then when none shows the current look. An inactive view gives up its
/// frames and empties the renderer. Main thread only.
class Volume3DGpuView : public render::ScaledGpuView {
    Q_OBJECT
public:
    Volume3DGpuView(render::Volume3DRenderer& renderer, QWidget* parent = nullptr);
    ~Volume3DGpuView() override;

    /// One bridge step with the pane's current parameters.
    void apply(const VolumeRenderParams& params);

    render::AdaptiveRenderScale& scaler() { return m_scaler; }
    /// Frames requested and drawn since creation (the settle frame included).
    int framesRequested() const { return m_framesRequested; }
    int framesDrawn() const { return m_framesDrawn; }

protected:
    void renderFrame(QOpenGLFunctions_4_5_Core& gl, unsigned int framebuffer, QSize size) override;
    void drawableSizeChanged() override;
    void paintEvent(QPaintEvent* event) override;
    void releaseGpuResources(QOpenGLFunctions_4_5_Core& gl) override;

private:
    void setScale(double scale);
    void requestFrame();
    void startOwedFrame(QSize size);
    void frameFinished(bool drawn);
    void finishFrameForPicture(QSize size);

    render::Volume3DRenderer& m_renderer;
    render::AdaptiveRenderScale m_scaler;
    bool m_active = true;
    bool m_frameOwed = false; ///< a change waits for a frame
    /// Qt paints the pane outside its paint event only for a picture of it (grab, render).
    bool m_paintingOnScreen = false;
    int m_framesRequested = 0;
    int m_framesDrawn = 0;
    unsigned int m_readFramebuffer = 0;
};

} // namespace quor::view3d
