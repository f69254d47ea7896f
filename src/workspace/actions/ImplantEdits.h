// SPDX-License-Identifier: LicenseRef-Quor
// The geometric edits of planned implants: placement axis, crown turn test, move and tilt.
#pragma once

#include "core/Vec3.h"
#include "planning/DentalImplant.h"

#include <optional>
#include <string>

namespace quor::anatomy {
struct SegmentationResult;
}
namespace quor::planning {
struct VolumeGrid;
}

namespace quor::workspace {

/// Pure rules behind the screen's implant actions, in volume millimetres. An implant's
/// `axisDirection` runs from the apex to the crown.
namespace ImplantEdits {

/// A study keeps at most this many implants.
inline constexpr int kMaxImplants = 10;
/// Radius of the sphere in which the segmentation decides the jaw of a point.
inline constexpr double kJawProbeRadiusMM = 6.0;

/// "Не больше 10 имплантов на исследование. Удалите лишний, чтобы поставить новый".
std::string limitText();

/// The bite direction along z for a jaw: -1 for the upper jaw (group 0), +1 for the
/// lower (group 1), reversed when the segmentation's slices run the other way; 0 when
/// undecided (any other group).
int biteSign(int jawGroup, bool flipZ);

/// The axis of a new implant: (0, 0, bite sign) when the jaw is decided, else the
/// caller's axis; normalised (a zero caller axis stays zero).
core::Vec3 placementAxis(const core::Vec3& callerAxis, int jawGroup, bool flipZ);

/// Whether an implant in that jaw points its crown away from the bite.
bool crownFacesAwayFromBite(const core::Vec3& axis, int jawGroup, bool flipZ);

/// The jaw group under a point from the segmentation (0 upper, 1 lower, 2 undecided).
int jawAt(const anatomy::SegmentationResult& segmentation, const core::Vec3& pointMM,
          const planning::VolumeGrid& grid);

/// The axis after an end handle was dragged to `pointMM` on a pane with unit normal
/// `normal`: the dragged end follows the pointer within the pane's plane while the
/// axis keeps its component along the normal. Nothing for a degenerate drag.
std::optional<core::Vec3> rotatedAxis(const planning::DentalImplant& implant, bool isApex,
                                      const core::Vec3& normal, const core::Vec3& pointMM);

} // namespace ImplantEdits

} // namespace quor::workspace
