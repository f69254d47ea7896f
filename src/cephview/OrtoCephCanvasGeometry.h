// SPDX-License-Identifier: LicenseRef-Quor
// Zoom and pan of the tracing canvas, and where the image lies in the view.
#pragma once

#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QSizeF>

namespace quor::cephview {

/// The canvas's zoom (1 = the whole image fits the view, at most 8) and the offset of
/// the image's centre from the view's centre in view points (x right, y down). Every
/// operation returns a geometry whose zoom lies in [1, 8] and whose offset lies inside
/// the pan limits of that zoom; inputs that are not finite leave it unchanged.
struct OrtoCephCanvasGeometry {
    double zoom = 1.0;
    QSizeF offset{0, 0};

    static constexpr double minZoom = 1.0;
    static constexpr double maxZoom = 8.0;
    static constexpr double buttonStep = 1.25;

    bool operator==(const OrtoCephCanvasGeometry& other) const
    {
        return zoom == other.zoom && offset.width() == other.offset.width() &&
               offset.height() == other.offset.height();
    }

    /// The displayed image in view coordinates for an image of `imagePixels` in a view of
    /// `view`: fitted without margin, scaled by the zoom, shifted by the offset limited
    /// to the pan limits (the stored offset is not changed).
    QRectF imageRect(QSizeF imagePixels, QSizeF view) const;

    /// Pinch: zoom × max(1 + m, 0.1) about `anchor` (view coordinates); a magnification
    /// that is not finite changes nothing.
    OrtoCephCanvasGeometry magnified(double magnification, QPointF anchor, QSizeF imagePixels, QSizeF view) const;
    /// The buttons: × or ÷ 1.25 about the view's centre.
    OrtoCephCanvasGeometry zoomedIn(QSizeF imagePixels, QSizeF view) const;
    OrtoCephCanvasGeometry zoomedOut(QSizeF imagePixels, QSizeF view) const;
    /// Scroll: the offset moved by `delta` and limited; zoom unchanged.
    OrtoCephCanvasGeometry panned(QSizeF delta, QSizeF imagePixels, QSizeF view) const;
    /// After a change of the view size: the offset limited anew.
    OrtoCephCanvasGeometry relimited(QSizeF imagePixels, QSizeF view) const;

    /// The zoom readout: zoom × 100 rounded half away from zero.
    int percent() const;

    /// Each component raised to −max((S − V)/2, 0), then lowered to its positive bound.
    static QSizeF limitOffset(QSizeF offset, QSizeF displayed, QSizeF view);
    /// The image fitted into the view (zero when either has no area).
    static QSizeF fittedSize(QSizeF imagePixels, QSizeF view);

private:
    OrtoCephCanvasGeometry zoomedAbout(double newZoom, QPointF anchor, QSizeF imagePixels, QSizeF view) const;
};

} // namespace quor::cephview
