// SPDX-License-Identifier: LicenseRef-Quor
#include "render/ScaledGpuView.h"

#include "core/FreeHeap.h"

#include <QtCore/QThreadPool>
#include <QtGui/QOpenGLFunctions>
#include <QtGui/QResizeEvent>
#include <QtOpenGL/QOpenGLFunctions_4_5_Core>
#include <QtOpenGL/QOpenGLVersionFunctionsFactory>

#include <algorithm>
#include <cmath>

namespace quor::render {

namespace {

constexpr double kMaximumViewSide = 16384.0;

// How long the resizes of a pane must have been quiet before the heap is trimmed.
constexpr int kHeapReturnDelayMS = 1000;

int sideFor(double value)
{
    if (!std::isfinite(value))
        return 1;
    const double rounded = std::round(value); // halves away from zero
    return static_cast<int>(std::clamp(rounded, 1.0, kMaximumViewSide));
}

QSurfaceFormat paneFormat()
{
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setVersion(4, 5);
    format.setProfile(QSurfaceFormat::CoreProfile);
    return format;
}

// Takes the depth and stencil buffers off `framebuffer` (Qt gives every pane's framebuffer
// a combined one; no pane draws with depth or stencil) and shrinks their storage to one
// pixel: the software GL zero-fills a buffer when it is made, so a pane-sized one costs
// its bytes. Qt keeps the renderbuffer names and deletes them with its framebuffer.
void releaseDepthStencil(QOpenGLFunctions_4_5_Core& gl, GLuint framebuffer)
{
    GLuint shrunk = 0;
    for (const GLenum attachment : {GLenum(GL_DEPTH_ATTACHMENT), GLenum(GL_STENCIL_ATTACHMENT)}) {
        GLint type = GL_NONE;
        gl.glGetNamedFramebufferAttachmentParameteriv(framebuffer, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE,
                                                      &type);
        if (type != GL_RENDERBUFFER)
            continue;
        GLint name = 0;
        gl.glGetNamedFramebufferAttachmentParameteriv(framebuffer, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME,
                                                      &name);
        gl.glNamedFramebufferRenderbuffer(framebuffer, attachment, GL_RENDERBUFFER, 0);
        const auto renderbuffer = static_cast<GLuint>(name);
        if (!renderbuffer || renderbuffer == shrunk)
            continue;
        GLint internalFormat = GL_DEPTH24_STENCIL8;
        gl.glGetNamedRenderbufferParameteriv(renderbuffer, GL_RENDERBUFFER_INTERNAL_FORMAT, &internalFormat);
        gl.glNamedRenderbufferStorage(renderbuffer, static_cast<GLenum>(internalFormat), 1, 1);
        shrunk = renderbuffer;
    }
}

} // namespace

ScaledGpuView::ScaledGpuView(QWidget* parent) : QOpenGLWidget(parent)
{
    setFormat(paneFormat());
    // Repaints come only from owners (state changes, the settle of the scale).
    setUpdateBehavior(QOpenGLWidget::NoPartialUpdate);
    // A resize remakes the pane's framebuffer, and the software GL frees the old storage
    // into the heap, where it stays resident: laying out a workspace left some ten MB so.
    // Once the layout has settled those pages go back, off the main thread.
    m_heapReturn = new QTimer(this);
    m_heapReturn->setSingleShot(true);
    m_heapReturn->setInterval(kHeapReturnDelayMS);
    connect(m_heapReturn, &QTimer::timeout, this, [] { QThreadPool::globalInstance()->start([] { core::returnFreeHeap(); }); });
}

ScaledGpuView::~ScaledGpuView()
{
    // The base class destroys the context after this object is gone: the handler
    // below must not run then.
    disconnect(m_contextGoingAway);
    if (m_gl && context()) {
        makeCurrent();
        releaseScaledTarget();
        doneCurrent();
    }
}

QSize ScaledGpuView::drawableSizeFor(double backingFactor, double renderScale, double boundsWidth,
                                     double boundsHeight)
{
    return {sideFor(backingFactor * renderScale * boundsWidth), sideFor(backingFactor * renderScale * boundsHeight)};
}

void ScaledGpuView::updateDrawableSize()
{
    const QSize size = drawableSizeFor(devicePixelRatioF(), m_renderScale, width(), height());
    if (size == m_drawableSize)
        return;
    m_drawableSize = size;
    drawableSizeChanged();
    update();
}

void ScaledGpuView::initializeGL()
{
    m_gl = QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_4_5_Core>(context());
    if (m_gl && !m_gl->initializeOpenGLFunctions())
        m_gl = nullptr;
    m_strippedFramebuffer = 0;
    disconnect(m_contextGoingAway);
    m_contextGoingAway = connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] {
        makeCurrent();
        if (m_gl)
            releaseGpuResources(*m_gl);
        releaseScaledTarget();
        doneCurrent();
        m_gl = nullptr;
    });
}

