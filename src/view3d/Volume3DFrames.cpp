// SPDX-License-Identifier: LicenseRef-Quor
#include "view3d/Volume3DFrames.h"

#include "render/Volume3DRenderer.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <memory>

namespace quor::view3d {

Volume3DFrames::Volume3DFrames(render::Volume3DRenderer& renderer) : m_renderer(renderer) {}

Volume3DFrames::~Volume3DFrames() = default;

bool Volume3DFrames::presentsCurrentLook() const
{
    return !m_frameOwed && !m_renderer.frameUnderWay();
}

void Volume3DFrames::setScale(double scale)
{
    if (renderScale() == scale)
        return;
    changeRenderScale(scale);
}

void Volume3DFrames::requestFrame()
{
    ++m_framesRequested;
    m_frameOwed = true;
    // While a frame is under way a paint would show the same last frame again, and its
    // copy waits for the GPU (behind a band of the frame on a software rasteriser): the
    // frame's end repaints the pane and starts the owed frame.
    if (!m_renderer.frameUnderWay())
        repaintFrame();
}

void Volume3DFrames::apply(const VolumeRenderParams& params)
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
        // The widget owns this object: it is gone when the widget is.
        QPointer<QWidget> alive(&frameWidget());
        m_scaler.noteInteraction(
            [this, alive] {
                if (!alive)
                    return;
                setScale(1.0);
                requestFrame();
            },
            m_renderer.frameClock().lastMS(), VolumeRenderBridge::frameBudgetMS(params.scene.xrayMode));
        setScale(m_scaler.scale());
    }
    if (VolumeRenderBridge::update(m_renderer, params).requestFrame)
        requestFrame();
}

void Volume3DFrames::startOwedFrame(QSize size)
{
    if (!m_frameOwed || m_renderer.frameUnderWay())
        return; // a frame under way is followed by one with everything changed meanwhile
    m_renderer.drawableSizeChanged(size.width(), size.height());
    // A frame of a motion made small for its budget goes to the GPU in one piece: in bands
    // it took twice as long on a software rasteriser.
    const auto jobs = m_scaler.isMoving() && renderScale() < 1.0 ? render::Volume3DRenderer::FrameJobs::whole
                                                                 : render::Volume3DRenderer::FrameJobs::bands;
    if (m_renderer.startFrame(size.width(), size.height(), &frameWidget(), [this](bool drawn) { frameFinished(drawn); },
                              jobs))
        m_frameOwed = false;
}

void Volume3DFrames::frameFinished(bool drawn)
{
    if (drawn)
        ++m_framesDrawn;
    // Shows the new frame, and starts the next one when something changed meanwhile.
    if (m_active && (drawn || m_frameOwed))
        repaintFrame();
}

void Volume3DFrames::finishFrameForPicture(QSize size)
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
        repaintFrame(); // the screen shows it too
    }
}

} // namespace quor::view3d
