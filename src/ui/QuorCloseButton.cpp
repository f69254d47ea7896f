// SPDX-License-Identifier: LicenseRef-Quor
#include "ui/QuorCloseButton.h"

#include "ui/Palette.h"
#include "ui/Symbols.h"

#include <QtGui/QPainter>

namespace quor::ui {

// Paints a close mark on a disc whose fill follows the base control's hover, and uses one help
// text for both tooltip and accessible name.
QuorCloseButton::QuorCloseButton(const QString& help, QWidget* parent) : QuorControl(parent)
{
    setFixedSize(30, 30);
    setHelp(help);
    setAccessibleName(help);
}

QColor QuorCloseButton::discColour(bool enabled, double hover)
{
    return mix(Palette::quorFillSubtle(), Palette::quorFill(), enabled ? hover : 0.0);
}

void QuorCloseButton::paintFace(QPainter& painter)
{
    // Margins of 3 + 24 + 3 centre the disc in the 30-point square, so presses just outside it
    // still count.
    const QRectF disc(3, 3, 24, 24);
    painter.setPen(Qt::NoPen);
    painter.setBrush(discColour(isEnabled(), hoverProgress()));
    painter.drawEllipse(disc);
    Symbols::paint(painter, disc, QStringLiteral("xmark"), 12, Palette::quorTextSecondary(), QFont::DemiBold);
}

} // namespace quor::ui
