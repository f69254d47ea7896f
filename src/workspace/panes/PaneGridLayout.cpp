// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/panes/PaneGridLayout.h"

#include <algorithm>

namespace quor::workspace {

PaneGridLayout PaneGridLayout::forArea(QSizeF area)
{
    const double cellW = std::max(0.0, (area.width() - 1.0) / 2.0);
    const double cellH = std::max(0.0, (area.height() - 1.0) / 2.0);
    PaneGridLayout layout;
    layout.cells = {QRectF(0, 0, cellW, cellH), QRectF(cellW + 1, 0, cellW, cellH),
                    QRectF(0, cellH + 1, cellW, cellH), QRectF(cellW + 1, cellH + 1, cellW, cellH)};
    layout.horizontalDivider = QRectF(0, cellH, area.width(), 1);
    layout.verticalDividers = {QRectF(cellW, 0, 1, cellH), QRectF(cellW, cellH + 1, 1, cellH)};
    return layout;
}

PaneReveal PaneReveal::forCell(int index, bool revealed, bool reduceMotion)
{
    static constexpr std::array<QPointF, 4> corners{QPointF(1, 1), QPointF(-1, 1), QPointF(1, -1), QPointF(-1, -1)};
    return {corners[static_cast<std::size_t>(std::clamp(index, 0, 3))], index, revealed, reduceMotion};
}

QRectF PaneReveal::frameAt(const QRectF& frame, double t) const
{
    PaneReveal hidden = *this;
    hidden.revealed = false;
    const double s = hidden.scale() + (1.0 - hidden.scale()) * t;
    const QPointF shift = hidden.offset() * (1.0 - t);
    const QSizeF size = frame.size() * s;
    const QPointF centre = frame.center() + shift;
    return {centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height()};
}

} // namespace quor::workspace
