// SPDX-License-Identifier: LicenseRef-Quor
// Step sizes, clamping and easing of the crosshair moves on the slice panes.
#pragma once

#include "core/Vec3.h"

namespace quor::workspace {

/// Pure rules of crosshair navigation in volume millimetres (box [0, extent] per axis).
namespace CrosshairNavigation {

/// A straight jump longer than this is animated.
inline constexpr double kAnimatedJumpMM = 5.0;
/// Duration of an animated crosshair jump.
inline constexpr double kCrosshairAnimationS = 0.18;
/// Pause between animation frames.
inline constexpr int kFrameIntervalMS = 16;
/// Normal components below this leave a pane centre alone.
inline constexpr double kFollowEpsilonMM = 1e-12;
/// Scroll movements at or below this are ignored.
inline constexpr double kMinimalScrollMM = 1e-9;

/// Millimetres one scroll unit pans: the smallest voxel spacing, at least 0.5 mm.
double panStepMM(const core::Vec3& spacing);
/// Millimetres one scroll unit moves through slices: the smallest spacing, at least 1 mm.
double sliceStepMM(const core::Vec3& spacing);
/// e(t) = 1 - (1 - t)^3.
double easeOutCubic(double t);

/// A pane centre after the crosshair moved by `delta`: it follows only along its own
/// normal and stays in the box within its plane.
core::Vec3 followedCentre(const core::Vec3& centre, const core::Vec3& normal, const core::Vec3& delta,
                          const core::Vec3& extent);

} // namespace CrosshairNavigation

} // namespace quor::workspace
