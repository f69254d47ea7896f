// SPDX-License-Identifier: LicenseRef-Quor
// Vertical and horizontal antialiased lines written straight into the picture under a painter.
#pragma once

#include <QtCore/QLineF>
#include <QtCore/QRect>

class QPainter;
class QPen;

namespace quor::workspace {

/// Draws `line`, vertical and running past `area` (logical points) at both ends by more than
/// two points, with the solid flat-capped `pen` as the painter's antialiased `drawLine` would,
/// pixel for pixel, where that painter paints into a 32-bit opaque or premultiplied picture at
/// whole device pixels, unblended and unscaled, within `area`. Qt's raster engine walks such a
/// line one span at a time, a few hundred nanoseconds a row; here Qt draws the line's profile
/// once into a one-row picture, which gives the colour each column blends with (already scaled
/// by its coverage), and the rows are blended with it as the engine's source-over does.
/// False, drawing nothing, wherever it cannot be sure of the same pixels (another line, pen,
/// picture or painter state, or a clip reaching outside `area`): draw the line with the painter.
bool writeVerticalLine(QPainter& painter, const QLineF& line, const QPen& pen, const QRect& area);

/// The same for a horizontal `line` running past `area` at both ends by more than two points.
/// The engine covers such a line pixel by pixel (tens of microseconds for a pane's width);
/// here the rows it covers are blended with its profile's colours.
bool writeHorizontalLine(QPainter& painter, const QLineF& line, const QPen& pen, const QRect& area);

} // namespace quor::workspace
