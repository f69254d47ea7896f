// SPDX-License-Identifier: LicenseRef-Quor
// The orthographic camera of one 3-D pass and the camera block of the mesh shaders.
#pragma once

#include "render/Float3.h"
#include "render/FloatMatrix.h"

#include <optional>

namespace quor::render {

/// Optional framing of the 3-D camera: what to show around a centre (millimetres in
/// the volume frame).
struct VolumeFraming {
    Float3 center;
    float halfVertical = 0.0f;
    float radiusHorizontal = 0.0f;
};

/// The camera of one pass, in volume millimetres (origin at the corner of the volume
/// box, axes along the voxel axes). Rays are parallel to `forward`.
struct VolumeCamera {
    Float3 target;
    Float3 forward{0, 0, 1};
    Float3 up{0, -1, 0};
    Float3 right{1, 0, 0};
    float halfHeight = 1.0f;
    float halfWidth = 1.0f;
    float distance = 1.0f;

    /// target - forward * distance.
    Float3 position() const { return target - forward * distance; }

    /// The camera of the 3-D view: `rotation` columns give right (c0), down (c1) and
    /// forward (c2); `zoom` divides the visible extent; `aspect` = width / height;
    /// `physicalSizeMM` is the volume's extent.
    static VolumeCamera make(const Float3x3& rotation, float zoom, float aspect,
                             const std::optional<VolumeFraming>& framing, Float3 physicalSizeMM);
};

/// The 76-byte camera block every mesh shader receives (and the first rows of the
/// volume block): rows of four floats, then pan x, pan y and the depth scale.
/// Depth written by every pass = distance along forward from the camera position,
/// times `depthScale` (1 / (2 * distance)), so meshes and volume occlude each other.
struct MeshCameraUniforms {
    Float4 cameraPos;     ///< camera position, fourth lane 0
    Float4 cameraRight;   ///< unit right * half width, fourth lane 0
    Float4 cameraUp;      ///< unit up * half height, fourth lane 0
    Float4 cameraForward; ///< unit forward, fourth lane 0
    float panX = 0.0f;    ///< pan in normalised device units
    float panY = 0.0f;
    float depthScale = 1.0f;

    static MeshCameraUniforms make(const VolumeCamera& camera, float panX, float panY);
};

static_assert(sizeof(MeshCameraUniforms) == 76);

} // namespace quor::render
