// SPDX-License-Identifier: LicenseRef-Quor
#include "scanviewer/ScanViewerLayers.h"

#include "ui/Fonts.h"
#include "ui/Glass.h"
#include "ui/Palette.h"
#include "ui/QuorControl.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>

#include <cmath>

namespace quor::scanviewer {

namespace {
// Paints two mouse-transparent glass overlays, a status pill with a turning spinner and a
// word-wrapped message. Both start hidden, so the owner has to show them, and both ignore a text
// equal to the current one. Showing the pill starts a timer that advances the spinner's phase, and
// hiding it stops the timer, so a hidden pill asks for no repaints.
constexpr double spinnerSide = 16.0;
}

StatusPill::StatusPill(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
}

void StatusPill::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    updateGeometry();
    update();
}

QSize StatusPill::sizeHint() const
{
    const QFontMetricsF metrics(ui::uiFont(13));
    // Margin 14, spinner 16, gap 8, text, margin 14: a text 100 wide gives 152. paintEvent uses
    // the same offsets, so change both together.
    return {static_cast<int>(std::ceil(14 + spinnerSide + 8 + metrics.horizontalAdvance(m_text) + 14)), 38};
}

void StatusPill::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    ui::paintGlass(painter, QRectF(rect()), 14, ui::glassLook(ui::QuorGlassWeight::small));
    ui::paintSpinner(painter, QRectF(14, (height() - spinnerSide) / 2, spinnerSide, spinnerSide), 0.8,
                     ui::Palette::quorText(), m_phase);
    painter.setFont(ui::uiFont(13));
    painter.setPen(ui::Palette::quorText());
    painter.drawText(QRectF(14 + spinnerSide + 8, 0, width(), height()), Qt::AlignVCenter | Qt::AlignLeft, m_text);
}

void StatusPill::showEvent(QShowEvent*)
{
    if (!m_timer)
        m_timer = startTimer(33);
}

void StatusPill::hideEvent(QHideEvent*)
{
    if (m_timer)
        killTimer(m_timer);
    // Zero lets the next showEvent start a new timer.
    m_timer = 0;
}

void StatusPill::timerEvent(QTimerEvent*)
{
    // About 30 ticks of 33 ms take the phase from 0 to 1, so one cycle lasts roughly a second.
    m_phase = std::fmod(m_phase + 0.033, 1.0);
    update();
}

MessageCapsule::MessageCapsule(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
}

void MessageCapsule::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    update();
}

QSize MessageCapsule::sizeFor(int maxWidth) const
{
    const QFontMetricsF metrics(ui::uiFont(13, QFont::Medium));
    // A limit of 200 leaves 172 for the text. The floor of 40 means that a limit under 68 can give
    // a wider capsule.
    const double inner = std::max(40, maxWidth - 28);
    const QRectF box = metrics.boundingRect(QRectF(0, 0, inner, 10000), Qt::AlignHCenter | Qt::TextWordWrap, m_text);
    return {static_cast<int>(std::ceil(box.width() + 28)), static_cast<int>(std::ceil(box.height() + 16))};
}

void MessageCapsule::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    ui::paintGlass(painter, QRectF(rect()), 14, ui::glassLook(ui::QuorGlassWeight::small));
    painter.setFont(ui::uiFont(13, QFont::Medium));
    painter.setPen(ui::Palette::quorText());
    painter.drawText(QRectF(rect()).adjusted(14, 8, -14, -8), Qt::AlignCenter | Qt::TextWordWrap, m_text);
}

} // namespace quor::scanviewer
