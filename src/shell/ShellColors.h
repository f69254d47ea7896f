// SPDX-License-Identifier: LicenseRef-Quor
// The kit's palette and glass as the shell's views draw them, and the "Beta" mark.
#pragma once

#include "ui/Fonts.h"
#include "ui/Glass.h"
#include "ui/Palette.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>

namespace quor::shell {

/// A glass plate of the kit (fills and border) in `rect`.
inline void paintGlassPlate(QPainter& painter, const QRectF& rect, double radius, ui::QuorGlassWeight weight)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    ui::paintGlass(painter, rect, radius, ui::glassLook(weight));
    painter.restore();
}

inline QFont betaBadgeFont()
{
    return ui::uiFont(11, QFont::Medium, true);
}

/// The width of the "Beta" capsule: its text inset 5 points on both sides.
inline qreal betaBadgeWidth()
{
    return QFontMetricsF(betaBadgeFont()).horizontalAdvance(QStringLiteral("Beta")) + 10;
}

/// The small "Beta" capsule (18 points high) beside the title of a mode under test,
/// drawn from its left end at `leftCentre`; returns its width.
inline qreal paintBetaBadge(QPainter& painter, const QPointF& leftCentre)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(betaBadgeFont());
    const qreal width = betaBadgeWidth();
    const QRectF capsule(leftCentre.x(), leftCentre.y() - 9, width, 18);
    const QColor accent = ui::QuorPalette::accent();
    painter.setPen(QPen(ui::Palette::withOpacity(accent, 0.35), 0.7));
    painter.setBrush(ui::Palette::withOpacity(accent, 0.14));
    painter.drawRoundedRect(capsule, 9, 9);
    painter.setPen(accent);
    painter.drawText(capsule, Qt::AlignCenter, QStringLiteral("Beta"));
    painter.restore();
    return width;
}

} // namespace quor::shell
