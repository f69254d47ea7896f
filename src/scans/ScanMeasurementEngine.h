// SPDX-License-Identifier: LicenseRef-Quor
// The values of measurements made on scan models (points fixed to their models, so a
// measurement follows its model) and the small surface records the measuring tools share.
// Qt-free; pure functions.
#pragma once

#include "scans/LoadedScanModel.h"

#include <atomic>
#include <optional>
#include <string>
#include <vector>

namespace quor::scans::ScanMeasurementEngine {

/// A point found on a surface (world mm) and its distance from the query point.
struct SurfaceDistance {
    Float3 point;
    float distance = 0.0f;
};

/// A path over a surface from its start to its end (world mm) and its length.
struct SurfacePath {
    std::vector<Float3> points;
    float length = 0.0f;
};

/// A measurement as drawn: its world points in order, its value and its label.
struct Evaluation {
    std::vector<Float3> worldPoints;
    double value = 0.0;
    std::string label;
};

/// The world points, value (mm, degrees for angles) and label ("5.00 мм", "90.0°") of a
/// measurement; nothing when a point's model is not loaded, the point count does not suit
/// the kind, the angle's arms vanish or anything is not finite.
std::optional<Evaluation> evaluate(const ScanMeasurement& measurement, const std::vector<LoadedScanModel>& models);

/// The point of triangle abc closest to p, by the corner, edge and interior regions.
Float3 closestPointOnTriangle(Float3 p, Float3 a, Float3 b, Float3 c);

/// The point of `model`'s placed surface nearest to the world point `w`, searched over every
/// triangle (the inter-surface tool's second pick only chooses the model). Nothing for a
/// mesh with fewer than 3 indices or when `cancelled` is set (asked every 4096 triangles).
std::optional<SurfaceDistance> closestSurfacePoint(const LoadedScanModel& model, Float3 w,
                                                   const std::atomic<bool>& cancelled);

/// "%.2f мм" of a length, "%.1f°" of an angle; the point is the decimal separator.
std::string lengthLabel(double millimetres);
std::string angleLabel(double degrees);

} // namespace quor::scans::ScanMeasurementEngine
