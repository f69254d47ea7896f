// SPDX-License-Identifier: LicenseRef-Quor
// The three MPR planes of the dental workspace and the plane geometry shared by its panes.
#pragma once

#include "core/Vec3.h"
#include "volume/Mat3.h"

#include <array>
#include <optional>
#include <string_view>

namespace quor::planning {

/// The three MPR panes, in the order they are listed everywhere.
enum class DentalPlane { axial, sagittal, coronal };

inline constexpr std::array<DentalPlane, 3> kDentalPlanes{DentalPlane::axial, DentalPlane::sagittal,
                                                          DentalPlane::coronal};

/// "axial", "sagittal", "coronal".
std::string_view dentalPlaneName(DentalPlane plane);
std::optional<DentalPlane> dentalPlaneFromName(std::string_view name);

/// The orthonormal axes of a pane: U to the right edge, V to the bottom edge, N the normal.
struct DentalPlaneAxes {
    core::Vec3 u;
    core::Vec3 v;
    core::Vec3 n;
};

/// The pane axes of `plane` for the MPR rotation `m` and the straight orientation `q`.
/// The normal is column 2 of m (axial), -column 0 (sagittal) or column 1 (coronal); V is
/// column 1 of q (axial) or -column 2 (sagittal, coronal) made orthogonal to the normal,
/// falling back on the x axis (y when the normal lies near x); U = V x N.
DentalPlaneAxes dentalPlaneBasis(DentalPlane plane, const volume::Mat3& m, const volume::Mat3& q);

/// The right-handed rotation by `angle` radians about `axis` (any length); identity for
/// an axis of length 1e-9 or less.
volume::Mat3 rotationMatrixAboutAxis(const core::Vec3& axis, double angle);

/// Matrix product a * b of column-stored matrices.
volume::Mat3 multiply(const volume::Mat3& a, const volume::Mat3& b);
/// Determinant of the column-stored matrix.
double determinant(const volume::Mat3& m);

/// Each coordinate clamped into [0, extent].
core::Vec3 clampToExtent(const core::Vec3& p, const core::Vec3& extent);
/// The point clamped into the box except along the unit direction `n`, where its
/// offset from the clamped point stays.
core::Vec3 clampToExtentInPlane(const core::Vec3& p, const core::Vec3& n, const core::Vec3& extent);

/// The straight orientation of a volume: the transpose of `voxelToLPS` when the volume
/// has an orientation, else the identity.
volume::Mat3 straightOrientation(const volume::Mat3& voxelToLPS, bool hasOrientation);

} // namespace quor::planning
