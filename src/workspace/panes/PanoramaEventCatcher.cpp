// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/panes/PanoramaEventCatcher.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QMouseEvent>
#include <QtGui/QStyleHints>
#include <QtGui/QWheelEvent>

namespace quor::workspace {

// Turns the mouse, wheel and pinch input of a transparent widget into calls of its callbacks,
// skipping those that are unset. The Qt event handlers check visibility or button, work out click
// counts, deltas and anchors, and pass plain values to press, drag, release and wheel, which call
// out. A left press sets m_down and m_lastPoint; moves drag and a release reports only while
// m_down holds. Pinches arrive through handlePinch, for which the widget registers as current
// catcher while the pointer hovers over it.
PanoramaEventCatcher::PanoramaEventCatcher(QWidget* parent)
    : QWidget(parent), m_clicks(QGuiApplication::styleHints()->mouseDoubleClickInterval() / 1000.0,
                                QGuiApplication::styleHints()->startDragDistance())
{
    setAttribute(Qt::WA_NoSystemBackground);
    // Moves must arrive with no button held, since hovering is what makes this widget the current
    // pinch catcher.
    setMouseTracking(true);
    m_clock.start();
    ui::PinchZoom::install();
}

PanoramaEventCatcher::~PanoramaEventCatcher()
{
    // The current catcher must not outlive this widget; a claim by another catcher is left alone.
    if (ui::currentPinchCatcher() == this)
        ui::setCurrentPinchCatcher(nullptr);
}

bool PanoramaEventCatcher::takesInput() const { return QWidget::isVisible() && ui::PinchCatcher::isVisible(this); }

void PanoramaEventCatcher::handlePinch(double magnification, QPointF windowPoint)
{
    if (m_callbacks.onMagnify)
        m_callbacks.onMagnify(magnification, mapFrom(window(), windowPoint));
}

void PanoramaEventCatcher::press(int clickCount)
{
    if (clickCount < 2) {
        if (m_callbacks.onFocusPress)
            m_callbacks.onFocusPress(true);
    } else if (m_callbacks.onResetZoom) {
        m_callbacks.onResetZoom();
    }
}

void PanoramaEventCatcher::drag(QPointF delta)
{
    if (m_callbacks.onPanDrag)
        m_callbacks.onPanDrag(delta.x(), delta.y());
}

void PanoramaEventCatcher::release()
{
    if (m_callbacks.onFocusPress)
        m_callbacks.onFocusPress(false);
}

void PanoramaEventCatcher::wheel(QPointF delta, bool ctrl, QPointF panePoint)
{
    if (ctrl && m_callbacks.onMagnify)
        m_callbacks.onMagnify(delta.y() / 200.0, panePoint);
}

void PanoramaEventCatcher::pressEvent(QMouseEvent* event)
{
    if (!takesInput() || event->button() != Qt::LeftButton)
        return event->ignore();
    m_down = true;
    m_lastPoint = event->scenePosition();
    press(m_clicks.press(pressSeconds(*event, m_clock), event->scenePosition()));
}

void PanoramaEventCatcher::mousePressEvent(QMouseEvent* event) { pressEvent(event); }

// Qt sends this event in place of the second press of a double click, so it must reach the click
// counter too.
void PanoramaEventCatcher::mouseDoubleClickEvent(QMouseEvent* event) { pressEvent(event); }

void PanoramaEventCatcher::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_down) {
        if (takesInput())
            ui::setCurrentPinchCatcher(this);
        return;
    }
    const QPointF now = event->scenePosition();
    drag(now - m_lastPoint);
    m_lastPoint = now;
}

void PanoramaEventCatcher::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_down)
        return;
    m_down = false;
    release();
}

void PanoramaEventCatcher::wheelEvent(QWheelEvent* event)
{
    if (!takesInput())
        return event->ignore();
    const bool precise = !event->pixelDelta().isNull();
    // One wheel notch of 120 becomes 1 line; a pixel delta, when present, is used unscaled, so 40
    // pixels with Ctrl magnify by 0.2.
    const QPointF delta = precise ? QPointF(event->pixelDelta()) : QPointF(event->angleDelta()) / 120.0;
    wheel(delta, event->modifiers().testFlag(Qt::ControlModifier), event->position());
    event->accept();
}

void PanoramaEventCatcher::leaveEvent(QEvent* event)
{
    if (ui::currentPinchCatcher() == this)
        ui::setCurrentPinchCatcher(nullptr);
    QWidget::leaveEvent(event);
}

} // namespace quor::workspace
