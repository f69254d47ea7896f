// SPDX-License-Identifier: LicenseRef-Quor
// What a slice pane draws itself: cross lines, rotate handles, the screw entry marker, the
// heading chip, the density readout and the direction letters.
#pragma once

#include "workspace/panes/OrthoPaneInputs.h"
#include "workspace/panes/PaneGeometry.h"
#include "workspace/panes/PaneHitRecords.h"

#include <QtCore/QRectF>
#include <QtCore/QString>

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

class QPainter;

namespace quor::workspace {

/// The pane's own drawing and texts; stateless, so tests render it into an image.
namespace OrthoPaneChrome {

/// "HU: " and the value as a decimal integer, or "—" without one.
QString huReadoutText(std::optional<int> hu);
/// The focus button's tooltip: the given help, else "Свернуть до 4 окон" on the focused
/// pane and "Раскрыть на весь экран" on the others.
QString focusHelpText(bool isFocused, const std::optional<std::string>& help);
/// Whether the entry marker shows: an entry within two points' worth of millimetres of the plane.
bool showsEntryMarker(const std::optional<core::Vec3>& entry, const PaneGeometry& geometry);

/// Half-length of each cross line: 1.2 x the larger pane side.
double crossLineReach(double width, double height);
/// One cross line as it is drawn: the other plane's colour (before its 0.45 opacity) and
/// its two ends, `crossLineReach` either side of the crosshair.
struct CrossLine {
    QColor color;
    QPointF from;
    QPointF to;
    bool operator==(const CrossLine&) const = default;
};
std::vector<CrossLine> crossLines(const OrthoPaneInputs& pane, const PaneGeometry& geometry);
/// Lines of the other planes through the crosshair at 0.45 opacity, 1 point wide.
void paintCrossLines(QPainter& painter, const OrthoPaneInputs& pane, const PaneGeometry& geometry);
/// How far a rotate handle's drawing reaches from its centre, points (its halo).
double rotateHandleReach();
/// 14-point circles: black 0.25 fill, white 2-point ring, soft shadow. On raster devices
/// each is laid over from an image kept per scale and position within its device pixel.
void paintRotateHandles(QPainter& painter, std::span<const HandleHit> handles);
/// One handle centred at `position`, painted in place.
void paintRotateHandleDirect(QPainter& painter, QPointF position);
/// How many handle images are kept (at most 64).
std::size_t rotateHandleImageEntries();
/// A 10-point accent ring at the entry point being placed.
void paintEntryMarker(QPainter& painter, const core::Vec3& entry, const PaneGeometry& geometry);
/// The heading chip's rectangle in a pane of `height` (bottom-left, 10 points in).
QRectF headingChipRect(const OrthoPaneInputs& pane, double height);
void paintHeadingChip(QPainter& painter, const OrthoPaneInputs& pane, const QRectF& rect);
/// The density readout, bottom-right, 10 points in.
QRectF huReadoutRect(std::optional<int> hu, double width, double height);
void paintHuReadout(QPainter& painter, std::optional<int> hu, const QRectF& rect);
/// Where an item of `size` centred on the top edge goes: 32 points below the edge, or
/// 6 points under the floating controls (`covered`, pane coordinates) that lie over it
/// there, so the workspace toolbar never hides it.
QRectF topItemRect(QSizeF size, double width, const std::vector<QRectF>& covered);
/// Where the top direction letter (or the note without orientation) goes in a pane of `width`.
QRectF topLabelRect(const OrthoPaneInputs& pane, double width, const std::vector<QRectF>& covered);
/// The boxes of the direction letters (or of the note), which the rotate handles keep clear of.
std::vector<QRectF> orientationRects(const OrthoPaneInputs& pane, double width, double height,
                                     const std::vector<QRectF>& covered);
/// The four direction letters, or the note "Ориентация не определена" without orientation;
/// the top one clear of `covered`.
void paintOrientation(QPainter& painter, const OrthoPaneInputs& pane, double width, double height,
                      const std::vector<QRectF>& covered);

} // namespace OrthoPaneChrome

} // namespace quor::workspace
