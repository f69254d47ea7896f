// SPDX-License-Identifier: LicenseRef-Quor
#include "anatomymode/WaitNote.h"

#include "ui/Fonts.h"
#include "ui/Palette.h"
#include "ui/QuorControl.h"

#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>

namespace quor::anatomymode {

namespace {
// Paints a waiting note as one vertically centred column, a bar or a spinner over a line of text.
// Whether m_fraction holds a value picks the drawing and, when the note is shown, decides if the
// timer starts. Each timer tick moves m_phase and asks for a repaint, which hands the phase to the
// spinner; hiding the note stops the ticks.
constexpr double kBarWidth = 260.0;
constexpr double kBarHeight = 4.0;
constexpr double kSpinner = 16.0;
constexpr double kSpacing = 12.0;
} // namespace

WaitNote::WaitNote(QString text, std::optional<double> fraction, QWidget* parent)
    : QWidget(parent), m_text(std::move(text)), m_fraction(fraction)
{
    // Holds only because paintEvent fills the whole rect with black first: Qt no longer erases the
    // background for this widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAccessibleName(m_text);
    m_spin.setInterval(33);
    connect(&m_spin, &QTimer::timeout, this, [this] {
        // A tick of 33 ms adds 0.033, so a turn takes about one second; fmod wraps 0.99 + 0.033 to
        // about 0.023.
        m_phase = std::fmod(m_phase + 0.033, 1.0);
        update();
    });
}

void WaitNote::setFraction(double fraction)
{
    fraction = std::clamp(fraction, 0.0, 1.0);
    // An empty optional never equals a number, so the first call on a spinner note gets past this
    // check and turns it into a bar.
    if (m_fraction == fraction)
        return;
    m_fraction = fraction;
    update();
}

void WaitNote::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_fraction)
        m_spin.start();
}

void WaitNote::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_spin.stop();
}

void WaitNote::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), Qt::black);
    const QFont font = ui::uiFont(13);
    const double textHeight = QFontMetricsF(font).height();
    const double top = m_fraction ? kBarHeight : kSpinner;
    // With a height of 600, a bar and a text height of 16, y is (600 - (4 + 12 + 16)) / 2 = 284.
    const double y = (height() - (top + kSpacing + textHeight)) / 2.0;
    if (m_fraction) {
        const QRectF bar((width() - kBarWidth) / 2.0, y, kBarWidth, kBarHeight);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ui::Palette::quorTrack());
        painter.drawRoundedRect(bar, kBarHeight / 2.0, kBarHeight / 2.0);
        // At 0 only the track shows; at 0.5 the accent part is 130 of the 260 wide.
        if (*m_fraction > 0.0) {
            painter.setBrush(ui::Palette::quorAccent());
            painter.drawRoundedRect(QRectF(bar.topLeft(), QSizeF(bar.width() * *m_fraction, bar.height())),
                                    kBarHeight / 2.0, kBarHeight / 2.0);
        }
    } else {
        ui::paintSpinner(painter, QRectF((width() - kSpinner) / 2.0, y, kSpinner, kSpinner), 1.0,
                         ui::Palette::quorTextTertiary(), m_phase);
    }
    painter.setFont(font);
    painter.setPen(ui::Palette::quorTextTertiary());
    painter.drawText(QRectF(0, y + top + kSpacing, width(), textHeight), Qt::AlignHCenter | Qt::AlignTop, m_text);
}

} // namespace quor::anatomymode
