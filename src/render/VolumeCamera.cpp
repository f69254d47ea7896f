// SPDX-License-Identifier: LicenseRef-Quor
#include "render/VolumeCamera.h"

#include <algorithm>

namespace quor::render {

// Builds an orthographic view box from a rotation, zoom and optional framing, then packs it for
// mesh drawing with the half extents folded into the right and up vectors.
VolumeCamera VolumeCamera::make(const Float3x3& rotation, float zoom, float aspect,
                                const std::optional<VolumeFraming>& framing, Float3 physicalSizeMM)
{
    VolumeCamera camera;
    const float extent = physicalSizeMM.maxComponent();
    camera.forward = rotation.columns[2].normalized();
    camera.up = (-rotation.columns[1]).normalized();
    camera.right = rotation.columns[0].normalized();
    float baseHalfHeight = 0.0f;
    if (framing) {
        camera.target = framing->center;
        // The tighter direction decides, and the division leaves a margin: halfVertical 43 and
        // radiusHorizontal 20 at aspect 2 give max(43, 10) / 0.86 = 50.
        baseHalfHeight = std::max(framing->halfVertical, framing->radiusHorizontal / std::max(aspect, 0.1f)) / 0.86f;
        camera.distance = 2.0f * extent;
    } else {
        camera.target = physicalSizeMM / 2.0f;
        baseHalfHeight = 0.75f * extent;
        camera.distance = 1.5f * extent;
    }
    // Zoom shrinks only the box, not the distance, so mesh depth scaling stays the same at every
    // zoom.
    camera.halfHeight = baseHalfHeight / zoom;
    camera.halfWidth = aspect * camera.halfHeight;
    return camera;
}

MeshCameraUniforms MeshCameraUniforms::make(const VolumeCamera& camera, float panX, float panY)
{
    MeshCameraUniforms block;
    block.cameraPos = Float4(camera.position(), 0.0f);
    block.cameraRight = Float4(camera.right * camera.halfWidth, 0.0f);
    block.cameraUp = Float4(camera.up * camera.halfHeight, 0.0f);
    block.cameraForward = Float4(camera.forward, 0.0f);
    block.panX = panX;
    block.panY = panY;
    // Maps camera.distance along forward to depth 0.5 and twice that to 1.
    block.depthScale = 1.0f / (2.0f * camera.distance);
    return block;
}

} // namespace quor::render
