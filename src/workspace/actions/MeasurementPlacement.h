// SPDX-License-Identifier: LicenseRef-Quor
// Placing rulers and angles tap by tap, and the nerve probe.
#pragma once

#include "planning/Measurement.h"
#include "workspace/actions/MarkupContext.h"

namespace quor::workspace {

/// The distance and angle tools: the first tap starts an in-progress measurement on its
/// pane, further taps on the same slice add points, and the 2nd (distance) or 3rd
/// (angle) point files it as one undoable change. Main thread only.
namespace MeasurementPlacement {

/// A fitting in-progress measurement may lie this far (mm) from the pane's plane.
inline constexpr double kPlaneToleranceMM = 0.05;

/// One tap of the distance or angle tool.
void measurementTap(const MarkupContext& context, const PaneTapFrame& frame);
/// Files a complete measurement ("Линейка" or "Угол") and clears the one in progress.
void commitMeasurement(const MarkupContext& context, const planning::Measurement& measurement, DentalPlane plane);
/// Puts the probe on the tap point, clamped into the volume. No undo, no save.
void placeNerveProbe(DentalViewModel& model, const PaneTapFrame& frame);

} // namespace MeasurementPlacement

} // namespace quor::workspace
