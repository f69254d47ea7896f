// SPDX-License-Identifier: LicenseRef-Quor
// The dental arch in the axial plane along which panoramic images are made.
#pragma once

#include "core/Vec2.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quor::volume {

/// A uniform Catmull-Rom spline through control points in millimetres of the
/// axial plane (x along voxel x, y along voxel y, from the volume's first
/// corner). The ends are continued by mirrored ghost points, so two control
/// points give a straight segment. Plain value; all operations are pure.
struct PanoramicCurve {
    std::vector<core::Vec2> controlPoints;
    bool operator==(const PanoramicCurve&) const = default;

    /// Points along the curve with their unit tangents (arrays of equal length).
    struct Samples {
        std::vector<core::Vec2> points;
        std::vector<core::Vec2> directions;
    };

    /// The nearest point of the sampled curve to a query point.
    struct Projection {
        double arcLength = 0.0;
        double distance = 0.0;
        core::Vec2 nearest;
    };

    /// `stepsPerSpan` points per span (t = j / n) plus the last control point:
    /// (N - 1) * n + 1 samples for N >= 2 control points. A tangent too short to
    /// normalise repeats the previous one ((1, 0) at first). One control point
    /// gives itself with tangent (1, 0); none gives nothing.
    Samples sampleSpline(int stepsPerSpan) const;

    /// The nearest point on the polyline of `sampleSpline(stepsPerSpan)`; the
    /// earliest segment wins ties. Nothing with fewer than 2 samples.
    std::optional<Projection> project(int stepsPerSpan, const core::Vec2& point) const;

    /// Length of the polyline sampled with 24 steps per span.
    double length() const;

    /// Points at arc lengths spacing * (j + 0.5) along the curve (sampled with 32
    /// steps per span), count = round(length / spacing) but at least 1, with the
    /// unit normals (-u.y, u.x) of the interpolated tangents u in `directions`.
    /// Empty for a non-positive spacing or a curve of at most 0.001 mm.
    Samples resampleByArcLength(double spacingMM) const;

    /// A generic arch of nine points filling an axial extent (width, height in mm);
    /// it opens towards larger y, the incisors at the smallest y.
    static std::vector<core::Vec2> defaultArch(const core::Vec2& extentMM);

    /// An arch of nine points fitted to the bounding box of the bone (> 500 HU) in
    /// an axial image (row-major values, HU = intercept + slope * value) covering
    /// `extentMM`. The default arch when no clear bone region is found.
    static std::vector<core::Vec2> fitToBone(std::span<const std::int32_t> image, int width, int height,
                                             const core::Vec2& extentMM, double slope, double intercept);
};

} // namespace quor::volume
