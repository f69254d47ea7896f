// SPDX-License-Identifier: LicenseRef-Quor
#include "view3d/Volume3DGpuView.h"

#include "render/Volume3DRenderer.h"

#include <QtCore/QPointer>
#include <QtOpenGL/QOpenGLFunctions_4_5_Core>

namespace quor::view3d {

Volume3DGpuView::Volume3DGpuView(render::Volume3DRenderer& renderer, QWidget* parent)
    : ScaledGpuView(parent), m_renderer(renderer)
{
}

Volume3DGpuView::~Volume3DGpuView() = default;

void Volume3DGpuView::setScale(double scale)
{
    if (renderScale() == scale)
        return;
    setRenderScale(scale);
    updateDrawableSize();
}

void Volume3DGpuView::requestFrame()
{
    ++m_framesRequested;
    m_frameOwed = true;
    // While a frame is under way a paint would show the same last frame again, and its
    // copy waits for the GPU (behind a band of the frame on a software rasteriser): the
    // frame's end repaints the pane and starts the owed frame.
    if (!m_renderer.frameUnderWay())
        update();
}

void Volume3DGpuView::drawableSizeChanged()
{
    m_frameOwed = true;
}

void Volume3DGpuView::apply(const VolumeRenderParams& params)
{
    if (!params.active) {
        m_scaler.reset();
        setScale(1.0);
        if (m_active)
            m_renderer.reset();
        m_active = false;
        return;
    }
    if (!m_active) {
        m_active = true;
        m_renderer.setPendingInitialDraw(true); // re-attached: one frame is owed
    }
    // A camera animation starts with a change before the camera moves (leaving an isolated
    // tooth shows all teeth at once): that first frame, drawn at full scale, held the
    // animation up for seconds on a software rasteriser.
    const bool animating =
        params.animating && m_renderer.params().volume == params.scene.volume && !m_renderer.pendingInitialDraw();
    if (VolumeRenderBridge::cameraMoved(m_renderer, params) || animating) {
        QPointer<Volume3DGpuView> self(this);
        m_scaler.noteInteraction(
            [self] {
                if (!self)
                    return;
                self->setScale(1.0);
                self->requestFrame();
            },
            m_renderer.frameClock().lastMS(), VolumeRenderBridge::frameBudgetMS(params.scene.xrayMode));
        setScale(m_scaler.scale());
    }
    if (VolumeRenderBridge::update(m_renderer, params).requestFrame)
        requestFrame();
}

void Volume3DGpuView::startOwedFrame(QSize size)
{
    if (!m_frameOwed || m_renderer.frameUnderWay())
        return; // a frame under way is followed by one with everything changed meanwhile
    m_renderer.drawableSizeChanged(size.width(), size.height());
    // A frame of a motion made small for its budget goes to the GPU in one piece: in bands
    // it took twice as long on a software rasteriser.
    const auto jobs = m_scaler.isMoving() && renderScale() < 1.0 ? render::Volume3DRenderer::FrameJobs::whole
                                                                 : render::Volume3DRenderer::FrameJobs::bands;
    if (m_renderer.startFrame(size.width(), size.height(), this, [this](bool drawn) { frameFinished(drawn); }, jobs))
        m_frameOwed = false;
}

void Volume3DGpuView::frameFinished(bool drawn)
{
    if (drawn)
        ++m_framesDrawn;
    // Shows the new frame, and starts the next one when something changed meanwhile.
    if (m_active && (drawn || m_frameOwed))
        update();
}

void Volume3DGpuView::finishFrameForPicture(QSize size)
{
    bool newFrame = m_renderer.finishFrameUnderWay();
    const bool current = !m_frameOwed && m_renderer.colorTexture() && m_renderer.frameSize() == size;
    if (!current) {
        m_renderer.drawableSizeChanged(size.width(), size.height());
        if (m_renderer.draw(size.width(), size.height())) {
            m_frameOwed = false;
            newFrame = true;
        }
    }
    if (newFrame) {
        ++m_framesDrawn;
        update(); // the screen shows it too
    }
}

void Volume3DGpuView::paintEvent(QPaintEvent* event)
{
    m_paintingOnScreen = true;
    ScaledGpuView::paintEvent(event);
    m_paintingOnScreen = false;
}

void Volume3DGpuView::renderFrame(QOpenGLFunctions_4_5_Core& gl, unsigned int framebuffer, QSize size)
{
    const GLfloat black[4] = {0, 0, 0, 1};
    gl.glClearNamedFramebufferfv(framebuffer, GL_COLOR, 0, black);
    if (!m_active)
        return;
    // On screen the last finished frame stands in for a slow one; a picture of the pane
    // must show what the pane is about to show, never black before the first frame.
    if (m_paintingOnScreen)
        startOwedFrame(size);
    else
        finishFrameForPicture(size);
    // The last finished frame, stretched to the drawable while a frame of another size is drawn.
    const unsigned int texture = m_renderer.colorTexture();
    const QSize shown = m_renderer.frameSize();
    if (!texture || shown.isEmpty())
        return;
    // The renderer's colour texture lives in the share group; framebuffers do not, so this
    // context reads it through its own.
    if (!m_readFramebuffer)
        gl.glCreateFramebuffers(1, &m_readFramebuffer);
    gl.glNamedFramebufferTexture(m_readFramebuffer, GL_COLOR_ATTACHMENT0, texture, 0);
    gl.glBlitNamedFramebuffer(m_readFramebuffer, framebuffer, 0, 0, shown.width(), shown.height(), 0, 0, size.width(),
                              size.height(), GL_COLOR_BUFFER_BIT, shown == size ? GL_NEAREST : GL_LINEAR);
    // Once a newer frame is shown the renderer draws into this texture again, from its own
    // context: the copy must be done by then.
    gl.glFinish();
}

void Volume3DGpuView::releaseGpuResources(QOpenGLFunctions_4_5_Core& gl)
{
    if (m_readFramebuffer)
        gl.glDeleteFramebuffers(1, &m_readFramebuffer);
    m_readFramebuffer = 0;
}

} // namespace quor::view3d
