// SPDX-License-Identifier: LicenseRef-Quor
// The geometry and reveal of the 2 x 2 pane grid, without widgets.
#pragma once

#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QSizeF>

#include <array>

namespace quor::workspace {

/// Four cells split by 1-point hairlines: each row's cells share the width left after
/// the vertical divider, the rows share the height left after the horizontal one.
/// Cell order: axial (top left), sagittal (top right), coronal (bottom left), fourth.
struct PaneGridLayout {
    std::array<QRectF, 4> cells;
    QRectF horizontalDivider;
    std::array<QRectF, 2> verticalDividers;

    static PaneGridLayout forArea(QSizeF area);
    /// Whether the enlarged pane replaces the grid (low memory tier) or is laid over the
    /// grid that stays alive, hidden (medium and high tiers).
    static bool focusReplacesGrid(bool memoryAboveLow) { return !memoryAboveLow; }
};

/// How one cell looks during the first reveal of the grid.
struct PaneReveal {
    QPointF corner; ///< toward the grid centre, each component +1 or -1
    int order = 0;  ///< 0...3
    bool revealed = false;
    bool reduceMotion = false;

    static constexpr int durationMS = 350;
    static constexpr int staggerMS = 40;
    static constexpr double hiddenScale = 0.97;
    static constexpr double hiddenOffset = 14.0;

    /// The corner and order of cell `index` (axial, sagittal, coronal, fourth).
    static PaneReveal forCell(int index, bool revealed, bool reduceMotion);
    double scale() const { return revealed || reduceMotion ? 1.0 : hiddenScale; }
    QPointF offset() const
    {
        return revealed || reduceMotion ? QPointF() : QPointF(corner.x() * hiddenOffset, corner.y() * hiddenOffset);
    }
    double opacity() const { return revealed ? 1.0 : 0.0; }
    int delayMS() const { return order * staggerMS; }
    /// The cell's frame at reveal progress `t` (0 hidden, 1 in place) for its laid-out frame.
    QRectF frameAt(const QRectF& frame, double t) const;
};

} // namespace quor::workspace
