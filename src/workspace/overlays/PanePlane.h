// SPDX-License-Identifier: LicenseRef-Quor
// The plane of one slice pane in volume millimetres and where it lies on the screen.
#pragma once

#include "core/Vec2.h"
#include "core/Vec3.h"
#include "planning/Measurement.h"

#include <QtCore/QPointF>
#include <QtCore/QRectF>

namespace quor::workspace {

/// One slice pane's plane: the point shown at the centre of the image
/// (`planeCenterMM`), the unit in-plane axes u (right on screen) and v (down on
/// screen), the unit normal n, the rectangle the slice image fills in the pane (view
/// points) and the millimetres that rectangle shows along u and v. Every slice
/// overlay takes its geometry from this value; plain value, main thread or not.
struct PanePlane {
    core::Vec3 planeCenterMM;
    core::Vec3 uMM{1, 0, 0};
    core::Vec3 vMM{0, 1, 0};
    core::Vec3 nMM{0, 0, 1};
    QRectF imageRect;
    double widthMM = 0.0;
    double heightMM = 0.0;

    bool operator==(const PanePlane&) const = default;

    /// Plane coordinates (mm) of a volume point: (u · (p − c), v · (p − c)).
    core::Vec2 planeCoords(const core::Vec3& pointMM) const;
    /// Signed distance of a volume point from the plane along n (mm).
    double depth(const core::Vec3& pointMM) const;
    /// The view point of plane coordinates (mm): the image centre shows (0, 0).
    QPointF viewPoint(const core::Vec2& planeMM) const;
    /// The view point of a volume point (its projection onto the plane).
    QPointF viewPoint(const core::Vec3& pointMM) const { return viewPoint(planeCoords(pointMM)); }
    /// The volume point of the plane under a view point (the inverse of `viewPoint`).
    core::Vec3 pointMM(const QPointF& view) const;
    /// View points per millimetre along u (the image width over `widthMM`).
    double pointsPerMM() const;
    /// The plane as the planning code takes it (origin at `planeCenterMM`).
    planning::PlaneAxes axes() const { return {planeCenterMM, uMM, vMM, nMM}; }
    /// The image has an area and the extents are positive, so the mapping is defined.
    bool isDrawable() const;
};

} // namespace quor::workspace
