// SPDX-License-Identifier: LicenseRef-Quor
#include "cephview/OrtoCephToothLayer.h"

#include "ui/Glass.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>
#include <cmath>

namespace quor::cephview {
namespace {

using ceph::OrtoCephToothContours::Contour;
using ceph::OrtoCephToothEditing::Grip;

// Contour coordinates are fractions of the image size: x = 0.25 on a width of 800 gives 200. The
// path is closed, so the last point need not repeat the first.
QPainterPath outlinePath(const Contour& contour, QSizeF size)
{
    QPainterPath path;
    for (std::size_t i = 0; i < contour.outline.size(); ++i) {
        const QPointF p(contour.outline[i].x * size.width(), contour.outline[i].y * size.height());
        if (i == 0)
            path.moveTo(p);
        else
            path.lineTo(p);
    }
    path.closeSubpath();
    return path;
}

} // namespace

// Draws all contours in the given size, independent of any widget. `save` and `restore` keep the
// caller's pen, brush and render hints unchanged.
void drawCephToothContours(QPainter& painter, const std::vector<Contour>& contours, QSizeF size)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    for (const Contour& contour : contours) {
        if (contour.outline.empty())
            continue;
        const QPainterPath path = outlinePath(contour, size);
        // The wide dark stroke goes first and the white one on top, leaving a dark rim of (3 -
        // 1.4) / 2 = 0.8 on each side. It keeps the line visible on bright parts of the image.
        painter.setPen(QPen(QColor(0, 0, 0, 128), 3));
        painter.drawPath(path);
        painter.setPen(QPen(Qt::white, 1.4));
        painter.drawPath(path);
    }
    painter.restore();
}

OrtoCephToothLayer::OrtoCephToothLayer(QWidget* parent) : OrtoCephTracingLayer(parent) {}

QString OrtoCephToothLayer::actionName(Grip grip)
{
    switch (grip) {
    case Grip::body:
        return QStringLiteral("Сдвинуть силуэт");
    case Grip::rotate:
        return QStringLiteral("Повернуть силуэт");
    case Grip::size:
        return QStringLiteral("Размер силуэта");
    }
    return {};
}

// Hover and drag state refer to a tooth, not to an index, so replacing the contours in the middle
// of a drag does not break it.
void OrtoCephToothLayer::setContours(std::vector<Contour> contours)
{
    m_contours = std::move(contours);
    update();
}

core::Vec2 OrtoCephToothLayer::layerSize() const { return {double(width()), double(height())}; }

// The inverse of the scaling in `outlinePath`. The minimum of 1 prevents division by zero in an
// empty widget. Results are not clamped: x = 420 on a width of 400 gives 1.05, which occurs when a
// drag leaves the widget.
core::Vec2 OrtoCephToothLayer::unit(QPointF location) const
{
    return {location.x() / std::max(double(width()), 1.0), location.y() / std::max(double(height()), 1.0)};
}

void OrtoCephToothLayer::hoverMoved(std::optional<QPointF> location)
{
    // The highlighted tooth is fixed during a drag, even if the pointer crosses a neighbour.
    if (m_dragging)
        return;
    const auto before = m_hovered;
    if (!location) {
        m_hovered.reset();
    } else {
        const core::Vec2 p{location->x(), location->y()};
        if (const auto target = ceph::OrtoCephToothEditing::hitTarget(m_contours, m_hovered, p, layerSize())) {
            m_hovered = target->tooth;
        } else if (m_hovered) {
            // No target was hit, but the hover holds while the pointer is inside the tooth's hover
            // region. This lets the user move from the outline to a handle without the handles
            // vanishing on the way.
            const auto it = std::ranges::find(m_contours, *m_hovered, &Contour::tooth);
            if (it == m_contours.end() || !ceph::OrtoCephToothEditing::hoverRegionContains(*it, p, layerSize()))
                m_hovered.reset();
        }
    }
    if (before != m_hovered)
        update();
}

