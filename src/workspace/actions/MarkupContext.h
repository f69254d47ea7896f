// SPDX-License-Identifier: LicenseRef-Quor
// What the markup actions of the panes need besides the model.
#pragma once

#include "core/Vec2.h"
#include "planning/NerveCanal.h"
#include "workspace/model/DentalTypes.h"
#include "workspace/model/MarkupUndo.h"

#include <QString>

#include <functional>

namespace quor::workspace {

class DentalViewModel;

/// A tap or drag on a slice pane: the plane, the point as fractions (x, y) of the pane
/// image (0.5 at its centre), the image's width and height in mm and the pane centre's
/// offset from the volume centre along the pane axes (mm).
struct PaneTap {
    DentalPlane plane = DentalPlane::axial;
    double x = 0.5;
    double y = 0.5;
    double widthMM = 0.0;
    double heightMM = 0.0;
    core::Vec2 offsetMM;
};

/// The model with the screen's side of a markup edit: the canal side being drawn, the
/// canal radius and margin settings, the status line, and the fill of missing measurement
/// world points that runs before every save. Every change goes through `commit`.
struct MarkupContext {
    DentalViewModel& model;
    planning::NerveCanal::Side nerveSide = planning::NerveCanal::Side::left;
    double nerveTubeRadius = 1.5;
    double nerveSafetyMargin = 2.0;
    std::function<void(const QString&)> showTransientMessage;
    std::function<void()> fillMissingWorldPoints;

    /// One undoable markup change named `name`: `body`, the world-point fill, the save.
    void commit(const QString& name, const std::function<void()>& body) const;
    void message(const QString& text) const;
};

/// The workspace point under a tap on the plane's present pane: centre + U (x - 0.5) w +
/// V (y - 0.5) h, the centre being the pane's or the volume centre's; not clamped.
core::Vec3 tapPoint(const DentalViewModel& model, const PaneTap& tap);
/// True when markup taps may act: a volume with reliable pixel spacing and slice geometry.
bool markupTapsAllowed(const DentalViewModel& model);

} // namespace quor::workspace
