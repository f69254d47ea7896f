// SPDX-License-Identifier: LicenseRef-Quor
#include "render/MprLivePaneView.h"

#include "desktop/GpuContext.h"

#include <QtGui/QOpenGLContext>
#include <QtOpenGL/QOpenGLFunctions_4_5_Core>

namespace quor::render {

// Connects the pane's widget events to MprPaneRenderer, which decides when to redraw and does the
// drawing. setInputs turns that decision into a scheduled or immediate repaint, and renderFrame
// times the drawing on the GPU. The measured time feeds the adaptive scale, which changes the
// drawable size during interaction.
MprLivePaneView::MprLivePaneView(QWidget* parent) : ScaledGpuView(parent) {}

MprLivePaneView::~MprLivePaneView()
{
    m_scale.reset();
    m_coordinator.reset();
    // GPU objects can only be deleted with the pane's context current, and this must happen here,
    // while the members that own them still exist.
    if (QOpenGLFunctions_4_5_Core* gl = glFunctions(); gl && context()) {
        makeCurrent();
        releaseGpuResources(*gl);
        doneCurrent();
    }
}

void MprLivePaneView::initializeGL()
{
    ScaledGpuView::initializeGL();
    // Vertex arrays are not shared between contexts, so each pane needs its own.
    if (QOpenGLFunctions_4_5_Core* gl = glFunctions())
        gl->glCreateVertexArrays(1, &m_vertexArray);
}

void MprLivePaneView::releaseGpuResources(QOpenGLFunctions_4_5_Core& gl)
{
    m_coordinator.releaseGpu(gl);
    m_timer.release(gl);
    if (m_vertexArray)
        gl.glDeleteVertexArrays(1, &m_vertexArray);
    m_vertexArray = 0;
}

void MprLivePaneView::setInputs(const MprPaneRenderer::Inputs& inputs)
{
    // Read before update(), which changes both flags; otherwise a first image would count as an
    // interaction and be drawn at reduced scale.
    const bool wasFollowing = m_coordinator.isAttached() && !m_coordinator.pendingInitialDraw();
    const bool gpu = desktop::GpuContext::shared() != nullptr;
    switch (m_coordinator.update(inputs, gpu, drawableSize().width())) {
    case MprPaneRenderer::Outcome::detached:
        m_scale.reset();
        update(); // shows black
        break;
    case MprPaneRenderer::Outcome::redrawOnDisplay:
        // A change of a pane that already shows an image is an interaction.
        if (wasFollowing)
            noteInteraction();
        update();
        break;
    case MprPaneRenderer::Outcome::drawNow:
        // Comes only for an inactive pane, which gets its image at once instead of on the next
        // display.
        repaint();
        break;
    case MprPaneRenderer::Outcome::ignored:
    case MprPaneRenderer::Outcome::unchanged:
        break;
    }
}

void MprLivePaneView::noteInteraction()
{
    // The callback reads the scale when it runs, not the one current now, and requests its own
    // redraw.
    m_scale.noteInteraction(
        [this] {
            setRenderScale(m_scale.scale());
            updateDrawableSize();
            update();
        },
        m_clock.lastMS(), frameBudgetMS);
    // Resizes only on a real change of scale. No redraw is requested here because setInputs calls
    // update() right after.
    if (m_scale.scale() != renderScale()) {
        setRenderScale(m_scale.scale());
        updateDrawableSize();
    }
}

void MprLivePaneView::drawableSizeChanged()
{
    m_coordinator.drawableSizeChanged(); // the base class schedules the redraw
}

void MprLivePaneView::renderFrame(QOpenGLFunctions_4_5_Core& gl, unsigned int framebuffer, QSize size)
{
    // Collects earlier measurements before a new one begins; the clock then supplies the last
    // frame time to noteInteraction.
    m_timer.collect(gl, m_clock);
    m_timer.begin(gl);
    m_coordinator.draw(gl, framebuffer, size, m_vertexArray);
    m_timer.end(gl);
}

} // namespace quor::render
