// SPDX-License-Identifier: LicenseRef-Quor
#include "view3d/Volume3DEventCatcher.h"

#include "render/Volume3DRenderer.h"
#include "ui/PinchCatcher.h"
#include "ui/QuorImageViewportEvents.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QNativeGestureEvent>
#include <QtGui/QWheelEvent>

#include <cmath>

namespace quor::view3d {

// The event handlers add input to sums and the timer's `flush` delivers them, so many events
// within a frame become one call. The timer is started by the first input, not here.
Volume3DEventCatcher::Volume3DEventCatcher(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    m_frameTimer.setInterval(frameMS);
    // Qt's default coarse timer may drift by 5 %, which would make the frames uneven.
    m_frameTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_frameTimer, &QTimer::timeout, this, &Volume3DEventCatcher::flush);
}

// The renderer is kept as a plain pointer that `press` uses, so it must stay alive until `detach`
// or another `attach`.
void Volume3DEventCatcher::attach(render::Volume3DRenderer* renderer, Callbacks callbacks, double bottomInset)
{
    // Has to be worked out before the new callbacks replace the old ones. Mouse tracking, which
    // makes Qt send moves with no button down, is needed only for hovering.
    const bool hoverChanged = static_cast<bool>(callbacks.onHover) != static_cast<bool>(m_callbacks.onHover);
    m_renderer = renderer;
    m_callbacks = std::move(callbacks);
    m_bottomInset = bottomInset;
    if (hoverChanged)
        setMouseTracking(static_cast<bool>(m_callbacks.onHover));
}

void Volume3DEventCatcher::detach()
{
    m_frameTimer.stop();
    m_renderer = nullptr;
    m_callbacks = {};
    setMouseTracking(false);
}

// Maps the widget to -1...1 with y upwards, over a height extended by the inset below the widget.
// For 800 x 500 with an inset of 100, the point (400, 300) gives (0, 0). The lower bounds keep an
// empty widget from dividing by zero.
Float2 Volume3DEventCatcher::viewNDC(double x, double y, double width, double height, double bottomInset)
{
    const auto fx = static_cast<float>(x / std::max(width, 1e-9));
    const auto fy = static_cast<float>(y / std::max(height + bottomInset, 1e-9));
    return {2.0f * fx - 1.0f, 1.0f - 2.0f * fy};
}

Float2 Volume3DEventCatcher::ndc(QPointF p) const
{
    return viewNDC(p.x(), p.y(), width(), height(), m_bottomInset);
}

void Volume3DEventCatcher::ensureFrameTimer()
{
    m_idleFrames = 0;
    // Starting a running QTimer begins its interval anew, so a dense stream of events could keep
    // postponing the frame.
    if (!m_frameTimer.isActive())
        m_frameTimer.start();
}

void Volume3DEventCatcher::noteHover(QPointF position)
{
    if (!m_callbacks.onHover)
        return;
    // Positions replace each other instead of adding up: only the latest one in a frame is
    // reported.
    m_accHover = ndc(position);
    m_hasHover = true;
    ensureFrameTimer();
}

// Moves of (2, 0), (3, 1) and (1, 0) since the last frame arrive as one call with (6, 1). Flags,
// not the sums, mark pending input, so movements that cancel out are still delivered.
void Volume3DEventCatcher::flush()
{
    bool delivered = false;
    if (m_hasRot) {
        m_hasRot = false;
        delivered = true;
        // The sums are emptied before the callback runs, so input added during the call is kept
        // for the next frame.
        const double x = std::exchange(m_accRotX, 0.0), y = std::exchange(m_accRotY, 0.0);
        if (m_callbacks.onRotate)
            m_callbacks.onRotate(x, y);
    }
    if (m_hasPan) {
        m_hasPan = false;
        delivered = true;
        const double x = std::exchange(m_accPanX, 0.0), y = std::exchange(m_accPanY, 0.0);
        if (m_callbacks.onPan)
            m_callbacks.onPan(x, y);
    }
    if (m_hasWin) {
        m_hasWin = false;
        delivered = true;
        const double x = std::exchange(m_accWinX, 0.0), y = std::exchange(m_accWinY, 0.0);
        if (m_callbacks.onWindowDrag)
            m_callbacks.onWindowDrag(x, y);
    }
    if (m_hasMag) {
        m_hasMag = false;
        delivered = true;
        const double m = std::exchange(m_accMag, 0.0);
        if (m_callbacks.onMagnify)
            m_callbacks.onMagnify(m, m_magAnchor);
    }
    if (m_hasHover) {
        m_hasHover = false;
        delivered = true;
        if (m_callbacks.onHover)
            m_callbacks.onHover(m_accHover);
    }
    if (delivered) {
        // Any delivery restarts the count; the timer stops only after `idleFramesToStop` empty
        // frames in a row.
        m_idleFrames = 0;
    } else if (++m_idleFrames >= idleFramesToStop) {
        m_frameTimer.stop();
    }
}

