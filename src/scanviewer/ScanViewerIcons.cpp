// SPDX-License-Identifier: LicenseRef-Quor
#include "scanviewer/ScanViewerIcons.h"

#include "ui/Glass.h"
#include "ui/Palette.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>

namespace quor::scanviewer {

// Draws two icons from coordinates in a 24 x 34 frame, which a small `at` function in each places
// in the box. The first keeps its size and takes the caller's colour; the second scales with the
// box and uses palette colours. Both save and restore the painter, so the caller's pen, brush and
// hints survive.
void paintOcclusionJawsIcon(QPainter& painter, const QRectF& box, const QColor& colour)
{
    const double w = 24.0;
    // Half the frame is taken from the centre: a 40 x 40 box at the origin puts the frame's corner
    // at (8, 3).
    const QPointF o = box.center() - QPointF(12, 17);
    auto at = [&o](double x, double y) { return o + QPointF(x, y); };
    QPainterPath upper(at(6, 15));
    // The control point is not reached: the curve tops out at y 10.5, halfway between 15 and 6.
    upper.quadTo(at(w / 2, 6), at(w - 6, 15));
    upper.lineTo(at(w - 9, 17));
    upper.quadTo(at(w / 2, 11), at(9, 17));
    upper.closeSubpath();
    // Mirrors the upper shape about y = 17, so 15 becomes 19, 6 becomes 28 and 11 becomes 23.
    // Change both together.
    QPainterPath lower(at(6, 19));
    lower.quadTo(at(w / 2, 28), at(w - 6, 19));
    lower.lineTo(at(w - 9, 17));
    lower.quadTo(at(w / 2, 23), at(9, 17));
    lower.closeSubpath();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawPath(upper);
    painter.drawPath(lower);
    painter.restore();
}

void paintRegistrationIcon(QPainter& painter, const QRectF& box)
{
    // The smaller ratio wins and the rest is split evenly: a 48 x 34 box gives s = 1 and a margin
    // of 12 on either side.
    const double s = std::min(box.width() / 24.0, box.height() / 34.0);
    const double l = box.left() + (box.width() - 24.0 * s) / 2.0;
    const double o = box.top() + (box.height() - 34.0 * s) / 2.0;
    auto at = [&](double x, double y) { return QPointF(l + s * x, o + s * y); };
    const QColor text = ui::Palette::quorText();
    const QColor deep = ui::Palette::quorGlassBase();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QPainterPath head(at(11.2, 3.1));
    head.cubicTo(at(5.7, 3), at(2, 8.2), at(4, 16));
    head.cubicTo(at(2.2, 18.2), at(3.2, 20.9), at(5.1, 22.3));
    head.lineTo(at(4.8, 27.2));
    head.cubicTo(at(5.1, 29.9), at(7.8, 31.4), at(10.6, 31.1));
    head.lineTo(at(11.2, 31.1));
    // Closes with a straight edge at x 11.2, just left of the dashed line at 11.7.
    head.closeSubpath();
    painter.setBrush(ui::Palette::withOpacity(text, 0.55));
    painter.drawPath(head);
    painter.setBrush(deep);
    painter.drawEllipse(QRectF(at(5, 10.6), QSizeF(4.1 * s, 4.8 * s)));
    painter.drawPolygon(QPolygonF{at(8.7, 16), at(11.2, 18.2), at(8.1, 18.4)});
    painter.setBrush(text);
    const double upperX[5] = {13.25, 15.3, 17.35, 19.4, 21.45};
    const double lowerX[5] = {12.9, 14.95, 17.0, 19.05, 21.1};
    for (int i = 0; i < 5; ++i) {
        const double width = (i == 0 || i == 4) ? 1.45 : 1.7;
        painter.drawPath(ui::roundedRect(QRectF(at(upperX[i], 18), QSizeF(width * s, 3 * s)), 0.65 * s));
        painter.drawPath(ui::roundedRect(QRectF(at(lowerX[i], 21.7), QSizeF(width * s, 3 * s)), 0.65 * s));
    }
    QPen line(ui::Palette::withOpacity(text, 0.8), s, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    // With s = 2, a dash is 3 long and a gap 2.4.
    line.setDashPattern({1.5, 1.2}); // in units of the pen width s
    painter.setPen(line);
    painter.drawLine(at(11.7, 2.5), at(11.7, 31.5));
    painter.restore();
}

} // namespace quor::scanviewer
