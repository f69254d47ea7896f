// SPDX-License-Identifier: LicenseRef-Quor
#include "ui/QuorAppMenuButton.h"

#include "ui/Glyphs.h"
#include "ui/HoverTooltip.h"
#include "ui/Palette.h"
#include "ui/QuorMenuList.h"

#include <QtGui/QPainter>
#include <QtWidgets/QGraphicsDropShadowEffect>

#include <cmath>

namespace quor::ui {

// Builds the application menu's rows, its summary text and the round button that opens it. The
// entry table feeds both the rows and the tooltip, so a changed title reaches both. The button
// keeps only the hint flag and the bubble timer itself; state() joins them with the open and hover
// flags, and the ring, tooltip and hint are worked out from that snapshot. Changes to the menu,
// the hint or the timer go through refresh().
AppMenuEntry appMenuEntry(QuorAppMenuItem item)
{
    switch (item) {
    case QuorAppMenuItem::settings:
        return {QStringLiteral("settings"), QStringLiteral("Настройки…"), QStringLiteral("gearshape"),
                QStringLiteral("Ctrl+,")};
    case QuorAppMenuItem::guide:
        // The guide leaves the switch here and shares the final return, so the function has a
        // result on every path.
        break;
    }
    return {QStringLiteral("guide"), QStringLiteral("Инструкция"), QStringLiteral("book"), {}};
}

QList<QuorAppMenuItem> allAppMenuItems()
{
    return {QuorAppMenuItem::settings, QuorAppMenuItem::guide};
}

QString appMenuSummary(const QList<QuorAppMenuItem>& items)
{
    QStringList titles;
    for (qsizetype i = 0; i < items.size(); ++i) {
        QString title = appMenuEntry(items[i]).title.remove(QStringLiteral("…"));
        // Only the first title keeps its capital, so the two entries read as one phrase:
        // "Настройки, инструкция".
        titles << (i == 0 ? title : title.toLower());
    }
    return titles.join(QStringLiteral(", "));
}

void fillAppMenu(QuorMenuList& list, const QList<QuorAppMenuItem>& items,
                 const std::function<void(QuorAppMenuItem)>& onPick)
{
    for (const QuorAppMenuItem item : items) {
        const AppMenuEntry entry = appMenuEntry(item);
        QuorMenuItem::Options options;
        options.title = entry.title;
        options.icon = entry.icon;
        options.trailing = entry.trailing;
        // Copies the callback and the item into the row, because both the reference parameter and
        // the loop variable may be gone by the time the row is clicked.
        list.addItem(options, [onPick, item] { onPick(item); });
    }
}

QColor AppMenuButtonState::ringColour() const
{
    // Open wins over hover, so the ring stays in the accent colour while the pointer rests on the
    // button of an open menu.
    if (open)
        return Palette::withOpacity(Palette::quorAccent(), 0.8);
    if (hover)
        return Palette::white(0.34);
    return Palette::quorStroke();
}

QString AppMenuButtonState::tooltipText() const
{
    // An empty text while the menu or the hint bubble shows keeps the tooltip from competing with
    // them.
    if (open || showsBubble())
        return {};
    return appMenuSummary(allAppMenuItems());
}

void paintQuorMark(QPainter& painter, const QRectF& circle)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(circle.topLeft(), circle.bottomRight());
    fill.setColorAt(0, QColor(96, 172, 255));
    fill.setColorAt(1, QColor(28, 72, 150));
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(circle);
    // A fifth of the width on each side leaves the tooth the middle 60 %: a circle 37 wide has
    // insets of 7.4 and a tooth box of 22.2.
    const double inset = circle.width() * 0.2;
    painter.fillPath(toothShape(circle.adjusted(inset, inset, -inset, -inset)), QColor(255, 255, 255, 235));
    painter.restore();
}

QuorAppMenuButton::QuorAppMenuButton(double markSize, QWidget* parent)
    : QuorMenuHost(ArrowEdge::bottom, appMenuSummary(allAppMenuItems()), 216.0,
                   [this](QuorMenuList& list) {
                       fillAppMenu(list, allAppMenuItems(), [this](QuorAppMenuItem item) {
                           // The row has closed the menu already.
                           if (item == QuorAppMenuItem::settings)
                               emit settingsRequested();
                           else
                               emit guideRequested();
                       });
                   },
                   parent),
      m_markSize(markSize)
{
    const int side = static_cast<int>(std::ceil(markSize));
    setFixedSize(side, side);
    setAccessibleName(QStringLiteral("Меню Quor"));
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(QColor(0, 0, 0, 92));
    shadow->setBlurRadius(7);
    shadow->setOffset(0, 4);
    setGraphicsEffect(shadow);
    m_bubbleDelay.setSingleShot(true);
    m_bubbleDelay.setInterval(600);
    connect(&m_bubbleDelay, &QTimer::timeout, this, [this] {
        // Stays true from here on, so a hint that becomes pending later shows its bubble at once
        // if the menu is closed.
        m_bubbleReady = true;
        refresh();
    });
    connect(this, &QuorMenuHost::openChanged, this, &QuorAppMenuButton::refresh);
}

void QuorAppMenuButton::setHintPending(bool pending)
{
    if (m_hintPending == pending)
        return;
    m_hintPending = pending;
    refresh();
}

AppMenuButtonState QuorAppMenuButton::state() const
{
    // Filled by position: the order has to match the fields of AppMenuButtonState, and as all four
    // are bools the compiler would not notice a swap.
    return {isOpen() || previewOpen(), hovered(), m_hintPending, m_bubbleReady};
}

QSize QuorAppMenuButton::sizeHint() const
{
    return size();
}

void QuorAppMenuButton::refresh()
{
    hoverTooltip(this, state().tooltipText(), false);
    update();
    emit hintViewsChanged();
}

void QuorAppMenuButton::showEvent(QShowEvent* event)
{
    QuorMenuHost::showEvent(event);
    // The delay counts from the first show. Showing the button again neither restarts a running
    // timer nor repeats a finished one.
    if (!m_bubbleReady && !m_bubbleDelay.isActive())
        m_bubbleDelay.start();
}

void QuorAppMenuButton::enterEvent(QEnterEvent* event)
{
    QuorMenuHost::enterEvent(event);
    // Hover changes only the ring, not the tooltip text or the hint, so a repaint is enough and
    // hintViewsChanged stays quiet.
    update();
}

void QuorAppMenuButton::leaveEvent(QEvent* event)
{
    QuorMenuHost::leaveEvent(event);
    update();
}

void QuorAppMenuButton::paintHostFace(QPainter& painter, bool)
{
    // Inset by half the pen's width: for a mark of 38 the circle runs from 0.5 to 37.5, and the
    // ring's outer edge just reaches the widget's border.
    const QRectF circle(0.5, 0.5, m_markSize - 1, m_markSize - 1);
    paintQuorMark(painter, circle);
    painter.setPen(QPen(state().ringColour(), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(circle);
}

} // namespace quor::ui
