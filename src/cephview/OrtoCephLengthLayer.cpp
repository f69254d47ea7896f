// SPDX-License-Identifier: LicenseRef-Quor
#include "cephview/OrtoCephLengthLayer.h"

#include "cephview/OrtoCephInteractLayer.h"
#include "cephview/OrtoCephMagnifier.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <cmath>

namespace quor::cephview {
namespace {

QPointF scaled(core::Vec2 unit, QSizeF size) { return {unit.x * size.width(), unit.y * size.height()}; }
core::Vec2 vec(QPointF p) { return {p.x(), p.y()}; }

void drawShadowedLengthText(QPainter& painter, const QString& text, QPointF centre, const QColor& colour)
{
    const QFontMetricsF metrics(painter.font());
    // Half of ascent less descent lowers the baseline so that the text box is centred: ascent 10
    // and descent 2 put it 4 below the centre, and the box reaches 6 up and 6 down.
    const QPointF baseline(centre.x() - metrics.horizontalAdvance(text) / 2.0,
                           centre.y() + (metrics.ascent() - metrics.descent()) / 2.0);
    painter.setPen(QColor(0, 0, 0, 160));
    // Four dark copies, each one point aside, form an outline; the coloured text has to follow
    // them to lie on top.
    for (const QPointF shift : {QPointF(-1, 0), QPointF(1, 0), QPointF(0, -1), QPointF(0, 1)})
        painter.drawText(baseline + shift, text);
    painter.setPen(colour);
    painter.drawText(baseline, text);
}

} // namespace

void drawCephLengthSegments(QPainter& painter, const std::vector<ceph::CephLengthSegment>& segments,
                            const std::optional<QStringList>& labels, QSizeF size)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setFont(ui::uiFont(11, QFont::Bold, true));
    const core::Vec2 layer{size.width(), size.height()};
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const QPointF a = scaled(segments[i].a, size), b = scaled(segments[i].b, size);
        // Taken from the scaled points, because unit coordinates are stretched when width and
        // height differ, and a right angle there would look slanted on screen.
        const core::Vec2 normal = ceph::cephLengthTickNormal(vec(a), vec(b));
        const QPointF tick(normal.x * 5, normal.y * 5);
        QPainterPath path;
        path.moveTo(a);
        path.lineTo(b);
        for (const QPointF end : {a, b}) {
            path.moveTo(end - tick);
            path.lineTo(end + tick);
        }
        // The dark stroke of 3 goes first; the 1.5 stroke over it leaves a rim of 0.75 on either
        // side.
        painter.setPen(QPen(QColor(0, 0, 0, int(0.55 * 255)), 3));
        painter.drawPath(path);
        painter.setPen(QPen(ui::Palette::quorMeasure(), 1.5));
        painter.drawPath(path);
        // The list of labels may be shorter than the segments; those beyond it are drawn without
        // text.
        if (labels && i < std::size_t(labels->size())) {
            const core::Vec2 place = ceph::cephLengthLabelPosition(segments[i].a, segments[i].b, layer);
            drawShadowedLengthText(painter, labels->at(qsizetype(i)), QPointF(place.x, place.y), ui::Palette::quorMeasure());
        }
    }
    painter.restore();
}

OrtoCephLengthLayer::OrtoCephLengthLayer(QWidget* parent) : OrtoCephPointerLayer(parent) {}

// Leaves the drag and the pending end alone, so the owner can answer each onMove with a new list
// without breaking the gesture.
void OrtoCephLengthLayer::setInputs(Inputs inputs)
{
    m_inputs = std::move(inputs);
    update();
}

