// SPDX-License-Identifier: LicenseRef-Quor
#include "ui/Glyphs.h"

#include "ui/Symbols.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPathStroker>

#include <algorithm>
#include <cmath>

namespace quor::ui {

namespace {

/// Maps unit coordinates of `rect` to points.
struct Unit {
    QRectF rect;
    // In a 100 x 200 rectangle, (0.5, 0.06) maps to the point (50, 12) from its top left corner; v
    // grows downwards.
    QPointF operator()(double u, double v) const { return {rect.left() + u * rect.width(), rect.top() + v * rect.height()}; }
};

} // namespace

// The contour runs from the top centre down the left side to the root tip at (0.4, 0.93), up to
// the fork at (0.5, 0.64), down to the second tip and back up the right side.
QPainterPath toothShape(const QRectF& rect, bool outlined)
{
    const Unit p{rect};
    QPainterPath path;
    path.moveTo(p(0.5, 0.06));
    path.cubicTo(p(0.16, 0.06), p(0.16, 0.34), p(0.2, 0.44));
    path.lineTo(p(0.27, 0.56));
    path.quadTo(p(0.31, 0.82), p(0.4, 0.93));
    path.quadTo(p(0.46, 0.8), p(0.5, 0.64));
    path.quadTo(p(0.54, 0.8), p(0.6, 0.93));
    path.lineTo(p(0.73, 0.56));
    path.lineTo(p(0.8, 0.44));
    path.cubicTo(p(0.84, 0.34), p(0.84, 0.06), p(0.5, 0.06));
    path.closeSubpath();
    if (!outlined)
        return path;
    QPainterPathStroker stroker;
    // A fixed width that doesn't scale with `rect`, so small teeth look heavier in outline.
    stroker.setWidth(1.6);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    stroker.setMiterLimit(10);
    return stroker.createStroke(path);
}

QPainterPath implantShape(const QRectF& rect)
{
    const Unit p{rect};
    QPainterPath result;
    QPainterPath head;
    head.addRoundedRect(QRectF(p(0.34, 0.05), QSizeF(0.32 * rect.width(), 0.22 * rect.height())), 0.05 * rect.width(),
                        0.05 * rect.height());
    result.addPath(head);

    // The hexagon's corners lie 0.058 from its centre (0.5, 0.135), and dx = 0.058 x cos 30° =
    // 0.0502. Widths and heights scale separately, so it is regular only in a square `rect`.
    const double dx = 0.029 * std::sqrt(3.0);
    QPainterPath hex;
    hex.moveTo(p(0.5, 0.077));
    hex.lineTo(p(0.5 + dx, 0.106));
    hex.lineTo(p(0.5 + dx, 0.164));
    hex.lineTo(p(0.5, 0.193));
    hex.lineTo(p(0.5 - dx, 0.164));
    hex.lineTo(p(0.5 - dx, 0.106));
    hex.closeSubpath();
    result.addPath(hex);

    QPainterPath body;
    // Left open at the top, where the head's lower edge at 0.27 already draws the line.
    body.moveTo(p(0.35, 0.27));
    body.lineTo(p(0.445, 0.86));
    body.quadTo(p(0.5, 0.98), p(0.555, 0.86));
    body.lineTo(p(0.65, 0.27));
    result.addPath(body);

    QPainterPath threads;
    for (int i = 0; i < 7; ++i) {
        // Seven rows, evenly spaced from 0.32 to 0.87.
        const double y = 0.32 + i * 0.55 / 6;
        // How far down the body's straight flank (0.27 to 0.86) the row lies. The half width
        // narrows from 0.15 to 0.055, less 0.012 to stay inside: the first row gets about 0.130.
        // The last has t = 1.017, capped at 1, and gets 0.043.
        const double t = (y - 0.27) / 0.59;
        const double s = t <= 0 ? 0.138 : 0.15 - 0.095 * std::min(t, 1.0) - 0.012;
        threads.moveTo(p(0.5 - s, y - 0.012));
        threads.lineTo(p(0.5, y + 0.016));
        threads.lineTo(p(0.5 + s, y - 0.012));
    }
    result.addPath(threads);
    return result;
}

void paintImplantGlyph(QPainter& painter, const QRectF& rect, double lineWidth, const QColor& colour)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(colour, lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    // Stroke only: a brush would fill the open subpaths as if they were closed.
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(implantShape(rect));
    painter.restore();
}

QString toolSymbol(planning::MeasurementTool tool)
{
    using planning::MeasurementTool;
    switch (tool) {
    case MeasurementTool::pan:
        return QStringLiteral("hand.draw");
    case MeasurementTool::distance:
        return QStringLiteral("ruler");
    case MeasurementTool::angle:
        return QStringLiteral("angle");
    case MeasurementTool::nerve:
        return QStringLiteral("alternatingcurrent");
    case MeasurementTool::nerveProbe:
        return QStringLiteral("scope");
    case MeasurementTool::implant:
        return {};
    case MeasurementTool::miniscrew:
        return QStringLiteral("screwdriver");
    }
    return {};
}

void paintToolIcon(QPainter& painter, const QRectF& box, planning::MeasurementTool tool, double size,
                   const QColor& colour)
{
    // Must come before the symbol path, because `toolSymbol` returns an empty name for the
    // implant. `size` has no effect here; the offsets are half of 16 x 19.
    if (tool == planning::MeasurementTool::implant) {
        const QRectF glyph(box.center().x() - 8, box.center().y() - 9.5, 16, 19);
        paintImplantGlyph(painter, glyph, 1.3, colour);
        return;
    }
    Symbols::paint(painter, box, toolSymbol(tool), size, colour);
}

} // namespace quor::ui
