// SPDX-License-Identifier: LicenseRef-Quor
// The inside half of an outline's edge, stroked as a halo with a band over it.
#pragma once

#include <QtGui/QPainterPath>
#include <QtGui/QPen>

class QPainter;

namespace quor::workspace::overlay {

/// Strokes `path` with `halo` and then with `band`, both clipped to the inside of `path`:
/// what two source-over strokes of the whole path show. An outline of many points (a
/// miniscrew's threaded side or its ring) on a raster device is covered on a grid of its
/// own bounds instead and laid over once: the painter's rasterizer takes several times
/// longer over the edges of such strokes than the area sums of its scanline converter
/// need, here found the same way.
void strokeInside(QPainter& painter, const QPainterPath& path, const QPen& halo, const QPen& band);

/// `strokeInside` covers `path` on its own grid on `painter` (else the painter strokes it).
bool strokesOnGrid(const QPainter& painter, const QPainterPath& path, const QPen& halo, const QPen& band);

} // namespace quor::workspace::overlay
