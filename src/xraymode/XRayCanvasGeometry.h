// SPDX-License-Identifier: LicenseRef-Quor
// The arithmetic of the X-ray canvas: fit and zoom limits, where the picture lies,
// viewport points to source points, and the mark under construction.
#pragma once

#include "xray/XRayRecords.h"

#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QSizeF>

#include <optional>
#include <vector>

namespace quor::xraymode {

struct XRayCanvasGeometry {
    QSizeF viewport;     ///< W x H of the picture area
    QSizeF picture;      ///< w x h of the shown picture in pixels (after turns)
    double displayScale = 1;

    double fitZoom() const;
    double minZoom() const;
    double maxZoom() const;
    double effectiveZoom(const xray::XRayViewportNavigation& navigation) const;
    /// The offset clamped to half the overflow at zoom `zoom`.
    QPointF clampedOffset(QPointF offset, double zoom) const;
    QRectF imageRect(const xray::XRayViewportNavigation& navigation, QPointF drag = {}) const;
    /// The navigation after zooming to `requested` about the viewport point `anchor`:
    /// the picture point under the anchor stays under it.
    xray::XRayViewportNavigation zoomAbout(const xray::XRayViewportNavigation& navigation, double requested,
                                           QPointF anchor) const;
};

/// The normalised source point (unturned, unmirrored) under a viewport point.
core::Vec2 imagePoint(QPointF point, const QRectF& imageRect, const xray::XRayAdjustments& rendered);

/// The shape the drawn points make with `tool`, when they make one.
std::optional<xray::XRayMark> draftShape(xray::XRayTool tool, const std::vector<core::Vec2>& points);

/// A caption as stored: trimmed, at most 100 user-perceived characters; none when empty.
std::optional<std::string> captionText(const QString& typed);

} // namespace quor::xraymode
