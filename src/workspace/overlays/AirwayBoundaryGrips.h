// SPDX-License-Identifier: LicenseRef-Quor
// The two grips with which the user drags the airway's upper and lower boundary.
#pragma once

#include "anatomy/AirwayAnalysis.h"
#include "core/Vec3.h"
#include "workspace/overlays/PanePlane.h"

#include <QtWidgets/QWidget>

#include <array>
#include <functional>

namespace quor::workspace {

/// A layer filling a slice pane that holds the upper and the lower boundary grip of
/// the measured airway: capsules of 30 × 16 points at the boundaries' label anchors.
/// Only the grips take the pointer (the rest of the layer lets it through to the
/// pane). A drag of at least 1 point reports `onDrag(isUpper, point)` once per display
/// frame while the pointer moves (and on release), with the pointer mapped onto the
/// pane's plane; the workspace moves the boundary
/// and hands the new profile back through `setGeometryOf`. Main thread.
class AirwayBoundaryGrips : public QWidget {
public:
    using DragHandler = std::function<void(bool isUpper, const core::Vec3& pointMM)>;

    explicit AirwayBoundaryGrips(QWidget* parent = nullptr);

    /// Places the grips for a profile and the pane's plane (in this layer's coordinates).
    void setGeometryOf(const anatomy::AirwayAnalysis::Profile& profile, const PanePlane& plane);
    void setOnDrag(DragHandler handler) { m_onDrag = std::move(handler); }

    /// The grip's rectangle in this layer, or an empty one when that grip is absent.
    QRect gripRect(bool isUpper) const;
    QWidget* grip(bool isUpper) const;

private:
    void layoutGrips();

    std::array<QWidget*, 2> m_grips{}; // upper, lower
    PanePlane m_plane;
    DragHandler m_onDrag;
};

} // namespace quor::workspace
