// SPDX-License-Identifier: LicenseRef-Quor
#include "view3d/Volume3DGpuView.h"

#include "render/Volume3DRenderer.h"

#include <QtOpenGL/QOpenGLFunctions_4_5_Core>

namespace quor::view3d {

Volume3DGpuView::Volume3DGpuView(render::Volume3DRenderer& renderer, QWidget* parent)
    : ScaledGpuView(parent), Volume3DFrames(renderer)
{
}

Volume3DGpuView::~Volume3DGpuView() = default;

void Volume3DGpuView::changeRenderScale(double scale)
{
    setRenderScale(scale);
    updateDrawableSize();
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
    if (!isActive())
        return;
    // On screen the last finished frame stands in for a slow one; a picture of the pane
    // must show what the pane is about to show, never black before the first frame.
    if (m_paintingOnScreen)
        startOwedFrame(size);
    else
        finishFrameForPicture(size);
    // The last finished frame, stretched to the drawable while a frame of another size is drawn.
    const unsigned int texture = renderer().colorTexture();
    const QSize shown = renderer().frameSize();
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
