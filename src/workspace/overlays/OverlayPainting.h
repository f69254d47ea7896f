// SPDX-License-Identifier: LicenseRef-Quor
// Small drawing helpers shared by the overlays on the slice panes and the panorama.
#pragma once

#include "core/Vec2.h"

#include <QtCore/QPointF>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QPainterPath>
#include <QtGui/QPen>
#include <QtGui/QPolygonF>

#include <vector>

class QPainter;

namespace quor::workspace::overlay {

/// The overlays' label font: the interface font at `size` points in `weight`.
QFont labelFont(double size, QFont::Weight weight = QFont::Bold);

/// A pen of `width` in `colour` with the given caps and joins (miter limit 10, the
/// canvas default), optionally dashed with a pattern in points (on, off, ...).
QPen pen(const QColor& colour, double width, Qt::PenCapStyle cap = Qt::FlatCap,
         Qt::PenJoinStyle join = Qt::MiterJoin, const std::vector<double>& dashPoints = {});

/// Draws `text` with its top-left corner at `topLeft`, over a soft black shadow of
/// `shadowRadius` points with no offset, so that it reads over any image.
void shadowedText(QPainter& painter, const QPointF& topLeft, const QString& text, const QFont& font,
                  const QColor& colour, double shadowRadius, double shadowOpacity = 1.0);

/// The closed polygon through the points, added in one go (a repeated point stays, and
/// strokes and fills as nothing).
QPainterPath closedPath(const QPolygonF& points);

inline QPointF toPoint(const core::Vec2& v) { return {v.x, v.y}; }

} // namespace quor::workspace::overlay
