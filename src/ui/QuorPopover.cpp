// SPDX-License-Identifier: LicenseRef-Quor
#include "ui/QuorPopover.h"

#include "ui/Glass.h"
#include "ui/Palette.h"
#include "ui/QuorPopTransition.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace quor::ui {

namespace {
// Places, paints and closes a popup window whose arrow points at an anchor rectangle. showAt sizes
// the window, picks a screen and stores it with the anchor; placePopover turns them into a
// position and an arrow offset. Later resizes run keepPopoverInside on the stored pair. Painting
// reads only the edge and the last offset, so the offset has to be renewed whenever the size or
// position changes. Hiding the window ends in the closed signal and then in its deletion.
constexpr int kArrow = kPopoverArrow;
constexpr int kPopoverGap = 2;     // between anchor and arrow tip
constexpr int kPopoverMargin = 8;  // to the screen edges
constexpr double kRadius = 12;

bool vertical(ArrowEdge edge)
{
    return edge == ArrowEdge::top || edge == ArrowEdge::bottom;
}
} // namespace

PopoverPlacement placePopover(const QRect& anchor, QSize size, ArrowEdge edge, const QRect& screen)
{
    QPoint topLeft;
    const QPointF centre = QRectF(anchor).center();
    switch (edge) {
    case ArrowEdge::bottom:
        // QRect::bottom() is the last row inside the rectangle, hence the + 1. An anchor at (100,
        // 50) sized 40 x 20 has its centre at x 120 and bottom() 69, so a 200 wide popover goes to
        // (20, 72).
        topLeft = {static_cast<int>(centre.x() - size.width() / 2.0), anchor.bottom() + 1 + kPopoverGap};
        break;
    case ArrowEdge::top:
        topLeft = {static_cast<int>(centre.x() - size.width() / 2.0), anchor.top() - kPopoverGap - size.height()};
        break;
    case ArrowEdge::trailing:
        topLeft = {anchor.right() + 1 + kPopoverGap, static_cast<int>(centre.y() - size.height() / 2.0)};
        break;
    case ArrowEdge::leading:
        topLeft = {anchor.left() - kPopoverGap - size.width(), static_cast<int>(centre.y() - size.height() / 2.0)};
        break;
    }
    return keepPopoverInside(anchor, topLeft, size, edge, screen);
}

PopoverPlacement keepPopoverInside(const QRect& anchor, QPoint topLeft, QSize size, ArrowEdge edge,
                                   const QRect& screen)
{
    const QPointF centre = QRectF(anchor).center();
    // The outer max makes the left and top margins win when the popover is larger than the screen,
    // so the overflow falls on the right and bottom. On a screen 1000 wide starting at 0, a 200
    // wide popover can start at 792 at most.
    topLeft.setX(std::max(screen.left() + kPopoverMargin, std::min(topLeft.x(), screen.right() + 1 - kPopoverMargin - size.width())));
    topLeft.setY(std::max(screen.top() + kPopoverMargin, std::min(topLeft.y(), screen.bottom() + 1 - kPopoverMargin - size.height())));
    // Measured after the shift above, so the arrow still points at the anchor when the plate had
    // to move. With the anchor centre at 950 and the plate pushed back to 792, the offset is 158,
    // not the middle 100.
    const double along = vertical(edge) ? centre.x() - topLeft.x() : centre.y() - topLeft.y();
    const double length = vertical(edge) ? size.width() : size.height();
    // Keeps the whole arrow base on the straight part of the side, clear of the rounded corners:
    // 20 to 180 for a length of 200. The bounds are in order only when the side is at least 40
    // long.
    return {topLeft, std::clamp(along, kRadius + kArrow, length - kRadius - kArrow)};
}

QuorPopover::QuorPopover(QWidget* content, ArrowEdge edge)
    : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint), m_content(content),
      m_edge(edge)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // close() deletes the popover, so it must live on the heap and nobody may use the pointer
    // after closed.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    // The arrow's room is on the side that faces the anchor, opposite to the direction of opening:
    // a popover below its anchor needs it at the top.
    layout->setContentsMargins(edge == ArrowEdge::trailing ? kArrow : 0, edge == ArrowEdge::bottom ? kArrow : 0,
                               edge == ArrowEdge::leading ? kArrow : 0, edge == ArrowEdge::top ? kArrow : 0);
    // The layout holds the window at its size hint, so content that grows resizes the window and
    // brings on resizeEvent.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(content);
}

