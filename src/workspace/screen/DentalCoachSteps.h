// SPDX-License-Identifier: LicenseRef-Quor
// The first-run tour of the dental workspace toolbar.
#pragma once

#include "ui/CoachmarkOverlay.h"

#include <QtCore/QList>

namespace quor::workspace {

/// The eight steps of the workspace tour, in order: move, ruler, angle, canal, implant,
/// filters, fourth pane, more. The nerve probe has no step.
QList<ui::CoachStep> dentalCoachSteps();

/// Bubble width of the workspace tour, in points.
inline constexpr double kDentalCoachBubbleWidth = 340.0;

} // namespace quor::workspace
