// SPDX-License-Identifier: LicenseRef-Quor
// Single-line labels drawn from layouts kept between repaints.
#pragma once

class QPainter;
class QRectF;
class QString;

namespace quor::workspace {

/// Draws `text` in `box` with the alignment `flags` (Qt::AlignmentFlag only) as
/// QPainter::drawText(box, flags, text) draws it, pixel for pixel, from a layout made once
/// for the painter's font, the device's resolution and the text: the panes draw the same few
/// labels on every repaint, and shaping them each time is most of what a label costs. Text
/// the layout does not cover (several lines, tabs, mnemonics, trailing spaces, right to left
/// painters, other flags) is drawn by QPainter::drawText itself. Main thread only.
void drawPaneText(QPainter& painter, const QRectF& box, int flags, const QString& text);

} // namespace quor::workspace
