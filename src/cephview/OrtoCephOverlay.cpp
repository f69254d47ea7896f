// SPDX-License-Identifier: LicenseRef-Quor
#include "cephview/OrtoCephOverlay.h"

#include <QtCore/QEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>

namespace quor::cephview {

// Hosts full-size child layers over an image and turns mouse events into gestures and hover
// positions for them. The overlay stores the visible rectangle and viewport origin and signals a
// change; a tracing layer finds the overlay through its parent and reads those values on demand
// instead of keeping copies. The pointer layer builds on this, storing the pointer relative to the
// viewport and passing left-button input to the subclass.
OrtoCephOverlay::OrtoCephOverlay(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_NoSystemBackground);
}

void OrtoCephOverlay::setEnvironment(QRectF visibleRect, QPointF viewportOrigin)
{
    // Unchanged values end here, so repeated layouts do not make the layers repaint. Both fields
    // are set before the signal because listeners read them back.
    if (visibleRect == m_visibleRect && viewportOrigin == m_viewportOrigin)
        return;
    m_visibleRect = visibleRect;
    m_viewportOrigin = viewportOrigin;
    emit environmentChanged();
}

void OrtoCephOverlay::setPainter(Painter painter)
{
    m_painter = std::move(painter);
    update();
}

void OrtoCephOverlay::paintEvent(QPaintEvent*)
{
    if (!m_painter)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    m_painter(painter, QSizeF(size()));
}

void OrtoCephOverlay::resizeEvent(QResizeEvent*) { fitChildren(); }

void OrtoCephOverlay::childEvent(QChildEvent* event)
{
    QWidget::childEvent(event);
    // A child may still be under construction when ChildAdded arrives; ChildPolished comes later,
    // when it is a complete widget, so both trigger the fit.
    if (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildPolished)
        fitChildren();
}

void OrtoCephOverlay::fitChildren()
{
    for (QObject* child : children())
        if (auto* widget = qobject_cast<QWidget*>(child); widget && !widget->isWindow())
            widget->setGeometry(rect());
}

OrtoCephTracingLayer::OrtoCephTracingLayer(QWidget* parent) : QWidget(parent)
{
    // Without tracking, moves would arrive only while a button is held, and hover would not work.
    setMouseTracking(true);
    setAttribute(Qt::WA_NoSystemBackground);
    // The override of event() is not reached while the base constructor sets the parent, so the
    // first link is made here.
    attach();
}

QRectF OrtoCephTracingLayer::visibleRect() const { return m_overlay ? m_overlay->visibleRect() : QRectF(); }
QPointF OrtoCephTracingLayer::viewportOrigin() const { return m_overlay ? m_overlay->viewportOrigin() : QPointF(); }

bool OrtoCephTracingLayer::event(QEvent* event)
{
    if (event->type() == QEvent::ParentChange)
        attach();
    return QWidget::event(event);
}

void OrtoCephTracingLayer::attach()
{
    // Drops the link to the former overlay, which may live on after the layer is moved and would
    // otherwise keep notifying it. Only a direct parent counts as the overlay.
    if (m_overlay)
        disconnect(m_overlay, nullptr, this, nullptr);
    m_overlay = qobject_cast<OrtoCephOverlay*>(parentWidget());
    if (m_overlay)
        connect(m_overlay, &OrtoCephOverlay::environmentChanged, this, [this] { environmentChanged(); });
}

std::optional<QPointF> OrtoCephPointerLayer::cursorInLayer() const
{
    if (!m_pointerInViewport)
        return std::nullopt;
    return *m_pointerInViewport + viewportOrigin();
}

void OrtoCephPointerLayer::setPointer(std::optional<QPointF> location)
{
    // Subtracting the origin here and adding the current one in cursorInLayer() makes the pointer
    // follow a pan: location 300 at origin 100 is kept as 200, and at origin 150 it reads 350.
    m_pointerInViewport = location ? std::optional(*location - viewportOrigin()) : std::nullopt;
    pointerChanged();
}

void OrtoCephPointerLayer::hoverMoved(std::optional<QPointF> location) { setPointer(location); }

void OrtoCephPointerLayer::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_doubleClick = false;
    m_pressAt = event->position();
    gestureChanged(*m_pressAt, event->position());
}

// The mark is set after the second press has already called gestureChanged(), so a layer can rely
// on it from the next move until gestureEnded() returns.
void OrtoCephPointerLayer::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The window system has already delivered this press as a press; the default would
    // deliver it once more. The mark lets a layer tell a clinician's habitual double-click
    // from two clicks.
    if (event->button() == Qt::LeftButton && m_pressAt)
        m_doubleClick = true;
}

void OrtoCephPointerLayer::mouseMoveEvent(QMouseEvent* event)
{
    // During a drag the stored pointer is not updated here; a subclass that wants it to follow
    // calls setPointer() itself.
    if (m_pressAt && (event->buttons() & Qt::LeftButton))
        gestureChanged(*m_pressAt, event->position());
    else
        hoverMoved(event->position());
}

void OrtoCephPointerLayer::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_pressAt)
        return;
    const QPointF start = *m_pressAt;
    // The start is copied first because the reset destroys it; gestureEnded() then runs with no
    // press pending, while the double-click mark is still readable.
    m_pressAt.reset();
    gestureEnded(start, event->position());
    m_doubleClick = false;
}

void OrtoCephPointerLayer::leaveEvent(QEvent*)
{
    // Leaving in the middle of a drag keeps the pointer, since moves go on arriving until the
    // button is released.
    if (!m_pressAt)
        hoverMoved(std::nullopt);
}

} // namespace quor::cephview
