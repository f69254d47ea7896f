// SPDX-License-Identifier: LicenseRef-Quor
#include "ui/WindowTheme.h"

#include "ui/Palette.h"

#include <QtGui/QPainter>

namespace quor::ui {

// Gives a window its flat dark colour through the palette and paints the layered backdrop
// separately: a vertical gradient, then the glows on top of it. Glow centres follow the widget's
// size while their radii are fixed, so paintEvent asks backdropGlows for them afresh at each
// paint.
QColor windowBackgroundColour()
{
    return QColor::fromRgbF(0.075f, 0.085f, 0.115f);
}

void applyWindowBackground(QWidget* window)
{
    if (window->property("quorBackgroundApplied").toBool())
        return;
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, windowBackgroundColour());
    window->setPalette(palette);
    window->setAutoFillBackground(true);
    window->setProperty("quorBackgroundApplied", true);
}

QList<BackdropGlow> backdropGlows(double width, double height)
{
    // The fade radius is smaller than the circle's, so a glow is already transparent at the
    // circle's edge and shows no rim: the first one fades out at 682 of 1100.
    return {
        {Palette::quorGlowSky(), {0.12 * width, -0.04 * height}, 1100, 760.0 / 2200.0, 0.085, 682},
        {Palette::quorGlowPeach(), {0.96 * width, 0.12 * height}, 420, 1520.0 / 840.0, 0.055, 243.6},
        {Palette::quorGlowMint(), {0.78 * width, 0.96 * height}, 820, 1280.0 / 1640.0, 0.05, 492},
    };
}

MQBackground::MQBackground(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void MQBackground::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient base(0, 0, 0, height());
    base.setColorAt(0, Palette::quorBackgroundTop());
    base.setColorAt(1, Palette::quorBackground());
    painter.fillRect(rect(), base);
    for (const BackdropGlow& glow : backdropGlows(width(), height())) {
        // Without save and restore, each glow's translate and scale would add to those of the glow
        // before.
        painter.save();
        painter.translate(glow.centre);
        painter.scale(1, glow.scaleY);
        QRadialGradient fade(QPointF(0, 0), glow.fadeRadius);
        fade.setColorAt(0, Palette::withOpacity(glow.colour, glow.startOpacity));
        fade.setColorAt(1, Palette::withOpacity(glow.colour, 0));
        painter.setPen(Qt::NoPen);
        painter.setBrush(fade);
        painter.drawEllipse(QPointF(0, 0), glow.circleRadius, glow.circleRadius);
        painter.restore();
    }
}

} // namespace quor::ui
