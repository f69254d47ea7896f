// SPDX-License-Identifier: LicenseRef-Quor
// The round 2.5× loupe of the tracing layers.
#pragma once

#include "ceph/OrtoCephAnalysis.h"

#include <QtCore/QRectF>
#include <QtGui/QImage>

#include <optional>

class QPainter;

namespace quor::cephview {

/// The loupe that follows the pointer over a tracing layer: the image and the
/// landmarks under the cursor at 2.5 times the layer's scale, clipped to a circle, with
/// an amber cross-hair. Coordinates are the layer's (displayed-image points). It takes
/// no input; the layer under it keeps every event. Main thread.
struct OrtoCephMagnifier {
    const QImage* image = nullptr;
    QSizeF imageSize;  ///< the size the layer shows the image at
    QPointF cursor;    ///< in the layer
    double diameter = 160;
    const ceph::CephPoints* landmarks = nullptr;
    std::optional<ceph::CephLandmark> active;
    ceph::CephLandmarkSet untouched;
    bool pointsVisible = true;
    ceph::CephLandmarkSet hidden;
    QRectF visibleRect; ///< the visible part of the layer; empty: the whole layer

    static constexpr double magnification = 2.5;

    /// The bounds the loupe stays in: the visible part, else the whole image.
    QRectF bounds() const;
    /// max(1, min(diameter, bounds − 8 each way)).
    double size() const;
    /// The loupe's square in the layer, placed by the kit's `loupeCenter`.
    QRectF frame() const;
    /// Draws the loupe (shadow, picture, points, labels, cross-hair, outline) at `frame()`.
    void paint(QPainter& painter) const;
};

} // namespace quor::cephview
