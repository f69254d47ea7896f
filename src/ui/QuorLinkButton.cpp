// SPDX-License-Identifier: LicenseRef-Quor
#include "ui/QuorLinkButton.h"

#include "ui/Fonts.h"
#include "ui/Palette.h"

#include <QtGui/QPainter>

#include <cmath>

namespace quor::ui {

// Paints and sizes a one-line text button, with its colour, underline and opacity derived from
// four flags in linkButtonLook. The busy state links sizing and painting: sizeHint adds the same
// 20 pt by which paintFace moves the title past the spinner, so the two numbers must change
// together.
LinkButtonLook linkButtonLook(bool quiet, bool enabled, bool busy, bool hovered)
{
    return {quiet ? Palette::quorTextTertiary() : Palette::quorAccent(), hovered && enabled,
            enabled || busy ? 1.0 : 0.45};
}

QuorLinkButton::QuorLinkButton(QString title, bool quiet, QWidget* parent)
    : QuorControl(parent), m_title(std::move(title)), m_quiet(quiet)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

void QuorLinkButton::setBusy(bool busy)
{
    m_busy = busy;
    setSpinning(busy);
    // The spinner column changes the width, so the layout has to ask for the size again; setQuiet
    // changes colour only and just repaints.
    updateGeometry();
    update();
}

void QuorLinkButton::setQuiet(bool quiet)
{
    m_quiet = quiet;
    update();
}

QSize QuorLinkButton::sizeHint() const
{
    const double title = QFontMetricsF(uiFont(14, QFont::Medium)).horizontalAdvance(m_title);
    // Rounds up so that a fractional title width still fits: 61.3 gives 62, or 82 while busy.
    return {static_cast<int>(std::ceil(title + (m_busy ? 20 : 0))), 30};
}

void QuorLinkButton::paintFace(QPainter& painter)
{
    const LinkButtonLook look = linkButtonLook(m_quiet, isEnabled(), m_busy, hovered());
    double x = 0;
    if (m_busy) {
        paintSpinner(painter, QRectF(0, height() / 2.0 - 7, 14, 14), 0.8, look.colour, spinnerPhase());
        x = 20;
    }
    QFont font = uiFont(14, QFont::Medium);
    font.setUnderline(look.underline);
    painter.setFont(font);
    painter.setPen(look.colour);
    painter.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, m_title);
}

} // namespace quor::ui
