// SPDX-License-Identifier: LicenseRef-Quor
// The mapping between a slice pane's plane millimetres and its points.
#pragma once

#include "core/Vec3.h"
#include "workspace/overlays/PanePlane.h"

#include <QtCore/QPointF>

#include <algorithm>

namespace quor::workspace {

/// A pane of `width` x `height` points showing the plane through `center` with unit axes
/// `u` (toward the right edge), `v` (toward the bottom edge) and normal `n`, at
/// `mmPerPoint` millimetres per point. The image fills the pane.
struct PaneGeometry {
    double width = 0.0;
    double height = 0.0;
    double mmPerPoint = 1.0;
    core::Vec3 center;
    core::Vec3 u{1, 0, 0};
    core::Vec3 v{0, 1, 0};
    core::Vec3 n{0, 0, 1};

    double widthMM() const { return width * mmPerPoint; }
    double heightMM() const { return height * mmPerPoint; }
    /// Canal points, implants and badges need a pane of positive millimetre size.
    bool hasValidSize() const { return widthMM() > 0.0 && heightMM() > 0.0; }
    /// Points per millimetre: the larger of the two axis ratios (0 without a valid size).
    double pointsPerMM() const
    {
        return hasValidSize() ? std::max(width / widthMM(), height / heightMM()) : 0.0;
    }
    /// The pane point of a volume point.
    QPointF project(const core::Vec3& p) const
    {
        const core::Vec3 d = p - center;
        return {(d.dot(u) / widthMM() + 0.5) * width, (d.dot(v) / heightMM() + 0.5) * height};
    }
    /// The pane point of a plane point (mm along u and v from the centre).
    QPointF planePoint(double x, double y) const
    {
        return {(x / widthMM() + 0.5) * width, (y / heightMM() + 0.5) * height};
    }
    /// The volume point under a normalised pane point (0...1 across, y down).
    core::Vec3 volumePoint(QPointF normalised) const
    {
        return center + u * ((normalised.x() - 0.5) * widthMM()) + v * ((normalised.y() - 0.5) * heightMM());
    }
    /// The overlays' plane value: the image fills the pane.
    PanePlane panePlane() const
    {
        return {center, u, v, n, QRectF(0, 0, width, height), widthMM(), heightMM()};
    }
    /// Signed distance of a volume point from the plane, mm.
    double distanceFromPlane(const core::Vec3& p) const { return (p - center).dot(n); }
};

} // namespace quor::workspace