void QuorPopover::showAt(const QRect& anchor)
{
    // The placement reads size(), so the content has to be laid out first.
    adjustSize();
    // Used only when Qt reports no screen at all: an area wide enough around the anchor that the
    // margins rarely matter.
    QRect screen = anchor.adjusted(-4000, -4000, 4000, 4000);
    if (QScreen* found = QGuiApplication::screenAt(anchor.center()))
        screen = found->availableGeometry();
    else if (QScreen* primary = QGuiApplication::primaryScreen())
        screen = primary->availableGeometry();
    // Kept for resizeEvent, which leaves the position alone as long as the anchor is null.
    m_anchor = anchor;
    m_screen = screen;
    const PopoverPlacement place = placePopover(anchor, size(), m_edge, screen);
    m_arrowOffset = place.arrowOffset;
    move(place.topLeft);
    popIn(this, QPointF(0.5, 0));
    m_content->setFocus(Qt::PopupFocusReason);
}

void paintPopoverChrome(QPainter& painter, const QRect& rect, ArrowEdge edge, double a)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QRectF plate(rect);
    const double w = rect.width(), h = rect.height();
    QPolygonF arrow;
    switch (edge) {
    case ArrowEdge::bottom:
        plate.setTop(rect.top() + kArrow);
        arrow << QPointF(a - kArrow, kArrow + 1) << QPointF(a, 0.5) << QPointF(a + kArrow, kArrow + 1);
        break;
    case ArrowEdge::top:
        plate.setBottom(rect.top() + h - kArrow);
        arrow << QPointF(a - kArrow, h - kArrow - 1) << QPointF(a, h - 0.5) << QPointF(a + kArrow, h - kArrow - 1);
        break;
    case ArrowEdge::trailing:
        plate.setLeft(rect.left() + kArrow);
        arrow << QPointF(kArrow + 1, a - kArrow) << QPointF(0.5, a) << QPointF(kArrow + 1, a + kArrow);
        break;
    case ArrowEdge::leading:
        plate.setRight(rect.left() + w - kArrow);
        arrow << QPointF(w - kArrow - 1, a - kArrow) << QPointF(w - 0.5, a) << QPointF(w - kArrow - 1, a + kArrow);
        break;
    }
    // The arrow points above are relative to the corner of rect, while the plate already uses its
    // real position.
    arrow.translate(rect.topLeft());
    QPainterPath shape = roundedRect(plate.adjusted(0.5, 0.5, -0.5, -0.5), kRadius);
    QPainterPath tip;
    tip.addPolygon(arrow);
    tip.closeSubpath();
    // The arrow base reaches half a unit into the plate, so the union is one outline and no stroke
    // runs across the joint.
    shape = shape.united(tip);
    painter.fillPath(shape, Palette::quorPanel());
    painter.setPen(QPen(Palette::quorStroke(), 1));
    painter.drawPath(shape);
    painter.restore();
}

void QuorPopover::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintPopoverChrome(painter, rect(), m_edge, m_arrowOffset);
}

void QuorPopover::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Emitted before close(), while the object is still whole. When close() is what hid the
    // window, the nested call below returns at once.
    emit closed();
    close();
}

void QuorPopover::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Content that grows while the popover shows (a line of text, a check box) keeps it
    // on the screen it was placed on.
    if (m_anchor.isNull())
        return;
    // Starts from the current position, not from the anchor, so the popover does not jump while it
    // fits. On a screen 800 high, one at y 500 that grows to 350 moves up to 442.
    const PopoverPlacement place = keepPopoverInside(m_anchor, pos(), size(), m_edge, m_screen);
    m_arrowOffset = place.arrowOffset;
    if (place.topLeft != pos())
        move(place.topLeft);
    // The arrow offset can change even when the window does not move.
    update();
}

void QuorPopover::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace quor::ui