// The first call decides what is dragged, and later calls only report progress. Each `onDrag` gets
// the start and the present position, so the receiver sees the total movement and not a step since
// the last call.
void OrtoCephToothLayer::gestureChanged(QPointF start, QPointF location)
{
    if (!m_gestureStarted) {
        m_gestureStarted = true;
        // The hit test uses the press position, since the pointer has already moved on by the time
        // the drag begins. If nothing is hit, `m_dragging` stays empty and the rest of the gesture
        // has no effect.
        m_dragging = ceph::OrtoCephToothEditing::hitTarget(m_contours, m_hovered, {start.x(), start.y()}, layerSize());
        if (m_dragging && m_callbacks.onBegin)
            m_callbacks.onBegin();
        update();
    }
    if (m_dragging && m_callbacks.onDrag)
        m_callbacks.onDrag(*m_dragging, unit(start), unit(location));
}

void OrtoCephToothLayer::gestureEnded()
{
    // The action name comes from `m_dragging`, so the commit must precede the reset. A gesture
    // that hit nothing commits nothing.
    if (m_dragging && m_callbacks.onCommit)
        m_callbacks.onCommit(actionName(m_dragging->grip));
    m_dragging.reset();
    m_gestureStarted = false;
    update();
}

// Only remembers the position. A click without enough movement never starts a gesture and triggers
// no callback.
void OrtoCephToothLayer::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_pressAt = event->position();
}

void OrtoCephToothLayer::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressAt || !(event->buttons() & Qt::LeftButton)) {
        hoverMoved(event->position());
        return;
    }
    // Movements shorter than 2 points are no drag yet.
    const QPointF delta = event->position() - *m_pressAt;
    // A move of (1, 1) has length 1.41 and is ignored, while (2, 1) with 2.24 starts the drag.
    // Once it has started the threshold no longer applies, so the silhouette can be moved back to
    // its starting point.
    if (!m_gestureStarted && std::hypot(delta.x(), delta.y()) < minimumDrag)
        return;
    gestureChanged(*m_pressAt, event->position());
}

void OrtoCephToothLayer::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_pressAt)
        return;
    m_pressAt.reset();
    if (m_gestureStarted)
        gestureEnded();
}

void OrtoCephToothLayer::leaveEvent(QEvent*)
{
    // While the button is held the pointer may leave the widget without losing the highlighted
    // tooth.
    if (!m_pressAt)
        hoverMoved(std::nullopt);
}

// Paints just the dragged or hovered tooth, with its two handles. The contour is looked up anew
// each time, and a tooth missing from the current contours draws nothing.
void OrtoCephToothLayer::paintEvent(QPaintEvent*)
{
    const std::optional<Tooth> shown = m_dragging ? std::optional(m_dragging->tooth) : m_hovered;
    if (!shown)
        return;
    const auto it = std::ranges::find(m_contours, *shown, &Contour::tooth);
    if (it == m_contours.end())
        return;
    const QSizeF size(width(), height());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    const QPainterPath path = outlinePath(*it, size);
    painter.setPen(QPen(QColor(0, 0, 0, int(0.55 * 255)), 4.5));
    painter.drawPath(path);
    painter.setPen(QPen(Qt::white, 2.4));
    painter.drawPath(path);

    const QPen gripPen(QColor(0, 0, 0, int(0.7 * 255)), 1.5);
    painter.setPen(gripPen);
    painter.setBrush(Qt::white);
    const QPointF rotate(it->rotateHandle.x * size.width(), it->rotateHandle.y * size.height());
    // The round handle rotates and has a diameter of 12; the square one below resizes and is 11
    // wide, shifted by half of that to centre it on its point.
    painter.drawEllipse(rotate, 6, 6);
    const QPointF grip(it->sizeHandle.x * size.width(), it->sizeHandle.y * size.height());
    painter.drawPath(ui::roundedRect(QRectF(grip.x() - 5.5, grip.y() - 5.5, 11, 11), 2));
}

} // namespace quor::cephview
