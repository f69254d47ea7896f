// SPDX-License-Identifier: LicenseRef-Quor
// Placing, selecting, moving and re-aiming orthodontic miniscrews on the slice panes.
#pragma once

#include "core/Uuid.h"
#include "core/Vec3.h"
#include "workspace/actions/MarkupContext.h"

#include <functional>

namespace quor::workspace {

/// The miniscrew tool's edits on the panes. A placement is two clicks (entry, then a point
/// towards the tip); a click while a screw is being re-aimed gives it the new direction.
/// Placements are one undoable step each with a save; moves and aims are drag steps whose
/// undo step the drag's end registers.
namespace MiniscrewEditing {

/// Ends a pending placement: no entry, no screw being re-aimed.
void cancelPlacement(DentalViewModel& model);
/// Ends a pending placement and selects the screw (the caller clears the implant selection).
void select(DentalViewModel& model, const core::Uuid& id);
/// The screen's side of a click: the crosshair move that takes the panes through a new
/// entry point, and the implant selection that a placed screw replaces.
struct ClickSide {
    std::function<void(const core::Vec3&)> moveCrosshair;
    std::function<void()> clearImplantSelection;
};

/// A click of the tool at `point` (volume mm, not clamped): the entry, else the tip
/// direction of the new or re-aimed screw. Refused on a volume without reliable
/// geometry, while the stored plan belongs to another geometry, or outside the volume.
void handleClick(const MarkupContext& context, const core::Vec3& point, const ClickSide& side);
/// One drag step of a screw's body: its entry moves by `delta`, clamped into the volume.
void move(DentalViewModel& model, const core::Uuid& id, const core::Vec3& delta);
/// One drag step of a screw's tip: the in-plane part of its direction turns towards
/// `target`, the part along the unit pane normal stays.
void aim(DentalViewModel& model, const core::Uuid& id, const core::Vec3& target, const core::Vec3& normal);

} // namespace MiniscrewEditing

} // namespace quor::workspace
