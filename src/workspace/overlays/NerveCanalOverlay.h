// SPDX-License-Identifier: LicenseRef-Quor
// Nerve canals drawn over one slice, with the probe of the distance-to-canal tool.
#pragma once

#include "core/Vec3.h"
#include "planning/NerveCanal.h"
#include "workspace/model/CanalSlab.h"
#include "workspace/overlays/PanePlane.h"

#include <QtGui/QPainterPath>

#include <optional>
#include <span>
#include <vector>

class QPainter;

namespace quor::workspace {

/// Draws the canals of one slice in list order. A canal still being traced shows its
/// smoothed centre line where it runs within `visibilityToleranceMM` of the slice and
/// every control point, numbered and opaque when near the slice, small and faded
/// otherwise. A finalized canal shows where its tube is cut by the slice (filled),
/// the safety margin around that cut as a paler halo, and a faint centre line; on a
/// slice its tube does not reach nothing is drawn for it. With a probe point the
/// overlay draws a cross there, a dashed connector to the nearest centre-line sample
/// of the nearest canal and the distance with that canal's side. A stateless value;
/// main thread.
struct NerveCanalOverlay {
    std::vector<planning::NerveCanal> canals;
    PanePlane plane;
    std::optional<core::Vec3> probeMM;
    double visibilityToleranceMM = 1.5;
    bool clipToImage = false;

    void paint(QPainter& painter) const;

    /// The slab runs of a polyline as view paths, one per run.
    std::vector<QPainterPath> runPaths(std::span<const core::Vec3> polyline, double halfThickness) const;
    /// One path with an ellipse per disc, each radius at least `minimumRadius` points.
    QPainterPath discPath(std::span<const CanalSlab::Disc> discs, double minimumRadius) const;
    /// The nearest centre-line sample (14 per span) to a probe over all canals, with its
    /// distance and that canal's side; the earlier canal wins ties.
    struct ProbeTarget {
        core::Vec3 pointMM;
        double distanceMM = 0.0;
        planning::NerveCanal::Side side = planning::NerveCanal::Side::left;
    };
    std::optional<ProbeTarget> probeTarget(const core::Vec3& probe) const;
    /// "3.46 мм · левый": the probe's distance to a canal's centre line and its side.
    static QString probeText(double distanceMM, planning::NerveCanal::Side side);

private:
    void paintTracing(QPainter& painter, const planning::NerveCanal& canal) const;
    void paintFinalized(QPainter& painter, const planning::NerveCanal& canal) const;
    void paintProbe(QPainter& painter, const core::Vec3& probe) const;
};

} // namespace quor::workspace
