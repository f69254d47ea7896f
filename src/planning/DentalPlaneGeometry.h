// SPDX-License-Identifier: LicenseRef-Quor
// The three MPR planes of the dental workspace and the plane geometry shared by its panes.
#pragma once

#include "core/Vec2.h"
#include "core/Vec3.h"
#include "volume/Mat3.h"

#include <array>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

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

/// Millimetres along `direction` that advance one unit in voxel-index space for the voxel
/// `spacing`; 0 for a direction of length 1e-9 or less or a step that is not finite and
/// positive (callers take 0 as no step at all).
double voxelStepAlong(const core::Vec3& direction, const core::Vec3& spacing);

/// Where the other two planes cut the pane of `plane` (same matrices as
/// `dentalPlaneBasis`): each as the other plane and the unit direction of the common line
/// in the pane (right, down), in plane order; a plane whose line is degenerate is left out.
std::vector<std::pair<DentalPlane, core::Vec2>> crossPlaneDirections(DentalPlane plane, const volume::Mat3& m,
                                                                     const volume::Mat3& q);

/// A rectangle with a top-left origin (y grows downwards), in points.
struct PaneRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    /// No area: a width or height that is not above 0 (or not a number).
    bool isEmpty() const { return !(width > 0) || !(height > 0); }
    bool operator==(const PaneRect&) const = default;
};

/// The parts of `frames` (root coordinates) that lie over `container` (root coordinates),
/// in the container's own coordinates; rectangles that miss it, and empty ones, are left
/// out; the rest keep their order. A null (absent) container gives an empty list.
std::vector<PaneRect> clipRectsToLocal(const std::vector<PaneRect>& frames, const std::optional<PaneRect>& container);

/// True when a non-empty rectangle contains the point (x, height - y): a point whose y
/// runs up from the bottom of a view `height` tall, tested against top-left rectangles.
/// Left and top edges belong to a rectangle, right and bottom edges do not.
bool anyRectContains(const std::vector<PaneRect>& rects, double x, double y, double height);

/// The anatomical planes turned so that one of them lies across a miniscrew's axis and
/// the other two contain it. Built once from the anatomical reference matrix and the
/// screw direction when the trajectory review opens; `alignedRotation` then turns the
/// planes along with the live direction.
struct MiniscrewReviewOrientation {
    /// The plane lying most nearly across the screw (ties go to axial, then sagittal).
    DentalPlane transversePlane = DentalPlane::axial;
    /// The anatomical reference matrix it was built from.
    volume::Mat3 anatomicalRotation;
    /// The unit normal of `transversePlane`, turned to point the way of the screw.
    core::Vec3 sourceNormal{0, 0, 1};
    /// The right axis of `transversePlane`: the half-turn axis for a screw pointing
    /// exactly against `sourceNormal`.
    core::Vec3 halfTurnAxis{1, 0, 0};

    /// The orientation for reference matrix `anatomical` and screw direction `direction`
    /// (any length).
    static MiniscrewReviewOrientation make(const volume::Mat3& anatomical, const core::Vec3& direction);
    /// `anatomicalRotation` after the smallest turn that carries `sourceNormal` onto
    /// `direction`; unchanged (bit for bit) when they already agree, a half turn about
    /// `halfTurnAxis` when they are opposite.
    volume::Mat3 alignedRotation(const core::Vec3& direction) const;
};

} // namespace quor::planning
