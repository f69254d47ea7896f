// SPDX-License-Identifier: LicenseRef-Quor
#include "ui/QuorButton.h"

#include "ui/Fonts.h"
#include "ui/Palette.h"
#include "ui/Symbols.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <cmath>

namespace quor::ui {

// Maps a button's kind and state to colours, opacity and lift, and draws a capsule from them.
// Painting and opacity both ask quorButtonLook afresh, so a state change leaves no cached colours
// to renew. Setters that can change the size go through relayout, while kind and busy just
// repaint. sizeHint and paintFace use the same font, icon and gap sizes and must be changed
// together, or the centred content no longer matches its padding.
QuorButtonLook quorButtonLook(QuorButtonKind kind, bool enabled, bool busy, double hover)
{
    QuorButtonLook look;
    switch (kind) {
    case QuorButtonKind::primary:
        look = {Palette::quorInkOnAccent(), Palette::quorAccent(), Qt::transparent};
        break;
    case QuorButtonKind::ghost:
        look = {Palette::quorText(), Palette::quorFill(), Palette::quorStroke()};
        break;
    case QuorButtonKind::danger:
        look = {Palette::quorDanger(), Qt::transparent, Palette::withOpacity(Palette::quorDanger(), 0.7)};
        break;
    }
    // Busy keeps a disabled button at full opacity; disabled and idle gives 0.45. The lift follows
    // enabled alone, so a disabled busy button stays opaque but does not rise.
    look.opacity = enabled || busy ? 1.0 : 0.45;
    look.lift = enabled ? hover : 0.0;
    return look;
}

QuorButton::QuorButton(QString title, QuorButtonKind kind, QWidget* parent)
    : QuorControl(parent), m_title(std::move(title)), m_kind(kind)
{
    relayout();
}

void QuorButton::setTitle(const QString& title)
{
    m_title = title;
    relayout();
}

void QuorButton::setIcon(const QString& symbol)
{
    m_icon = symbol;
    if (!symbol.isEmpty())
        Symbols::prepare(symbol, m_compact ? 12 : 13, QFont::DemiBold);
    relayout();
}

void QuorButton::setKind(QuorButtonKind kind)
{
    m_kind = kind;
    update();
}

void QuorButton::setCompact(bool compact)
{
    m_compact = compact;
    relayout();
}

void QuorButton::setFill(bool fill)
{
    m_fill = fill;
    relayout();
}

// The size does not depend on busy, so there is no relayout: the timer started here redraws the
// turning spinner, and update shows the change at once.
void QuorButton::setBusy(bool busy)
{
    m_busy = busy;
    setSpinning(busy);
    update();
}

void QuorButton::relayout()
{
    setSizePolicy(m_fill ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedHeight(m_compact ? 30 : 36);
    updateGeometry();
    update();
}

QSize QuorButton::sizeHint() const
{
    const QFontMetricsF metrics(uiFont(m_compact ? 13 : 14, QFont::DemiBold));
    double content = metrics.horizontalAdvance(m_title);
    if (!m_icon.isEmpty())
        content += Symbols::side(m_compact ? 12 : 13) + 6;
    const double padding = m_compact ? 14 : 20;
    // Rounding up keeps a fractional text width from being cut: a compact title 50.3 wide without
    // an icon gives 50.3 + 28 = 78.3, so 79 x 30.
    return {static_cast<int>(std::ceil(content + 2 * padding)), m_compact ? 30 : 36};
}

double QuorButton::faceOpacity() const
{
    return quorButtonLook(m_kind, isEnabled(), m_busy, 0).opacity;
}

void QuorButton::paintFace(QPainter& painter)
{
    const QuorButtonLook look = quorButtonLook(m_kind, isEnabled(), m_busy, hoverProgress());
    painter.translate(0, -look.lift);
    // The half-point inset keeps the 1 pt outline inside the widget: a height of 36 leaves a box
    // of 35 and a radius of 17.5.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = box.height() / 2;
    QPainterPath capsule;
    capsule.addRoundedRect(box, radius, radius);
    painter.fillPath(capsule, look.fill);
    painter.setPen(QPen(look.border, 1));
    painter.drawPath(capsule);

    const QFont font = uiFont(m_compact ? 13 : 14, QFont::DemiBold);
    const QFontMetricsF metrics(font);
    const double iconSide = m_icon.isEmpty() ? 0 : Symbols::side(m_compact ? 12 : 13);
    const double content = metrics.horizontalAdvance(m_title) + (m_icon.isEmpty() ? 0 : iconSide + 6);
    double x = box.center().x() - content / 2;
    const double midY = box.center().y();
    const double spinnerScale = m_compact ? 0.7 : 0.8;
    if (!m_icon.isEmpty()) {
        const QRectF iconBox(x, midY - iconSide / 2, iconSide, iconSide);
        if (m_busy)
            paintSpinner(painter, iconBox, spinnerScale, look.foreground, spinnerPhase());
        else
            Symbols::paint(painter, iconBox, m_icon, m_compact ? 12 : 13, look.foreground, QFont::DemiBold);
        x += iconSide + 6;
    } else if (m_busy) {
        // In the left padding, before the title, so the title does not move.
        const double shift = m_compact ? 15 : 19;
        // In a regular button the spinner's centre lies 12 left of the title and its radius is
        // 5.6, so it stays within the 20 of padding.
        paintSpinner(painter, QRectF(x - shift, midY - 7, 14, 14), spinnerScale, look.foreground, spinnerPhase());
    }
    painter.setFont(font);
    painter.setPen(look.foreground);
    painter.drawText(QRectF(x, box.top(), metrics.horizontalAdvance(m_title) + 1, box.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, m_title);
}

} // namespace quor::ui