void ScaledGpuView::releaseScaledTarget()
{
    if (!m_gl)
        return;
    if (m_scaledFramebuffer)
        m_gl->glDeleteFramebuffers(1, &m_scaledFramebuffer);
    if (m_scaledTexture)
        m_gl->glDeleteTextures(1, &m_scaledTexture);
    m_scaledFramebuffer = 0;
    m_scaledTexture = 0;
    m_scaledTargetSize = {};
}

void ScaledGpuView::paintGL()
{
    const QSize full = drawableSizeFor(devicePixelRatioF(), 1.0, width(), height());
    const GLuint screen = defaultFramebufferObject();
    if (!m_gl) {
        // No 4.5 core profile on this pane: show black rather than stale pixels.
        QOpenGLFunctions* basic = context()->functions();
        basic->glClearColor(0.0F, 0.0F, 0.0F, 1.0F);
        basic->glClear(GL_COLOR_BUFFER_BIT);
        return;
    }
    QOpenGLFunctions_4_5_Core& gl = *m_gl;
    // Qt makes a new framebuffer when the pane's size changes.
    if (screen != 0 && (screen != m_strippedFramebuffer || full != m_strippedSize)) {
        releaseDepthStencil(gl, screen);
        m_strippedFramebuffer = screen;
        m_strippedSize = full;
    }
    if (m_drawableSize == full) {
        gl.glBindFramebuffer(GL_FRAMEBUFFER, screen);
        gl.glViewport(0, 0, full.width(), full.height());
        renderFrame(gl, screen, full);
        return;
    }
    if (m_scaledTargetSize != m_drawableSize) {
        releaseScaledTarget();
        gl.glCreateTextures(GL_TEXTURE_2D, 1, &m_scaledTexture);
        gl.glTextureStorage2D(m_scaledTexture, 1, GL_RGBA8, m_drawableSize.width(), m_drawableSize.height());
        gl.glCreateFramebuffers(1, &m_scaledFramebuffer);
        gl.glNamedFramebufferTexture(m_scaledFramebuffer, GL_COLOR_ATTACHMENT0, m_scaledTexture, 0);
        if (gl.glCheckNamedFramebufferStatus(m_scaledFramebuffer, GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            releaseScaledTarget();
            // Without the small target the frame is drawn at full size.
            gl.glBindFramebuffer(GL_FRAMEBUFFER, screen);
            gl.glViewport(0, 0, full.width(), full.height());
            renderFrame(gl, screen, full);
            return;
        }
        m_scaledTargetSize = m_drawableSize;
    }
    gl.glBindFramebuffer(GL_FRAMEBUFFER, m_scaledFramebuffer);
    gl.glViewport(0, 0, m_drawableSize.width(), m_drawableSize.height());
    renderFrame(gl, m_scaledFramebuffer, m_drawableSize);
    gl.glBlitNamedFramebuffer(m_scaledFramebuffer, screen, 0, 0, m_drawableSize.width(), m_drawableSize.height(), 0,
                              0, full.width(), full.height(), GL_COLOR_BUFFER_BIT, GL_LINEAR);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, screen);
}

void ScaledGpuView::resizeEvent(QResizeEvent* event)
{
    QOpenGLWidget::resizeEvent(event);
    updateDrawableSize();
    m_heapReturn->start();
}

void ScaledGpuView::showEvent(QShowEvent* event)
{
    QOpenGLWidget::showEvent(event);
    updateDrawableSize();
}

bool ScaledGpuView::event(QEvent* event)
{
    const bool handled = QOpenGLWidget::event(event);
    if (event->type() == QEvent::ScreenChangeInternal || event->type() == QEvent::WindowChangeInternal)
        updateDrawableSize();
    return handled;
}

} // namespace quor::render
