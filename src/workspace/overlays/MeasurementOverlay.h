// SPDX-License-Identifier: LicenseRef-Quor
// Rulers and angles drawn over a slice, and the hit test the pane's pointer input uses.
#pragma once

#include "core/Uuid.h"
#include "core/Vec2.h"
#include "planning/Measurement.h"

#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QString>

#include <optional>
#include <span>
#include <utility>
#include <vector>

class QPainter;

namespace quor::workspace {

/// What part of a measurement lies under the pointer. `index` is the point's index
/// for `point` and 0 otherwise.
struct MeasurementHitKind {
    enum class Type { point, label, line };
    Type type = Type::point;
    int index = 0;

    static MeasurementHitKind point(int i) { return {Type::point, i}; }
    static MeasurementHitKind label() { return {Type::label, 0}; }
    static MeasurementHitKind line() { return {Type::line, 0}; }
    bool operator==(const MeasurementHitKind&) const = default;
};

/// A hit: the measurement, the part and the pointer's distance to it in view points.
struct MeasurementHit {
    core::Uuid id;
    MeasurementHitKind kind;
    double distancePx = 0.0;
    bool operator==(const MeasurementHit&) const = default;
};

/// Draws the finished measurements of one pane (lines, points with hover and drag
/// emphasis, a label per measurement with a dashed leader once it was moved) and the
/// one being drawn (dashed, no label, on top) in the measuring yellow. A stateless
/// value: the pane fills it and calls `paint` on every redraw; it takes no input, the
/// pane's input view asks `hitTest` instead. Main thread.
///
/// Plane point p (mm) is drawn at the centre of `imageRect` + (p − `paneOffsetMM`)
/// scaled by the image size over (`widthMM`, `heightMM`).
struct MeasurementOverlay {
    std::vector<planning::Measurement> measurements;
    std::optional<planning::Measurement> inProgress;
    QRectF imageRect;
    double widthMM = 0.0;
    double heightMM = 0.0;
    core::Vec2 paneOffsetMM;
    std::optional<std::pair<core::Uuid, int>> hoveredPoint;
    std::optional<core::Uuid> hoveredMeasurementID;
    std::optional<MeasurementHit> draggingHit;

    void paint(QPainter& painter) const;

    /// Label first (the first label box holding the pointer wins), then the nearest
    /// point within 12 points, then the nearest segment within 8 points; otherwise none.
    static std::optional<MeasurementHit> hitTest(std::span<const planning::Measurement> measurements,
                                                 const QPointF& pointer, const QRectF& imageRect, double widthMM,
                                                 double heightMM, const core::Vec2& paneOffsetMM);
    /// "12.40 мм", "№3 · 12.40 мм" or "90.0°"; none for anything else.
    static std::optional<QString> labelText(const planning::Measurement& measurement);
    /// The plane point the label hangs from: an angle's vertex or a ruler's midpoint.
    static std::optional<core::Vec2> labelAnchor(const planning::Measurement& measurement);
    /// The label box the hit test uses: 64 × 20 points, 2 points right and below the
    /// label point, whatever the length of the text. None without a label.
    static std::optional<QRectF> labelBox(const planning::Measurement& measurement, const QRectF& imageRect,
                                          double widthMM, double heightMM, const core::Vec2& paneOffsetMM);

private:
    void paintMeasurement(QPainter& painter, const planning::Measurement& m, bool isInProgress) const;
};

} // namespace quor::workspace
