// SPDX-License-Identifier: LicenseRef-Quor
#include "anatomymode/ExplodeEventCatcher.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QWheelEvent>

#include <algorithm>

namespace quor::anatomymode {

namespace {
/// A wheel notch (120 eighths of a degree) stands for 8 points of scrolling...
constexpr double kPanPointsPerNotch = 8.0;
/// ...and, with Ctrl, for the 20 points of touchpad scroll that zoom by a tenth.
constexpr double kZoomPointsPerNotch = 20.0;
// Divides scroll points into a magnification step whose sign follows the scroll: a touchpad delta
// of 50 gives 0.25, one of -50 gives -0.25.
constexpr double kZoomPointsPerUnit = 200.0;
} // namespace

ExplodeEventCatcher::ExplodeEventCatcher(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_NoSystemBackground);
    // Without tracking, moves arrive only while a button is down, and hovering could not make this
    // widget the current pinch catcher.
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
}

render::Float2 ExplodeEventCatcher::normalizedDevicePoint(QPointF point, double width, double height)
{
    const double w = std::max(width, 1.0);
    const double h = std::max(height, 1.0);
    // Maps 0..size to -1..1 and flips y: in a 200 x 100 widget the point (150, 25) becomes (0.5,
    // 0.5).
    return {static_cast<float>(2.0 * point.x() / w - 1.0), static_cast<float>(1.0 - 2.0 * point.y() / h)};
}

// Replacing the handlers while active leaves the press state alone, so a drag under way carries on
// with the new ones. When `active` is false, `handlers` is ignored.
void ExplodeEventCatcher::setActive(bool active, Handlers handlers)
{
    if (!active) {
        clearHandlers();
        return;
    }
    m_handlers = std::move(handlers);
}

void ExplodeEventCatcher::clearHandlers()
{
    // Sent even when no button is held, so the receiver must accept a false with no true before
    // it.
    if (m_handlers.onInteract)
        m_handlers.onInteract(false); // a held button must not stay dragging
    m_handlers = {};
    m_pressed = false;
}

void ExplodeEventCatcher::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    ui::setCurrentPinchCatcher(this);
}

void ExplodeEventCatcher::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    ui::setCurrentPinchCatcher(this);
    m_last = event->position();
    m_pressed = true;
    if (m_handlers.onInteract)
        m_handlers.onInteract(true);
}

void ExplodeEventCatcher::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    m_pressed = false;
    if (m_handlers.onInteract)
        m_handlers.onInteract(false);
}

void ExplodeEventCatcher::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    ui::setCurrentPinchCatcher(this);
    // `m_pressed` keeps a drag cut off by `clearHandlers` from resuming while the button is still
    // down; the button test stops a drag whose release never arrived here.
    if (!m_pressed || !(event->buttons() & (Qt::LeftButton | Qt::RightButton | Qt::MiddleButton)))
        return;
    const QPointF delta = event->position() - m_last;
    // Moves the reference point on, so each call reports only the step since the last one.
    m_last = event->position();
    if (m_handlers.onRotate)
        m_handlers.onRotate(delta.x(), delta.y());
}

void ExplodeEventCatcher::wheelEvent(QWheelEvent* event)
{
    event->accept();
    // A touchpad's pixel deltas and a wheel's notches are different units: kept apart.
    const bool precise = !event->pixelDelta().isNull();
    if (event->modifiers() & Qt::ControlModifier) {
        const double d = precise ? event->pixelDelta().y() : event->angleDelta().y() / 120.0 * kZoomPointsPerNotch;
        // A purely horizontal scroll with Ctrl gives zero here and is dropped rather than panned.
        if (m_handlers.onMagnify && d != 0.0)
            m_handlers.onMagnify(d / kZoomPointsPerUnit, normalizedDevicePoint(event->position(), width(), height()));
        return;
    }
    double dx = 0.0;
    double dy = 0.0;
    if (precise) {
        dx = event->pixelDelta().x();
        dy = event->pixelDelta().y();
    } else {
        dx = event->angleDelta().x() / 120.0 * kPanPointsPerNotch;
        dy = event->angleDelta().y() / 120.0 * kPanPointsPerNotch;
    }
    if (m_handlers.onPan)
        m_handlers.onPan(dx, dy);
}

void ExplodeEventCatcher::handlePinch(double magnification, QPointF windowPoint)
{
    if (!m_handlers.onMagnify)
        return;
    // The pinch point comes in window coordinates and must be made local before it is normalised
    // by this widget's size.
    const QPointF local = mapFrom(window(), windowPoint);
    m_handlers.onMagnify(magnification, normalizedDevicePoint(local, width(), height()));
}

} // namespace quor::anatomymode
