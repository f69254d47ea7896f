// SPDX-License-Identifier: LicenseRef-Quor
// The clip plane of the 3-D view: its axis, its normal in volume axes and its position.
#pragma once

#include "view3d/VolumeOrientation.h"

#include <array>
#include <string>

namespace quor::view3d {

/// Orientation of the clip plane, named after the slice pane it matches.
enum class VolumeClipAxis { sagittal, coronal, axial };

namespace VolumeClipAxes {

const std::array<VolumeClipAxis, 3>& allCases();
/// "Sagittal", "Coronal", "Axial".
std::string title(VolumeClipAxis axis);
/// The hover help of the axis in the clip bar.
std::string help(VolumeClipAxis axis);

/// The plane normal in volume axes: the volume axis itself without orientation, else the
/// patient axis (L, P or S) carried into volume axes and normalised.
Float3 volumeNormal(VolumeClipAxis axis, const VolumeOrientation& orientation);

/// A point of the plane at `fraction` 0...1 through the box [0, sizeMM] along `normal`:
/// 0 on the corner furthest against the normal, 1 on the one furthest along it.
Float3 clipPlaneOrigin(float fraction, Float3 sizeMM, Float3 normal);

/// The clip position as the bar shows it: fraction x 100 with no decimals and "%".
std::string positionText(float fraction);

} // namespace VolumeClipAxes

/// (min + max) / 2.
Float3 boxCenter(Float3 min, Float3 max);

} // namespace quor::view3d
