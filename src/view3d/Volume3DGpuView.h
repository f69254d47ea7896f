// SPDX-License-Identifier: LicenseRef-Quor
// The GPU view of the 3-D pane: hands the pane state to the renderer and draws on demand.
#pragma once

#include "render/ScaledGpuView.h"
#include "view3d/Volume3DFrames.h"

namespace quor::view3d {

/// Shows the renderer's frame in a GL pane, as `Volume3DFrames` says: its frame texture is
/// copied into the pane's framebuffer, stretched while a frame of another size is drawn.
/// Qt paints the pane outside its paint event only for a picture of it (grab, render).
/// Main thread only.
class Volume3DGpuView : public render::ScaledGpuView, public Volume3DFrames {
    Q_OBJECT
public:
    Volume3DGpuView(render::Volume3DRenderer& renderer, QWidget* parent = nullptr);
    ~Volume3DGpuView() override;

    QWidget& frameWidget() override { return *this; }
    double renderScale() const override { return ScaledGpuView::renderScale(); }

protected:
    void changeRenderScale(double scale) override;
    void repaintFrame() override { update(); }
    void renderFrame(QOpenGLFunctions_4_5_Core& gl, unsigned int framebuffer, QSize size) override;
    void drawableSizeChanged() override { noteDrawableSizeChanged(); }
    void paintEvent(QPaintEvent* event) override;
    void releaseGpuResources(QOpenGLFunctions_4_5_Core& gl) override;

private:
    bool m_paintingOnScreen = false;
    unsigned int m_readFramebuffer = 0;
};

} // namespace quor::view3d
