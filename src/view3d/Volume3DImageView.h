// SPDX-License-Identifier: LicenseRef-Quor
// The 3-D pane's frames on a software GL: a plain widget painting each frame read back.
#pragma once

#include "view3d/Volume3DFrames.h"

#include <QtWidgets/QWidget>

namespace quor::view3d {

/// Shows the renderer's frame, as `Volume3DFrames` says, without GL in the window: the
/// renderer reads each frame back on the GPU thread (its last job) and the widget paints
/// that image, stretched with smooth filtering while a frame of another size is drawn and
/// copied pixel for pixel once it has the widget's size, as the GL pane's blit does. On a
/// software GL the window then keeps its plain raster backing store: no GL context on the
/// main thread, no window texture, no pane framebuffer. A paint into anything but the
/// window's backing store is a picture of the pane and waits for its frame. Main thread only.
class Volume3DImageView : public QWidget, public Volume3DFrames {
    Q_OBJECT
public:
    Volume3DImageView(render::Volume3DRenderer& renderer, QWidget* parent = nullptr);
    ~Volume3DImageView() override;

    QWidget& frameWidget() override { return *this; }
    double renderScale() const override { return m_renderScale; }
    /// The drawable's size in pixels: the device-pixel size times the render scale.
    QSize drawableSize() const { return m_drawableSize; }
    /// The frame the widget shows now (top row first), without waiting for one under way.
    const QImage& presentedFrame() const;

protected:
    void changeRenderScale(double scale) override;
    void repaintFrame() override { update(); }
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private:
    void updateDrawableSize();
    bool paintsOnScreen() const;

    double m_renderScale = 1.0;
    QSize m_drawableSize{1, 1};
};

} // namespace quor::view3d
