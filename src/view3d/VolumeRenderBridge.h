// SPDX-License-Identifier: LicenseRef-Quor
// What the 3-D pane hands its renderer, and how the pane decides whether that needs a frame.
#pragma once

#include "render/Volume3DParams.h"
#include "view3d/CameraRotation.h"

namespace quor::render {
class Volume3DRenderer;
} // namespace quor::render

namespace quor::view3d {

/// One pane state for its renderer, rebuilt on every change of the pane. `scene` is
/// the renderer's own parameter set as the pane wants it, under the renderer's names:
/// the pane's `tfLutTex` is its `transferFunction`, `panNDC` its `panX` and `panY`, the
/// inverse of `voxelToLPS` its `lpsToVoxel`, and shading is its `enableShading`. The
/// renderer's tuning (`stepMM`, `opacityScale`, `enableJitter`, `ambient`) is not the
/// pane's and stays as the renderer has it. Volumes, transfer tables and the model
/// compare by identity; everything else by value.
struct VolumeRenderParams {
    bool active = true;
    /// A camera animation of the pane is under way: its frames are interactive from the
    /// first on, also the one for a change made with its start, before the camera moved.
    bool animating = false;
    render::Volume3DParams scene;
};

/// The steps between a pane state and its renderer. Main thread only.
namespace VolumeRenderBridge {

/// The LPS-to-volume map handed to the renderer: the true inverse of `voxelToLPS`, or the
/// identity when it cannot be inverted.
Float3x3 lpsToVoxel(const Float3x3& voxelToLPS);

/// The frame budget of an interactive frame: 28 ms in projection x-ray mode, else 16 ms.
double frameBudgetMS(render::VolumeXRayMode mode);

/// Whether the camera moved (rotation, zoom, pan, clip plane, light or framing differ),
/// tested only when the renderer already holds this volume and owes no initial frame.
bool cameraMoved(const render::Volume3DRenderer& renderer, const VolumeRenderParams& params);

/// Whether every field the picture depends on equals the renderer's last applied value
/// (the lens is compared apart). Stops at the first difference.
bool stateUnchanged(const render::Volume3DRenderer& renderer, const VolumeRenderParams& params);
bool lensUnchanged(const render::Volume3DRenderer& renderer, const VolumeRenderParams& params);

/// Copies every field into the renderer, without comparing.
void applyState(render::Volume3DRenderer& renderer, const VolumeRenderParams& params);

/// The outcome of one update of an active pane.
struct Update {
    bool cameraMoved = false;
    bool requestFrame = false;
};

/// One update of an active pane after its camera-movement step: compares, applies, keeps
/// the lens cache when only the lens changed, and tells whether a frame is owed (clearing
/// the renderer's initial-frame flag when it is).
Update update(render::Volume3DRenderer& renderer, const VolumeRenderParams& params);

} // namespace VolumeRenderBridge

} // namespace quor::view3d
