// SPDX-License-Identifier: LicenseRef-Quor
// The dental glyphs: tooth, implant and the measurement-tool icons, drawn as paths.
#pragma once

#include "planning/Measurement.h"

#include <QtGui/QColor>
#include <QtGui/QPainterPath>

class QPainter;

namespace quor::ui {

/// A stylised tooth with two roots in `rect`; `outlined` gives the fillable outline of
/// a 1.6 pt round-capped stroke along the contour instead of the solid shape.
QPainterPath toothShape(const QRectF& rect, bool outlined = false);

/// A dental implant in `rect`: head, hex socket, tapering body and seven thread
/// chevrons, as open and closed subpaths to be stroked.
QPainterPath implantShape(const QRectF& rect);

/// Strokes the implant with `lineWidth`, round caps and joins.
void paintImplantGlyph(QPainter& painter, const QRectF& rect, double lineWidth, const QColor& colour);

/// The symbol of a measurement tool ("ruler", ...); empty for the implant, which is
/// drawn as its glyph instead.
QString toolSymbol(planning::MeasurementTool tool);

/// Draws a tool's icon centred in `box`: its symbol at `size`, or the implant glyph
/// at 16 x 19 pt with line width 1.3 whatever the box.
void paintToolIcon(QPainter& painter, const QRectF& box, planning::MeasurementTool tool, double size,
                   const QColor& colour);

} // namespace quor::ui
