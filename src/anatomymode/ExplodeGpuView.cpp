// SPDX-License-Identifier: LicenseRef-Quor
#include "anatomymode/ExplodeGpuView.h"

#include "render/AnatomyExplodeRenderer.h"
#include "render/ByteVolumeTexture.h"
#include "ui/FrameTicker.h"

#include <QtCore/QPointer>
#include <QtOpenGL/QOpenGLFunctions_4_5_Core>

namespace quor::anatomymode {

ExplodeGpuView::ExplodeGpuView(render::AnatomyExplodeRenderer& renderer, QWidget* parent)
    : ScaledGpuView(parent), m_renderer(renderer), m_ticker(new ui::FrameTicker(this, this))
{
    m_clock.start();
}

ExplodeGpuView::~ExplodeGpuView()
{
    m_ticker->stop();
    m_renderer.releaseResources();
}

void ExplodeGpuView::applyRendererState(render::AnatomyExplodeRenderer& renderer, const ExplodeGpuState& state)
{
    render::ExplodeRendererInputs& in = renderer.inputs();
    in.volume = state.volume;
    in.transferFunction = state.tfLut;
    in.rotation = state.rotation;
    in.zoom = state.zoom;
    in.panNDC = state.panNDC;
    in.targetExplode = state.explode;
    in.enableShading = state.shading;
    if (state.mask) {
        in.segMask = state.mask->texture;
        in.maskTeeth = state.mask->mask.teeth;
        in.maskUp = {state.mask->mask.up[0], state.mask->mask.up[1], state.mask->mask.up[2]};
    } else {
        in.segMask.reset();
        in.maskTeeth.clear();
        in.maskUp = {0, 0, 1};
    }
    in.framing = state.framing;
    in.smoothing = render::VolumeSmoothing{1.0f, 700.0f, 1300.0f, 2.0f, 900.0f, 1400.0f};
    in.planCanals = state.plan.canals;
    in.planImplants = state.plan.implants;
    in.implantUpper.clear();
    for (const auto& [id, upper] : state.implantUpper)
        in.implantUpper[id.toString()] = upper;
}

void ExplodeGpuView::setScale(double scale)
{
    if (renderScale() == scale)
        return;
    setRenderScale(scale);
    updateDrawableSize();
}

void ExplodeGpuView::setPaused(bool paused)
{
    m_paused = paused;
    if (paused) {
        m_ticker->stop();
        m_refreshDue = false;
        return;
    }
    QPointer<ExplodeGpuView> self(this);
    // A refresh asks for a frame. While one is under way a paint would only show the last
    // frame again; the frame's end repaints the view and starts the next one.
    m_ticker->start([self](float) {
        if (!self)
            return;
        self->m_refreshDue = true;
        if (!self->m_renderer.frameUnderWay())
            self->update();
    });
    if (!m_renderer.frameUnderWay())
        update();
}

void ExplodeGpuView::apply(const ExplodeGpuState& state, bool active)
{
    if (!active) {
        m_scaler.reset();
        setScale(1.0);
        setPaused(true);
        if (m_active)
            m_renderer.releaseResources(); // no GPU memory while the mode is elsewhere
        m_active = false;
        return;
    }
    m_active = true;
    const render::ExplodeRendererInputs& current = m_renderer.inputs();
    const bool sameVolume = current.volume && current.volume == state.volume;
    const bool moved = current.rotation.columns != state.rotation.columns || current.zoom != state.zoom ||
                       current.panNDC.x != state.panNDC.x || current.panNDC.y != state.panNDC.y ||
                       current.targetExplode != state.explode || m_renderer.isAnimating();
    if (sameVolume && moved)
        noteRendererInteraction();
    applyRendererState(m_renderer, state);
    m_frameOwed = true;
    setPaused(false);
}

void ExplodeGpuView::noteRendererInteraction()
{
    QPointer<ExplodeGpuView> self(this);
    m_scaler.noteInteraction(
        [self] {
            if (!self)
                return;
            if (self->m_renderer.isAnimating()) {
                self->noteRendererInteraction(); // the reduced scale stays while the animation runs
                return;
            }
            self->setScale(1.0);
            self->setPaused(false);
        },
        m_renderer.frameClock().lastMS(), frameBudgetMS);
    setScale(m_scaler.scale());
}

double ExplodeGpuView::nowSeconds() const
{
    return static_cast<double>(m_clock.nsecsElapsed()) * 1e-9;
}

void ExplodeGpuView::drawableSizeChanged()
{
    m_frameOwed = true;
}

void ExplodeGpuView::paintEvent(QPaintEvent* event)
{
    m_paintingOnScreen = true;
    ScaledGpuView::paintEvent(event);
    m_paintingOnScreen = false;
}

void ExplodeGpuView::startFrame(QSize size)
{
    // A running view draws once per display refresh (the spring moves), at most; any view
    // draws for a change or a drawable of another size.
    const bool wanted = m_refreshDue || m_frameOwed || m_renderer.frameSize() != size;
    if (!wanted || m_renderer.frameUnderWay())
        return;
    m_renderer.drawableSizeChanged(size.width(), size.height());
    if (m_renderer.startFrame(nowSeconds(), size.width(), size.height(), this,
                              [this](render::AnatomyExplodeRenderer::FrameResult result) {
                                  frameFinished(result.drawn, result.settled);
                              })) {
        m_frameOwed = false;
        m_refreshDue = false;
    }
}

void ExplodeGpuView::frameFinished(bool drawn, bool settled)
{
    if (drawn)
        ++m_framesDrawn;
    // The frame that settled the spring is the last one, unless something changed meanwhile.
    if (settled && !m_frameOwed && !m_paused)
        setPaused(true);
    // Shows the new frame, and starts the next one when one is asked for.
    if (m_active && (drawn || m_frameOwed || m_refreshDue))
        update();
}

void ExplodeGpuView::finishFrameForPicture(QSize size)
{
    bool newFrame = m_renderer.finishFrameUnderWay();
    const bool current = !m_frameOwed && m_renderer.colorTexture() && m_renderer.frameSize() == size;
    if (!current) {
        m_renderer.drawableSizeChanged(size.width(), size.height());
        const auto result = m_renderer.drawFrame(nowSeconds(), size.width(), size.height());
        if (result.drawn) {
            m_frameOwed = false;
            newFrame = true;
            if (result.settled && !m_paused)
                setPaused(true);
        }
    }
    if (newFrame) {
        ++m_framesDrawn;
        update(); // the screen shows it too
    }
}

void ExplodeGpuView::renderFrame(QOpenGLFunctions_4_5_Core& gl, unsigned int framebuffer, QSize size)
{
    const GLfloat background[4] = {0.04f, 0.05f, 0.06f, 1.0f};
    gl.glClearNamedFramebufferfv(framebuffer, GL_COLOR, 0, background);
    if (!m_active)
        return;
    if (m_paintingOnScreen)
        startFrame(size);
    else
        finishFrameForPicture(size);
    // The last finished frame, stretched to the drawable while a frame of another size is drawn.
    const unsigned int texture = m_renderer.colorTexture();
    const QSize shown = m_renderer.frameSize();
    if (!texture || shown.isEmpty())
        return;
    // The renderer's colour texture lives in the share group; framebuffers do not.
    if (!m_readFramebuffer)
        gl.glCreateFramebuffers(1, &m_readFramebuffer);
    gl.glNamedFramebufferTexture(m_readFramebuffer, GL_COLOR_ATTACHMENT0, texture, 0);
    gl.glBlitNamedFramebuffer(m_readFramebuffer, framebuffer, 0, 0, shown.width(), shown.height(), 0, 0, size.width(),
                              size.height(), GL_COLOR_BUFFER_BIT, shown == size ? GL_NEAREST : GL_LINEAR);
    // The renderer draws into this texture again after the next frame; it waits for this copy
    // on the GPU thread, not here.
    m_renderer.frameShown(gl);
}

void ExplodeGpuView::releaseGpuResources(QOpenGLFunctions_4_5_Core& gl)
{
    if (m_readFramebuffer)
        gl.glDeleteFramebuffers(1, &m_readFramebuffer);
    m_readFramebuffer = 0;
}

} // namespace quor::anatomymode
