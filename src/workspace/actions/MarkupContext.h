// SPDX-License-Identifier: LicenseRef-Quor
// What the markup actions of the panes need besides the model.
#pragma once

#include "core/Vec2.h"
#include "core/Vec3.h"
#include "planning/DentalPlaneGeometry.h"
#include "planning/NerveCanal.h"
#include "workspace/model/DentalTypes.h"
#include "workspace/model/MarkupUndo.h"

#include <QString>

#include <functional>
#include <optional>

namespace quor::workspace {

class DentalViewModel;

/// A tap or drag on a slice pane as the pane hands it in: the plane, the point as
/// fractions (x, y) of the pane image (0.5 at its centre), the image's width and height
/// in mm and the pane centre's offset from the volume centre along the pane axes (mm).
struct PaneTap {
    DentalPlane plane = DentalPlane::axial;
    double x = 0.5;
    double y = 0.5;
    double widthMM = 0.0;
    double heightMM = 0.0;
    core::Vec2 offsetMM;
};

/// A pane tap resolved once against the model's present pane geometry, so the markup
/// edits below it read no pane state of their own. Volume millimetres throughout.
struct PaneTapFrame {
    DentalPlane plane = DentalPlane::axial;
    /// The pane's right (u), down (v) and normal (n) under the model's rotation.
    planning::DentalPlaneAxes axes;
    /// The pane's centre, or the volume centre while the pane has none of its own.
    core::Vec3 paneCentreMM;
    /// The volume box: 0 ... extent on each axis.
    core::Vec3 extentMM;
    /// The tap: pane centre + u (x - 0.5) w + v (y - 0.5) h; not clamped.
    core::Vec3 pointMM;
    /// The tap in the pane's 2-D millimetres about the volume centre (a ruler's points).
    core::Vec2 planePointMM;
    /// The pane's slice: tenths of a mm along n from the volume centre.
    int sliceIndex = 0;

    /// The tap clamped into the volume box.
    core::Vec3 clampedPointMM() const;
    /// The tap moved along the normal to the depth `pointMM` has from the pane, clamped
    /// into the box: where a dragged point follows the pointer.
    core::Vec3 pointAtDepthOf(const core::Vec3& pointMM) const;
};

/// The model with the screen's side of a markup edit: the canal side being drawn, the
/// canal radius and margin settings, the status line, and the fill of missing measurement
/// world points that runs before every save. Every change goes through `commit`, a drag's
/// end through `commitDrag`.
struct MarkupContext {
    DentalViewModel& model;
    planning::NerveCanal::Side nerveSide = planning::NerveCanal::Side::left;
    double nerveTubeRadius = 1.5;
    double nerveSafetyMargin = 2.0;
    std::function<void(const QString&)> showTransientMessage;
    std::function<void()> fillMissingWorldPoints;

    /// One undoable markup change named `name`: `body`, the world-point fill, the save.
    void commit(const QString& name, const std::function<void()>& body) const;
    /// A drag's end: the world-point fill, the save, and one step named `name` holding the
    /// markup of the drag's start (none when the drag moved nothing).
    void commitDrag(const QString& name) const;
    void message(const QString& text) const;
    /// The tap on the plane's present pane; nothing without a volume.
    std::optional<PaneTapFrame> resolveTap(const PaneTap& tap) const;
};

/// True when markup taps may act: a volume with reliable pixel spacing and slice geometry.
bool markupTapsAllowed(const DentalViewModel& model);

} // namespace quor::workspace