void OrtoCephLengthLayer::gestureChanged(QPointF start, QPointF location)
{
    setPointer(location);
    if (!m_gestureStarted) {
        m_gestureStarted = true;
        // No end is picked up while a measurement is open, so its second click may land on the end
        // of an existing segment.
        if (!m_editor.pending)
            m_dragging = ceph::hitCephLengthEndpoint(m_inputs.segments, vec(start), vec(QPointF(fitSize().width(),
                                                                                               fitSize().height())));
        // Sent with the first report of the gesture, without a distance threshold; gestureEnded
        // sends the matching onCommit even if the end has not moved.
        if (m_dragging && m_callbacks.onBeginEdit)
            m_callbacks.onBeginEdit();
    }
    // The inputs may be replaced during a drag, so the index is checked against the current list
    // on every movement.
    if (!m_dragging || m_dragging->index >= m_inputs.segments.size())
        return;
    // A copy is changed and reported; m_inputs keeps the old segment until the owner sets new
    // inputs.
    ceph::CephLengthSegment segment = m_inputs.segments[m_dragging->index];
    (m_dragging->isB ? segment.b : segment.a) = OrtoCephInteractLayer::unitPoint(location, fitSize());
    if (m_callbacks.onMove)
        m_callbacks.onMove(m_dragging->index, segment);
}

void OrtoCephLengthLayer::gestureEnded(QPointF start, QPointF location)
{
    // A drag is settled first, so letting go near the start closes the edit instead of setting a
    // first end.
    if (m_dragging) {
        if (m_callbacks.onCommit)
            m_callbacks.onCommit(QStringLiteral("Изменить отрезок"));
    } else if (std::hypot(location.x() - start.x(), location.y() - start.y()) < OrtoCephInteractLayer::clickDistance) {
        const core::Vec2 p = OrtoCephInteractLayer::unitPoint(location, fitSize());
        if (!m_editor.pending) {
            m_editor.pending = p;
        } else {
            const core::Vec2 q = *m_editor.pending;
            // Cleared before the callbacks run, so that the measurement is already over when they
            // look at the editor. This also covers the cancelled case.
            m_editor.pending.reset();
            // The limit is in unit coordinates: across 1000 points it is 0.1 point, so a second
            // click 2 points away (0.002) still makes a segment.
            if ((p - q).length() > 0.0001) {
                if (m_callbacks.onBeginEdit)
                    m_callbacks.onBeginEdit();
                if (m_callbacks.onAdd)
                    m_callbacks.onAdd({q, p});
                if (m_callbacks.onCommit)
                    m_callbacks.onCommit(QStringLiteral("Измерить длину"));
            }
        }
        // The pending end has appeared or gone, and the layer has to show that even if the pointer
        // stays still.
        update();
    }
    m_dragging.reset();
    m_gestureStarted = false;
}

// Draws the pending end, then the dashed line, and the loupe last so that it covers both. Finished
// segments are not painted here but by drawCephLengthSegments.
void OrtoCephLengthLayer::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto cursor = cursorInLayer();
    if (m_editor.pending) {
        // Kept as a unit point and scaled on each paint, so the mark stays on its image spot when
        // the fit changes.
        const QPointF pending = scaled(*m_editor.pending, fitSize());
        painter.setPen(Qt::NoPen);
        painter.setBrush(ui::Palette::quorMeasure());
        painter.drawEllipse(pending, 3, 3);
        if (cursor) {
            // Flat caps keep the dashes at their set length; square ones would lengthen each dash
            // and narrow the gaps.
            QPen dashed(ui::Palette::quorMeasure(), 1.5, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
            // Qt's dash lengths are in pen widths: 5 on, 4 off in points.
            dashed.setDashPattern({5 / 1.5, 4 / 1.5});
            dashed.setMiterLimit(10);
            painter.setPen(dashed);
            painter.drawLine(pending, *cursor);
        }
    }
    if (cursor) {
        OrtoCephMagnifier magnifier;
        magnifier.image = &m_inputs.image;
        magnifier.imageSize = fitSize();
        magnifier.cursor = *cursor;
        magnifier.diameter = m_inputs.diameter;
        magnifier.landmarks = &m_inputs.landmarks;
        magnifier.pointsVisible = m_inputs.pointsVisible;
        magnifier.hidden = m_inputs.hidden;
        magnifier.visibleRect = visibleRect();
        magnifier.paint(painter);
    }
}

} // namespace quor::cephview
