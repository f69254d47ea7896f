// SPDX-License-Identifier: LicenseRef-Quor
// Planned implants drawn over the panoramic image.
#pragma once

#include "core/Uuid.h"
#include "planning/DentalImplant.h"
#include "volume/PanoramicCurve.h"

#include <QtCore/QPointF>
#include <QtCore/QRectF>

#include <optional>
#include <vector>

class QPainter;

namespace quor::workspace {

/// Draws the implants on the panorama as capsules from apex to platform in their check
/// colour (faded to 0.35 when an implant lies outside the panorama's slab), with a
/// dashed axis, a centre cross and the implant's number. A point maps to the panorama
/// by its arc length along the curve (column) and its height z (row, highest at the
/// top). A stateless value; main thread.
struct ImplantPanoramaOverlay {
    std::vector<planning::DentalImplant> implants;
    std::optional<core::Uuid> selectedID;
    volume::PanoramicCurve curve;
    double pixelMM = 0.0;
    int imageWidth = 0;
    int imageHeight = 0;
    QRectF imageRect;
    double slabThicknessMM = 0.0;
    double volumeHeightMM = 0.0; ///< carried for the pane; the drawing does not use it

    void paint(QPainter& painter) const;

    /// A volume point on the panorama: its view position and its distance from the curve.
    struct Projection {
        QPointF view;
        double distanceMM = 0.0;
    };
    std::optional<Projection> project(const core::Vec3& pointMM) const;
};

} // namespace quor::workspace
