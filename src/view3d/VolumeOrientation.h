// SPDX-License-Identifier: LicenseRef-Quor
// How the volume's axes lie in the patient: directions between volume and patient (LPS) axes.
#pragma once

#include "view3d/CameraRotation.h"

#include <optional>

namespace quor::view3d {

/// The volume's orientation as the 3-D view uses it. `voxelToLPS` takes volume-axis
/// directions to patient LPS; the way back uses its true inverse, so sheared or scaled
/// orientations map correctly. A matrix that cannot be inverted (or `hasOrientation`
/// false) counts as no orientation: volume axes stand for patient axes. Plain value.
struct VolumeOrientation {
    Float3x3 voxelToLPS;
    bool hasOrientation = false;

    /// The inverse, or nothing when the matrix is singular (|det| below 1e-6) or not finite.
    static std::optional<Float3x3> inverse(const Float3x3& m);

    /// Whether the orientation is in force (given and invertible).
    bool usable() const;
    /// LPS to volume axes: the inverse when usable, else the identity.
    Float3x3 lpsToVoxel() const;
    /// A patient direction in volume axes, normalised (the direction itself without a usable
    /// orientation).
    Float3 toVolume(Float3 lpsDirection) const;
    /// A volume direction in patient axes (not normalised).
    Float3 toPatient(Float3 volumeDirection) const;
    /// The patient's superior axis in volume axes; (0, 0, 1) without a usable orientation.
    Float3 upAxis() const;

    bool operator==(const VolumeOrientation&) const = default;
};

} // namespace quor::view3d
