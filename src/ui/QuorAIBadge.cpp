// SPDX-License-Identifier: LicenseRef-Quor
#include "ui/QuorAIBadge.h"

#include "ui/Fonts.h"
#include "ui/Palette.h"

#include <QtGui/QPainter>

#include <cmath>

namespace quor::ui {

// Draws the outlined mark either as a widget of its own or, through the static paint, inside
// another view's painting. Both take their size from badgeSize, so the widget's rounded-up width
// holds the whole outline.
QuorAIBadge::QuorAIBadge(QWidget* parent) : QWidget(parent)
{
    const QSizeF size = badgeSize();
    setFixedSize(static_cast<int>(std::ceil(size.width())), static_cast<int>(size.height()));
    setAccessibleName(QStringLiteral("Результат AI"));
}

QSizeF QuorAIBadge::badgeSize()
{
    const QFontMetricsF metrics(uiFont(11, QFont::DemiBold, true));
    return {metrics.horizontalAdvance(QStringLiteral("AI")) + 10, 16};
}

void QuorAIBadge::paint(QPainter& painter, QPointF topLeft)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(topLeft, badgeSize());
    // The text colour already has alpha 0.8, so the outline ends at 0.48.
    painter.setPen(QPen(Palette::withOpacity(Palette::quorTextSecondary(), 0.6), 1));
    painter.setBrush(Qt::NoBrush);
    // The half-pixel inset keeps the 1-wide pen inside the box; at 15 tall, radius 7.5 gives
    // half-circle ends.
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 7.5, 7.5);
    painter.setPen(Palette::quorTextSecondary());
    painter.setFont(uiFont(11, QFont::DemiBold, true));
    painter.drawText(box, Qt::AlignCenter, QStringLiteral("AI"));
    painter.restore();
}

void QuorAIBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, QPointF(0, 0));
}

} // namespace quor::ui
