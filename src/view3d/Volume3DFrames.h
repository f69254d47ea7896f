// SPDX-License-Identifier: LicenseRef-Quor
// What the widgets that show the 3-D pane's frames share: when a frame is owed, started and shown.
#pragma once

#include "render/AdaptiveRenderScale.h"
#include "view3d/VolumeRenderBridge.h"

#include <QtCore/QSize>

class QWidget;

namespace quor::render {
class Volume3DRenderer;
}

namespace quor::view3d {

/// Shows the renderer's frames in a widget. Drawing happens only when `apply` finds something
/// changed (one frame per change); while the camera moves the drawable shrinks to the scale that
/// keeps a frame within its budget, and one more full-scale frame follows when the motion
/// settles. A frame is drawn on the GPU thread while the pane keeps showing the last one, so a
/// slow frame never holds up the window; changes made meanwhile are drawn in one frame after it.
/// A picture of the pane (a grab, a render into an image, an export) is the one paint that
/// waits: it shows the frame under way once it is done, or a frame drawn there and then when
/// none shows the current look. An inactive view gives up its frames and empties the renderer.
///
/// The widget is `Volume3DGpuView` (a GL pane) or, on a software GL, `Volume3DImageView` (a
/// plain widget painting the frame read back); each calls `startOwedFrame` from a paint on
/// screen and `finishFrameForPicture` from any other paint. Main thread only.
class Volume3DFrames {
public:
    explicit Volume3DFrames(render::Volume3DRenderer& renderer);
    virtual ~Volume3DFrames();
    Volume3DFrames(const Volume3DFrames&) = delete;
    Volume3DFrames& operator=(const Volume3DFrames&) = delete;

    /// One bridge step with the pane's current parameters.
    void apply(const VolumeRenderParams& params);

    render::AdaptiveRenderScale& scaler() { return m_scaler; }
    /// Frames requested and drawn since creation (the settle frame included).
    int framesRequested() const { return m_framesRequested; }
    int framesDrawn() const { return m_framesDrawn; }
    /// Whether the frame shown is of the pane's current look: no frame is under way and none
    /// is owed. A frame started before a change (the camera's turn on appearing, new inputs)
    /// shows the look before it.
    bool presentsCurrentLook() const;

    /// The widget that shows the frames.
    virtual QWidget& frameWidget() = 0;
    /// The drawable over the widget's device pixels (below 1 while the camera moves).
    virtual double renderScale() const = 0;

protected:
    /// Sets the render scale and recomputes the drawable size from it.
    virtual void changeRenderScale(double scale) = 0;
    /// Schedules a paint of the widget.
    virtual void repaintFrame() = 0;

    render::Volume3DRenderer& renderer() { return m_renderer; }
    const render::Volume3DRenderer& renderer() const { return m_renderer; }
    bool isActive() const { return m_active; }
    /// The drawable changed size: a frame of the new size is owed.
    void noteDrawableSizeChanged() { m_frameOwed = true; }
    /// From a paint on screen: starts the owed frame, if any, without waiting for it.
    void startOwedFrame(QSize size);
    /// From a picture of the widget: waits for the frame under way, or draws one of `size`
    /// there and then when none shows the current look.
    void finishFrameForPicture(QSize size);

private:
    void setScale(double scale);
    void requestFrame();
    void frameFinished(bool drawn);

    render::Volume3DRenderer& m_renderer;
    render::AdaptiveRenderScale m_scaler;
    bool m_active = true;
    bool m_frameOwed = false; ///< a change waits for a frame
    int m_framesRequested = 0;
    int m_framesDrawn = 0;
};

} // namespace quor::view3d
