// SPDX-License-Identifier: LicenseRef-Quor
// The kit's popover: a frameless popup window with an arrow that points at its anchor.
#pragma once

#include <QtWidgets/QWidget>

namespace quor::ui {

/// The edge of the anchor at which a popover's arrow sits: `bottom` opens the popover
/// below the anchor, `top` above it, `leading` to its left, `trailing` to its right.
enum class ArrowEdge { top, leading, bottom, trailing };

/// Where a popover of `size` (plate plus arrow) goes for an anchor rectangle in
/// global coordinates, kept 8 pt inside `screen`; `arrowOffset` is the arrow's
/// centre along the popover's attached side, from its start.
struct PopoverPlacement {
    QPoint topLeft;
    double arrowOffset = 0;
};
PopoverPlacement placePopover(const QRect& anchor, QSize size, ArrowEdge edge, const QRect& screen);
/// Where a popover that is at `topLeft` goes once its size became `size`: where it is,
/// unless that no longer keeps it 8 pt inside `screen` (a panel that grew past the
/// bottom of a laptop's screen would hide its buttons).
PopoverPlacement keepPopoverInside(const QRect& anchor, QPoint topLeft, QSize size, ArrowEdge edge,
                                   const QRect& screen);

/// Paints a popover's plate and arrow filling `rect` (the arrow takes 8 pt on the
/// `edge` side), the arrow's centre `arrowOffset` along that side.
void paintPopoverChrome(QPainter& painter, const QRect& rect, ArrowEdge edge, double arrowOffset);
/// The room the arrow takes on the attached side.
inline constexpr int kPopoverArrow = 8;

/// A dark rounded popup (`Qt::Popup`, so a click outside closes it) holding one
/// content widget, with an arrow towards its anchor. Esc closes it. Emits `closed`
/// whenever it goes away, by any means.
class QuorPopover : public QWidget {
    Q_OBJECT
public:
    explicit QuorPopover(QWidget* content, ArrowEdge edge);
    QWidget* content() const { return m_content; }
    /// Places the popover at `anchor` (global coordinates) and pops it in.
    void showAt(const QRect& anchor);

signals:
    void closed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* m_content;
    ArrowEdge m_edge;
    double m_arrowOffset = 0;
    QRect m_anchor;
    QRect m_screen;
};

} // namespace quor::ui
