// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/overlays/OverlayPainting.h"

#include "ui/Fonts.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>

#include <cmath>
#include <numbers>

namespace quor::workspace::overlay {

// Supplies the fonts, pens, text and paths that the overlays draw with, taking sizes in points and
// converting them where Qt expects other units. The functions share no state, and the one that
// paints restores the painter before returning.
QFont labelFont(double size, QFont::Weight weight) { return ui::uiFont(size, weight); }

QPen pen(const QColor& colour, double width, Qt::PenCapStyle cap, Qt::PenJoinStyle join,
         const std::vector<double>& dashPoints)
{
    QPen result(colour, width, Qt::SolidLine, cap, join);
    result.setMiterLimit(10);
    // A zero width cannot scale the pattern, so such a pen stays solid.
    if (!dashPoints.empty() && width > 0) {
        // Qt counts dashes in units of the pen width; the overlays give them in points.
        QList<qreal> pattern;
        // A 4 on, 3 off pattern at width 1.5 becomes about 2.67 and 2.
        for (double length : dashPoints)
            pattern.append(length / width);
        result.setDashPattern(pattern);
        result.setDashOffset(0);
    }
    return result;
}

void shadowedText(QPainter& painter, const QPointF& topLeft, const QString& text, const QFont& font,
                  const QColor& colour, double shadowRadius, double shadowOpacity)
{
    painter.save();
    painter.setFont(font);
    // drawText at a point expects the baseline, which lies one ascent below the top.
    const QPointF baseline = topLeft + QPointF(0, QFontMetricsF(font).ascent());
    // A ring of faint copies approximates a blurred shadow of the given radius.
    if (shadowRadius > 0 && shadowOpacity > 0) {
        constexpr int kSteps = 8;
        QColor shadow(0, 0, 0);
        // Sixteen copies overlap, so each carries only 0.35 of the requested opacity.
        shadow.setAlphaF(static_cast<float>(std::clamp(shadowOpacity * 0.35, 0.0, 1.0)));
        painter.setPen(shadow);
        for (double radius : {shadowRadius * 0.5, shadowRadius}) {
            for (int i = 0; i < kSteps; ++i) {
                const double angle = 2 * std::numbers::pi * i / kSteps;
                painter.drawText(baseline + QPointF(std::cos(angle), std::sin(angle)) * radius, text);
            }
        }
    }
    painter.setPen(colour);
    painter.drawText(baseline, text);
    painter.restore();
}

QPainterPath closedPath(const QPolygonF& points)
{
    QPainterPath path;
    if (points.isEmpty())
        return path;
    path.addPolygon(points);
    // Adds the edge back to the first point, which addPolygon leaves open.
    path.closeSubpath();
    return path;
}

} // namespace quor::workspace::overlay
