// SPDX-License-Identifier: LicenseRef-Quor
// Nerve canals drawn over the panoramic image.
#pragma once

#include "planning/NerveCanal.h"
#include "volume/PanoramicCurve.h"

#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtGui/QPainterPath>

#include <vector>

class QPainter;

namespace quor::workspace {

/// Draws the part of each canal that lies within the panorama's slab (its horizontal
/// distance from the curve at most half the slab plus the tube radius), projected to
/// (arc length, height) and stroked as the tube's width in the canal colour with a thin
/// white core. A canal that leaves the slab and comes back is drawn in separate
/// pieces. A stateless value; main thread.
struct CanalPanoramaOverlay {
    std::vector<planning::NerveCanal> canals;
    volume::PanoramicCurve curve;
    double pixelMM = 0.0;
    int imageWidth = 0;
    int imageHeight = 0;
    QRectF imageRect;
    double slabThicknessMM = 0.0;

    void paint(QPainter& painter) const;

    /// The polylines (view points) of one canal's visible runs.
    std::vector<QPainterPath> canalRuns(const planning::NerveCanal& canal) const;
};

} // namespace quor::workspace
