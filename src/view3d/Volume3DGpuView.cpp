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
    update();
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
    if (VolumeRenderBridge::cameraMoved(m_renderer, params)) {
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

void Volume3DGpuView::renderFrame(QOpenGLFunctions_4_5_Core& gl, unsigned int framebuffer, QSize size)
{
    const GLfloat black[4] = {0, 0, 0, 1};
    gl.glClearNamedFramebufferfv(framebuffer, GL_COLOR, 0, black);
    if (!m_active)
        return;
    m_renderer.drawableSizeChanged(size.width(), size.height());
    if (!m_renderer.draw(size.width(), size.height()))
        return;
    ++m_framesDrawn;
    // The renderer's colour texture lives in the share group; framebuffers do not, so this
    // context reads it through its own.
    const unsigned int texture = m_renderer.colorTexture();
    if (!texture)
        return;
    if (!m_readFramebuffer)
        gl.glCreateFramebuffers(1, &m_readFramebuffer);
    gl.glNamedFramebufferTexture(m_readFramebuffer, GL_COLOR_ATTACHMENT0, texture, 0);
    gl.glBlitNamedFramebuffer(m_readFramebuffer, framebuffer, 0, 0, size.width(), size.height(), 0, 0, size.width(),
                              size.height(), GL_COLOR_BUFFER_BIT, GL_NEAREST);
}

void Volume3DGpuView::releaseGpuResources(QOpenGLFunctions_4_5_Core& gl)
{
    if (m_readFramebuffer)
        gl.glDeleteFramebuffers(1, &m_readFramebuffer);
    m_readFramebuffer = 0;
}

} // namespace quor::view3d