// Decides what the gesture may become. The order is the priority: right button, Alt, scene click,
// then what lies under the pointer. While scene clicks are enabled, implants are therefore not
// picked.
void Volume3DEventCatcher::press(QMouseEvent* event, bool doubleClick)
{
    m_emptyPress = false;
    m_didMoveSignificantly = false;
    m_dragDistance = 0.0;
    m_lastPosition = event->position();
    m_rightDrag = event->button() == Qt::RightButton;
    if (m_rightDrag || !m_renderer)
        return;
    if (event->modifiers() & Qt::AltModifier) {
        m_dragMode = DragMode::windowLevel;
        return;
    }
    const Float2 p = ndc(event->position());
    if (m_callbacks.sceneClickEnabled) {
        m_dragMode = DragMode::registration;
        m_startNDC = p;
        return;
    }
    const auto implant = m_renderer->pickImplant(p);
    if (!implant) {
        m_dragMode = DragMode::maybeSelect;
        // Clearing the selection waits for the release, because the press may still become a
        // rotation. A press on an implant selects at once and leaves this flag false, so its
        // release does not clear the selection.
        m_emptyPress = true;
        m_pressImplant.reset();
        m_doubleClickNDC = doubleClick ? std::optional(p) : std::nullopt;
        return;
    }
    if (event->modifiers() & Qt::ControlModifier) {
        if (m_callbacks.onImplantDelete)
            m_callbacks.onImplantDelete(*implant);
        m_dragMode = DragMode::idle;
        return;
    }
    if (m_callbacks.onSelect)
        m_callbacks.onSelect(implant);
    m_dragMode = DragMode::maybeSelect;
    m_pressImplant = implant;
    m_doubleClickNDC.reset();
}

void Volume3DEventCatcher::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    press(event, false);
}

void Volume3DEventCatcher::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt sends this in place of the second press. The first click has already gone through its
    // release by then.
    press(event, true);
}

void Volume3DEventCatcher::mouseMoveEvent(QMouseEvent* event)
{
    // Comes before the button test, so the hover position also follows during drags.
    noteHover(event->position());
    if (event->buttons() == Qt::NoButton)
        return;
    const QPointF delta = event->position() - m_lastPosition;
    m_lastPosition = event->position();
    if (m_rightDrag) {
        m_accWinX += delta.x();
        m_accWinY += delta.y();
        m_hasWin = true;
        ensureFrameTimer();
        return;
    }
    // Adds up the path, not the distance from the start: moving away and back counts as a drag.
    m_dragDistance += std::hypot(delta.x(), delta.y());
    if (m_dragDistance >= clickTravel)
        m_didMoveSignificantly = true;
    if (m_dragMode == DragMode::windowLevel) {
        m_accWinX += delta.x();
        m_accWinY += delta.y();
        m_hasWin = true;
    } else {
        // Modes other than windowLevel rotate too, but registration keeps its mode, so a short
        // wiggle can still end as a scene click.
        if (m_dragMode == DragMode::maybeSelect)
            m_dragMode = DragMode::rotateCamera;
        m_accRotX += delta.x();
        m_accRotY += delta.y();
        m_hasRot = true;
    }
    ensureFrameTimer();
}

