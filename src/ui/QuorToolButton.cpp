// SPDX-License-Identifier: LicenseRef-Quor
#include "ui/QuorToolButton.h"

#include "ui/Fonts.h"
#include "ui/Glass.h"
#include "ui/Palette.h"
#include "ui/QuorAIBadge.h"
#include "ui/Symbols.h"

#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>

namespace quor::ui {

// Computes the look and size of a tool button and paints it from its options and its active, busy,
// enabled and hover states. toolButtonLook() turns the states into colours and opacity, and
// iconKind() picks what stands in the icon's place. The width methods build on that choice, and
// paintFace() uses the same widths to centre icon, label and badge as one group. A new kind of
// icon therefore has to be added to the choice, to its width and to the painting together.
ToolButtonLook toolButtonLook(bool active, bool enabled, bool busy, double hover)
{
    ToolButtonLook look;
    look.foreground = active ? Palette::quorAccent() : Palette::quorTextSecondary();
    // An active button has a fixed accent fill and ignores hover. Otherwise the white fill follows
    // the hover progress, 0.03 at half way, and stays at 0 while disabled.
    look.fill = active ? Palette::withOpacity(Palette::quorAccent(), 0.26) : Palette::white(0.06 * (enabled ? hover : 0.0));
    look.border = active ? Palette::withOpacity(Palette::quorAccent(), 0.55) : QColor(Qt::transparent);
    // Only a button that is disabled and neither active nor busy is dimmed, so a running action
    // stays readable even while it cannot be clicked.
    look.opacity = enabled || active || busy ? 1.0 : 0.38;
    return look;
}

QuorToolButton::QuorToolButton(Options options, QWidget* parent) : QuorControl(parent), m_options(std::move(options))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Without a label the accessible name is left as it is, so an owner of an icon-only button can
    // set its own.
    if (!m_options.label.isEmpty())
        setAccessibleName(m_options.label);
}

void QuorToolButton::setOptions(Options options)
{
    m_options = std::move(options);
    if (!m_options.label.isEmpty())
        setAccessibleName(m_options.label);
    updateGeometry();
    update();
}

void QuorToolButton::setActive(bool active)
{
    m_active = active;
    update();
}

void QuorToolButton::setBusy(bool busy)
{
    m_busy = busy;
    setSpinning(busy);
    update();
}

ToolButtonIcon QuorToolButton::iconKind() const
{
    // The order is the precedence: a shape wins over a symbol, and either wins over the "AI" text.
    // A busy button with none of these still gets a place for the spinner.
    if (m_options.iconShape)
        return ToolButtonIcon::shape;
    if (!m_options.icon.isEmpty())
        return ToolButtonIcon::symbol;
    if (m_options.ai)
        return ToolButtonIcon::aiText;
    if (m_busy)
        return ToolButtonIcon::busySpace;
    return ToolButtonIcon::none;
}

bool QuorToolButton::showsBadge() const
{
    const auto kind = iconKind();
    // When "AI" itself stands in the icon's place, a badge would say the same thing twice.
    return !m_options.label.isEmpty() && m_options.ai && (kind == ToolButtonIcon::shape || kind == ToolButtonIcon::symbol);
}

double QuorToolButton::iconWidth() const
{
    switch (iconKind()) {
    case ToolButtonIcon::shape:
        return m_options.iconSize;
    case ToolButtonIcon::symbol:
        return Symbols::side(m_options.iconSize);
    case ToolButtonIcon::aiText:
        // The font choice has to match the one in paintFace(), or the text would not fit its
        // measured box.
        return QFontMetricsF(uiFont(m_options.iconSize >= 18 ? 16 : 14, QFont::DemiBold))
            .horizontalAdvance(QStringLiteral("AI"));
    case ToolButtonIcon::busySpace:
        return 16;
    case ToolButtonIcon::none:
        break;
    }
    return 0;
}

double QuorToolButton::contentWidth() const
{
    double width = iconWidth();
    if (!m_options.label.isEmpty()) {
        const double label = QFontMetricsF(uiFont(12, QFont::Medium)).horizontalAdvance(m_options.label);
        // The gap of 6 belongs between icon and label, so it is left out when there is no icon: 16
        // + 6 + 40 = 62, but 40 for the label alone.
        width += (width > 0 ? 6 : 0) + label;
        if (showsBadge())
            width += 6 + QuorAIBadge::badgeSize().width();
    }
    return width;
}

QSize QuorToolButton::sizeHint() const
{
    const double padding = m_options.label.isEmpty() ? 0 : 10;
    // The minimum applies to the content before padding. With a label and a minimum of 50, content
    // of 30 gives 70 and content of 62 gives 82.
    const double width = std::max(m_options.minWidth, contentWidth()) + 2 * padding;
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(m_options.height))};
}

double QuorToolButton::faceOpacity() const
{
    // Hover is passed as 0 because the opacity does not depend on it.
    return toolButtonLook(m_active, isEnabled(), m_busy, 0).opacity;
}

void QuorToolButton::paintFace(QPainter& painter)
{
    const ToolButtonLook look = toolButtonLook(m_active, isEnabled(), m_busy, hoverProgress());
    const QRectF plate = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.fillPath(roundedRect(plate, 10), look.fill);
    painter.setPen(QPen(look.border, 1));
    painter.drawPath(roundedRect(plate, 10));

    // Left edge of the centred group: in a button 100 wide, content of 62 starts at 50 - 31 = 19,
    // and a label after a 16 pt icon at 19 + 22 = 41.
    double x = QRectF(rect()).center().x() - contentWidth() / 2;
    const double midY = QRectF(rect()).center().y();
    const double iconW = iconWidth();
    const QRectF iconBox(x, midY - std::max(iconW, 16.0) / 2, iconW, std::max(iconW, 16.0));
    if (!m_busy) {
        switch (iconKind()) {
        case ToolButtonIcon::shape: {
            const double side = m_options.iconSize;
            // The scale applies first, so the shape is expected in a unit square: (0, 0) lands on
            // the box's top left and (1, 1) on x + side, midY + side / 2.
            QTransform toBox = QTransform::fromTranslate(x, midY - side / 2).scale(side, side);
            painter.fillPath(toBox.map(*m_options.iconShape), look.foreground);
            break;
        }
        case ToolButtonIcon::symbol:
            Symbols::paint(painter, iconBox, m_options.icon, m_options.iconSize, look.foreground);
            break;
        case ToolButtonIcon::aiText:
            painter.setPen(look.foreground);
            painter.setFont(uiFont(m_options.iconSize >= 18 ? 16 : 14, QFont::DemiBold));
            painter.drawText(iconBox, Qt::AlignCenter, QStringLiteral("AI"));
            break;
        case ToolButtonIcon::busySpace:
        case ToolButtonIcon::none:
            break;
        }
    } else {
        // The spinner takes the icon's own box, so the label does not shift against it. While busy
        // the box is never empty, since a button without an icon gets the 16 pt place.
        paintSpinner(painter, iconBox, 1.0, look.foreground, spinnerPhase());
    }
    if (m_options.label.isEmpty())
        return;
    // Moves on to the label with the same gap rule as contentWidth().
    x += iconW > 0 ? iconW + 6 : 0;
    const QFont font = uiFont(12, QFont::Medium);
    const double labelWidth = QFontMetricsF(font).horizontalAdvance(m_options.label);
    painter.setFont(font);
    painter.setPen(look.foreground);
    painter.drawText(QRectF(x, 0, labelWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, m_options.label);
    if (showsBadge())
        QuorAIBadge::paint(painter, QPointF(x + labelWidth + 6, midY - 8));
}

} // namespace quor::ui
