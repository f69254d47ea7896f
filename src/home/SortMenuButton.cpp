// SPDX-License-Identifier: LicenseRef-Quor
#include "home/SortMenuButton.h"

#include "ui/Palette.h"
#include "ui/QuorMenuList.h"
#include "ui/Symbols.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

namespace quor::home {

// Builds a fixed 30 by 30 button whose menu lists the date and name orders. The order in force is
// asked through current while the list is being filled, so the mark reflects that moment, and a
// picked item hands its order to choose.
SortMenuButton::SortMenuButton(std::function<LibrarySort()> current, std::function<void(LibrarySort)> choose,
                               QWidget* parent)
    : ui::QuorMenuHost(ui::ArrowEdge::bottom, QStringLiteral("Порядок списка"), std::nullopt,
                       [current, choose](ui::QuorMenuList& list) {
                           for (LibrarySort sort : {LibrarySort::date, LibrarySort::name}) {
                               ui::QuorMenuItem::Options options;
                               options.title = librarySortTitle(sort);
                               options.selected = current() == sort;
                               // The action keeps its own copies of choose and sort, because the
                               // loop variable is gone once this pass ends.
                               list.addItem(options, [choose, sort] { choose(sort); });
                           }
                       },
                       parent)
{
    setFixedSize(30, 30);
    setAccessibleName(QStringLiteral("Порядок списка"));
}

void SortMenuButton::paintHostFace(QPainter& painter, bool open)
{
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-unit inset keeps the 1-wide outline inside the widget: the path runs from 0.5 to
    // 29.5, so the stroke covers 0 to 30.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, 9, 9);
    painter.fillPath(path, ui::Palette::quorFill());
    painter.setPen(QPen(open ? ui::Palette::withOpacity(ui::Palette::quorAccent(), 0.55) : ui::Palette::quorStroke(), 1));
    painter.drawPath(path);
    ui::Symbols::paint(painter, QRectF(rect()), QStringLiteral("arrow.up.arrow.down"), 12,
                       ui::Palette::quorTextSecondary(), QFont::Medium);
}

} // namespace quor::home
