// SPDX-License-Identifier: LicenseRef-Quor
#include "cephview/CephViewWidgets.h"

#include "ui/Fonts.h"
#include "ui/QuorControl.h"

#include <QtGui/QPainter>

#include <cmath>

namespace quor::cephview {

// Draws a small busy spinner, and makes coloured text labels, for the ceph screen. A timer moves
// the spinner's phase and asks for a repaint; the show and hide events start and stop it, so a
// hidden spinner costs no ticks.
CephSpinner::CephSpinner(double side, QColor colour, QWidget* parent) : QWidget(parent), m_colour(colour)
{
    const int size = static_cast<int>(std::lround(side));
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_timer.setInterval(33);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // Steps of 0.033 every 33 ms take the phase from 0 to 1 in about a second, then it wraps.
        m_phase = std::fmod(m_phase + 0.033, 1.0);
        update();
    });
}

void CephSpinner::showEvent(QShowEvent*)
{
    m_timer.start();
}

void CephSpinner::hideEvent(QHideEvent*)
{
    m_timer.stop();
}

void CephSpinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The scale is 1 at a side of 16.
    ui::paintSpinner(painter, QRectF(rect()), width() / 16.0, m_colour, m_phase);
}

QLabel* cephLabel(const QString& text, double size, QFont::Weight weight, const QColor& colour, QWidget* parent,
                  bool monospaced)
{
    auto* label = new QLabel(text, parent);
    label->setFont(ui::uiFont(size, weight, monospaced));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

} // namespace quor::cephview
