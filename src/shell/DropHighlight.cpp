// SPDX-License-Identifier: LicenseRef-Quor
#include "shell/DropHighlight.h"

#include "shell/ShellColors.h"

#include <QtCore/QVariantAnimation>
#include <QtGui/QPainter>

namespace quor::shell {

// One animated level between 0 and 1 drives the whole highlight: `setTargeted` picks its end
// value, each animation step stores it, shows or hides the widget and repaints, and `paintEvent`
// scales both opacities by it.
DropHighlight::DropHighlight(QWidget* parent) : QWidget(parent), m_fade(new QVariantAnimation(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    m_fade->setDuration(150);
    m_fade->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_level = value.toDouble();
        setVisible(m_level > 0.001);
        update();
    });
    hide();
}

void DropHighlight::setTargeted(bool targeted)
{
    m_fade->stop();
    // Starting from the current level keeps a reversal from jumping: a drag that leaves at 0.4
    // fades from 0.4 to 0, still over 150 ms.
    m_fade->setStartValue(m_level);
    m_fade->setEndValue(targeted ? 1.0 : 0.0);
    m_fade->start();
}

void DropHighlight::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), ui::Palette::withOpacity(ui::QuorPalette::accent(), 0.1 * m_level));
    QPen pen(ui::Palette::withOpacity(ui::QuorPalette::accent(), 0.9 * m_level), 2.0);
    pen.setDashPattern({5.0, 5.0}); // in pen widths: 10 points drawn, 10 open
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The 2-point pen is centred on the path, so the straight sides cover 7 to 9 points from the
    // edge.
    painter.drawRoundedRect(QRectF(rect()).adjusted(8, 8, -8, -8), 14, 14);
}

} // namespace quor::shell
