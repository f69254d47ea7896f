// SPDX-License-Identifier: LicenseRef-Quor
// The few palette colours the shell draws with.
#pragma once

#include <QtGui/QColor>
#include <QtGui/QFontMetricsF>

namespace quor::shell::ShellColors {

inline QColor windowBackground() { return QColor::fromRgbF(0.075f, 0.085f, 0.115f); }
inline QColor textPrimary() { return QColor(242, 244, 248); }
inline QColor textSoft() { return QColor(242, 244, 248, 204); }
inline QColor textSecondary() { return QColor(166, 176, 190); }
inline QColor textTertiary() { return QColor(125, 135, 148); }
inline QColor accent(double opacity = 1.0) { QColor c(79, 156, 255); c.setAlphaF(static_cast<float>(opacity)); return c; }
inline QColor amber() { return QColor(255, 196, 0); }
inline QColor panel() { return QColor(13, 16, 23); }
inline QColor scrim() { return QColor(2, 6, 16, 143); }
inline QColor border() { return QColor(255, 255, 255, 31); }

} // namespace quor::shell::ShellColors

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

namespace quor::shell {

/// A glass plate: the panel colour under a light sheen with a one-point border
/// (painted, no live blur). `weight` 0 small, 1 medium, 2 large makes it denser.
inline void paintGlass(QPainter& painter, const QRectF& rect, double radius, int weight)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    QColor base = ShellColors::panel();
    base.setAlphaF(static_cast<float>(0.86 + 0.04 * weight));
    painter.fillPath(path, base);
    painter.fillPath(path, QColor(255, 255, 255, 10));
    painter.setPen(QPen(ShellColors::border(), 1.0));
    painter.drawPath(path);
    painter.restore();
}

inline QFont betaBadgeFont()
{
    QFont font(QStringLiteral("monospace"));
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(11);
    font.setWeight(QFont::Medium);
    return font;
}

/// The width of the "Beta" capsule: its text inset 5 points on both sides.
inline qreal betaBadgeWidth()
{
    return QFontMetricsF(betaBadgeFont()).horizontalAdvance(QStringLiteral("Beta")) + 10;
}

/// The small "Beta" capsule beside the title of a mode under test; returns its width.
inline qreal paintBetaBadge(QPainter& painter, const QPointF& leftCentre)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(betaBadgeFont());
    const QString text = QStringLiteral("Beta");
    const qreal width = betaBadgeWidth();
    const QRectF capsule(leftCentre.x(), leftCentre.y() - 9, width, 18);
    painter.setPen(QPen(ShellColors::accent(0.35), 0.7));
    painter.setBrush(ShellColors::accent(0.14));
    painter.drawRoundedRect(capsule, 9, 9);
    painter.setPen(ShellColors::accent());
    painter.drawText(capsule, Qt::AlignCenter, text);
    painter.restore();
    return width;
}

} // namespace quor::shell
