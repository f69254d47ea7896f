// SPDX-License-Identifier: LicenseRef-Quor
// The rigid transform that carries a second study onto the first, and its matrices.
#pragma once

#include "core/FloatMatrix.h"
#include "core/Mat4.h"
#include "core/Vec3.h"
#include "volume/Mat3.h"

#include <optional>

namespace quor::volume {
struct Volume;
}

namespace quor::comparison {

/// An overlay point whose centred patient point is Q is shown in the base's centred
/// patient frame at R * Q + t, R being the rotation of `rotationDeg` (x first, then y,
/// then z, about fixed axes). The all-zero transform is the identity. Plain value.
struct SuperimpositionTransform {
    core::Vec3 translationMM; ///< t, mm
    core::Vec3 rotationDeg;   ///< (alpha, beta, gamma), degrees

    bool operator==(const SuperimpositionTransform&) const = default;

    /// The 4x4 matrix (doubles) that carries a base volume-millimetre point into overlay
    /// volume millimetres: c_o + O_o^-1 * R^T * (O_b * (p - c_b) - t). The overlay's
    /// orientation is taken off by its true inverse (its transpose would turn a non-orthogonal
    /// orientation wrongly); nothing when that orientation is singular or a number is not finite.
    std::optional<core::Mat4> matrix(const volume::Volume& base, const volume::Volume& overlay) const;
};

/// R = Rz(gamma) * Ry(beta) * Rx(alpha), right-handed, angles in degrees.
volume::Mat3 rotationMatrixFromDegrees(const core::Vec3& rotationDeg);
/// The angles of a rotation matrix (the inverse of the above away from the gimbal case,
/// where gamma is 0); nothing when the matrix or the angles are not finite.
std::optional<core::Vec3> rotationDegreesFromMatrix(const volume::Mat3& r);

/// Half of count times spacing on each axis, mm.
core::Vec3 halfExtent(const volume::Volume& volume);
/// Count times spacing on each axis, mm.
core::Vec3 extent(const volume::Volume& volume);
/// `voxelToLPS` when the volume has an orientation, else the identity.
volume::Mat3 orientation(const volume::Volume& volume);
/// O * (p - half extent): a volume-millimetre point as a patient direction from the volume's centre.
core::Vec3 centeredPatientPoint(const volume::Volume& volume, const core::Vec3& pointMM);

/// From base volume millimetres to the overlay's normalised texture coordinates (voxel
/// i's point i * spacing on the centre of texel i); the identity when the overlay has no
/// voxels or no extent on an axis, or there is no base-to-overlay matrix.
core::Float4x4 overlayTextureTransform(const SuperimpositionTransform& transform, const volume::Volume& base,
                                       const volume::Volume& overlay);

/// The Mat3 of a Mat4's upper-left block.
volume::Mat3 linearPart(const core::Mat4& m);

} // namespace quor::comparison