void Volume3DEventCatcher::mouseReleaseEvent(QMouseEvent* event)
{
    // A right drag ends here and never counts as a click.
    if (m_rightDrag && event->button() == Qt::RightButton) {
        m_rightDrag = false;
        if (m_frameTimer.isActive())
            flush();
        return;
    }
    if (m_frameTimer.isActive())
        flush(); // pending sums arrive before any click
    if (m_dragMode == DragMode::registration && !m_didMoveSignificantly) {
        // Reports the point of the press, not that of the release.
        if (m_callbacks.onSceneClick)
            m_callbacks.onSceneClick(m_startNDC);
    } else if (m_emptyPress && !m_didMoveSignificantly) {
        // Also after the first drag events turned the press into a rotation: a wiggle under
        // the click distance is still a click on empty space.
        if (m_callbacks.onSelect)
            m_callbacks.onSelect(std::nullopt);
        // Comes after the selection has been cleared by the callback above.
        if (m_doubleClickNDC && m_callbacks.onVolumeDoubleClick)
            m_callbacks.onVolumeDoubleClick(*m_doubleClickNDC);
    }
    m_dragMode = DragMode::idle;
    m_emptyPress = false;
    m_didMoveSignificantly = false;
    m_dragDistance = 0.0;
}

void Volume3DEventCatcher::wheelEvent(QWheelEvent* event)
{
    // A touchpad carries pixel deltas (precise); a wheel only angle deltas (lines of 120,
    // or a fraction of one per event from a high-resolution wheel or X11's touchpad).
    const bool precise = !event->pixelDelta().isNull();
    const double lineX = event->angleDelta().x() / 120.0;
    const double lineY = event->angleDelta().y() / 120.0;
    const double vertical = precise ? event->pixelDelta().y() : lineY;
    const double horizontal = precise ? event->pixelDelta().x() : lineX;
    const Qt::KeyboardModifiers mods = event->modifiers();
    if ((mods & Qt::AltModifier) && m_callbacks.onLensResize) {
        // Qt reports Alt + wheel as horizontal on some platforms: take whichever moved.
        const double amount = precise ? (vertical != 0 ? vertical : horizontal)
                                      : 8.0 * (lineY != 0 ? lineY : lineX);
        // The lens size goes out at once instead of through the frame sums. A wheel step of 120
        // gives 8, a touchpad its pixels.
        m_callbacks.onLensResize(amount);
        event->accept();
        return;
    }
    // Taken as a point or 1/200 each, a wheel's line moved the picture by a sixth of a percent
    // and zoomed by half of one, so a mouse could hardly zoom at all: a line zooms and pans by
    // the steps of the kit's canvases and of the scan scene.
    if (mods & Qt::ControlModifier) {
        // 50 touchpad pixels add 0.25. The zoom anchor is the latest pointer position in the
        // frame, not an average.
        m_accMag += precise ? vertical / 200.0 : lineY * ui::PinchZoom::magnificationPerNotch;
        m_magAnchor = ndc(event->position());
        m_hasMag = true;
    } else {
        const double pointsPerLine = precise ? 1.0 : 2.0 * ui::QuorImageViewportEvents::pointsPerLine;
        m_accPanX += horizontal * pointsPerLine;
        m_accPanY += vertical * pointsPerLine;
        m_hasPan = true;
    }
    ensureFrameTimer();
    event->accept();
}

bool Volume3DEventCatcher::event(QEvent* e)
{
    if (e->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(e);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            // Pinch steps share the sum with Ctrl + wheel, so both reach `onMagnify` the same way.
            m_accMag += gesture->value();
            m_magAnchor = ndc(mapFromGlobal(gesture->globalPosition()));
            m_hasMag = true;
            ensureFrameTimer();
            return true;
        }
    }
    return QWidget::event(e);
}

void Volume3DEventCatcher::leaveEvent(QEvent* event)
{
    if (m_callbacks.onHover) {
        // An empty position tells the callback that the pointer has left; it travels through
        // `flush` like any other hover.
        m_accHover.reset();
        m_hasHover = true;
        ensureFrameTimer();
    }
    QWidget::leaveEvent(event);
}

void Volume3DEventCatcher::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && m_callbacks.onEscape) {
        m_callbacks.onEscape();
        return;
    }
    // Without an escape callback the key goes on to Qt's default handling, which lets the parent
    // widget have it.
    QWidget::keyPressEvent(event);
}

void Volume3DEventCatcher::hideEvent(QHideEvent* event)
{
    // Stops the frames with the pane hidden; the next input starts them again through
    // `ensureFrameTimer`.
    m_frameTimer.stop();
    QWidget::hideEvent(event);
}

} // namespace quor::view3d
