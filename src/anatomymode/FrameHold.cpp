// SPDX-License-Identifier: LicenseRef-Quor
#include "anatomymode/FrameHold.h"

#include "ui/Fonts.h"
#include "ui/Palette.h"
#include "ui/QuorControl.h"

#include <QtGui/QPainter>

#include <cmath>

namespace quor::anatomymode {

namespace {
// Paints a dimmed still, a dark plate, a spinner and one line of text, in that order, so each lies
// over the one before. A timer moves the spinner's phase and asks for repaints, while the running
// flag selects the text that both the painting and the accessible name use.
constexpr double kHoldSpinner = 16.0;
constexpr double kHoldSpacing = 12.0;
constexpr double kHoldPlatePadding = 14.0;
/// How much of the still shows through the veil: enough to see where the view stood,
/// dim enough to tell it is not live.
constexpr double kHoldVeil = 0.45;
} // namespace

FrameHold::FrameHold(QImage still, QWidget* parent) : QWidget(parent), m_still(std::move(still))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(text());
    m_spin.setInterval(33);
    connect(&m_spin, &QTimer::timeout, this, [this] {
        // Each 33 ms tick adds 0.033, so a cycle takes about a second; the wrap keeps the phase
        // below 1.
        m_phase = std::fmod(m_phase + 0.033, 1.0);
        update();
    });
}

QString FrameHold::text() const
{
    return QString::fromUtf8(m_teethRunning ? teethText : drawingText);
}

void FrameHold::setTeethRunning(bool running)
{
    if (running == m_teethRunning)
        return;
    m_teethRunning = running;
    // The accessible name is a stored copy of the line, so it must be set again after the flag
    // changes.
    setAccessibleName(text());
    update();
}

void FrameHold::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Ticks run only between show and hide, so a hidden hold asks for no repaints.
    m_spin.start();
}

void FrameHold::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_spin.stop();
}

void FrameHold::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Without a still this black fill remains the whole backdrop.
    painter.fillRect(rect(), Qt::black);
    if (!m_still.isNull()) {
        painter.drawImage(QRectF(rect()), m_still);
        painter.fillRect(rect(), QColor(0, 0, 0, static_cast<int>(255 * kHoldVeil)));
    }
    const QFont font = ui::uiFont(13);
    const QFontMetricsF metrics(font);
    const double textHeight = metrics.height();
    // Centres spinner, gap and text as one block: height 400 with a text height of 16 gives (400 -
    // 44) / 2 = 178.
    const double y = (height() - (kHoldSpinner + kHoldSpacing + textHeight)) / 2.0;
    // A dark plate keeps the line legible over a bright still.
    const double plateWidth = metrics.horizontalAdvance(text()) + 2 * kHoldPlatePadding;
    // The padding extends the plate on all sides without moving the block; in that example it
    // starts at 164 and is 72 high.
    const QRectF plate((width() - plateWidth) / 2.0, y - kHoldPlatePadding, plateWidth,
                       kHoldSpinner + kHoldSpacing + textHeight + 2 * kHoldPlatePadding);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 170));
    painter.drawRoundedRect(plate, 10.0, 10.0);
    ui::paintSpinner(painter, QRectF((width() - kHoldSpinner) / 2.0, y, kHoldSpinner, kHoldSpinner), 1.0,
                     ui::Palette::quorText(), m_phase);
    painter.setFont(font);
    painter.setPen(ui::Palette::quorTextSecondary());
    painter.drawText(QRectF(0, y + kHoldSpinner + kHoldSpacing, width(), textHeight), Qt::AlignHCenter | Qt::AlignTop,
                     text());
}

} // namespace quor::anatomymode
