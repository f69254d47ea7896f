// SPDX-License-Identifier: LicenseRef-Quor
#include "ui/QuorPanelButton.h"

#include "ui/Fonts.h"
#include "ui/Glass.h"
#include "ui/Palette.h"
#include "ui/QuorAIBadge.h"
#include "ui/Symbols.h"

#include <QtGui/QPainter>

#include <cmath>

namespace quor::ui {

// Draws a rounded panel button whose content, an optional leading slot, a title and an optional
// badge, is centred as one group. contentWidth measures that group for both sizeHint and
// paintFace, so a change to a gap or font in the painting has to be repeated there. Colours and
// opacity come from panelButtonLook, and setters that can alter the width also ask for a new
// layout.
PanelButtonLook panelButtonLook(bool prominent, bool enabled, bool busy)
{
    PanelButtonLook look;
    look.foreground = prominent ? Palette::quorInkOnAccent() : Palette::quorText();
    look.fill = prominent ? Palette::quorAccent() : Palette::quorFillSubtle();
    look.border = prominent ? QColor(Qt::transparent) : Palette::quorStroke();
    // A busy button keeps full opacity even when disabled, so its spinner is not dimmed.
    look.opacity = enabled || busy ? 1.0 : 0.45;
    return look;
}

QuorPanelButton::QuorPanelButton(QString title, QString icon, QWidget* parent)
    : QuorControl(parent), m_title(std::move(title)), m_icon(std::move(icon))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedHeight(30);
}

void QuorPanelButton::setTitle(const QString& title)
{
    if (title == m_title)
        return;
    m_title = title;
    updateGeometry();
    update();
}

void QuorPanelButton::setAI(bool ai)
{
    m_ai = ai;
    updateGeometry();
    update();
}

void QuorPanelButton::setBusy(bool busy)
{
    m_busy = busy;
    setSpinning(busy);
    updateGeometry();
    update();
}

void QuorPanelButton::setProminent(bool prominent)
{
    m_prominent = prominent;
    update();
}

double QuorPanelButton::contentWidth() const
{
    double width = QFontMetricsF(uiFont(12, QFont::Medium)).horizontalAdvance(m_title);
    if (hasLeading()) {
        // Without an icon, the AI mark is text in the leading slot, which grows past 14 pt if the
        // letters need it.
        const double leading = m_icon.isEmpty() && m_ai
                                   ? std::max(14.0, QFontMetricsF(uiFont(14, QFont::DemiBold)).horizontalAdvance(QStringLiteral("AI")))
                                   : 14.0;
        width += leading + 6;
    }
    // With an icon the mark becomes a badge after the title. A 70 pt title, an icon and, say, a 20
    // pt badge give 70 + 20 + 26 = 116.
    if (m_ai && !m_icon.isEmpty())
        width += 6 + QuorAIBadge::badgeSize().width();
    return width;
}

QSize QuorPanelButton::sizeHint() const
{
    // Leaves 10 pt on each side, since the group is centred: content of 116 gives a width of 136
    // and starts at x 10.
    return {static_cast<int>(std::ceil(contentWidth() + 20)), 30};
}

double QuorPanelButton::faceOpacity() const
{
    return panelButtonLook(m_prominent, isEnabled(), m_busy).opacity;
}

void QuorPanelButton::paintFace(QPainter& painter)
{
    const PanelButtonLook look = panelButtonLook(m_prominent, isEnabled(), m_busy);
    const QRectF plate = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.fillPath(roundedRect(plate, 10), look.fill);
    painter.setPen(QPen(look.border, 1));
    painter.drawPath(roundedRect(plate, 10));
    double x = QRectF(rect()).center().x() - contentWidth() / 2;
    const double midY = QRectF(rect()).center().y();
    if (hasLeading()) {
        const bool aiText = m_icon.isEmpty() && m_ai;
        const double leading = aiText ? std::max(14.0, QFontMetricsF(uiFont(14, QFont::DemiBold)).horizontalAdvance(QStringLiteral("AI"))) : 14.0;
        const QRectF box(x, midY - 7, leading, 14);
        // The spinner takes the place of the icon or AI text within the same slot, so the title
        // does not shift when a button that already has one turns busy.
        if (m_busy) {
            paintSpinner(painter, box, 0.8, look.foreground, spinnerPhase());
        } else if (!m_icon.isEmpty()) {
            Symbols::paint(painter, box, m_icon, 13, look.foreground, QFont::Medium);
        } else if (aiText) {
            painter.setPen(look.foreground);
            painter.setFont(uiFont(14, QFont::DemiBold));
            // The slot is 14 pt tall, so the text gets a larger box, 20 pt tall, around the same
            // centre.
            painter.drawText(box.adjusted(-2, -3, 2, 3), Qt::AlignCenter, QStringLiteral("AI"));
        }
        x += leading + 6;
    }
    const QFont font = uiFont(12, QFont::Medium);
    const double titleWidth = QFontMetricsF(font).horizontalAdvance(m_title);
    painter.setFont(font);
    painter.setPen(look.foreground);
    painter.drawText(QRectF(x, 0, titleWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, m_title);
    // Same condition as in contentWidth; without an icon the leading text already carries the
    // mark.
    if (m_ai && !m_icon.isEmpty())
        QuorAIBadge::paint(painter, QPointF(x + titleWidth + 6, midY - 8));
}

} // namespace quor::ui
