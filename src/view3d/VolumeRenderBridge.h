// SPDX-License-Identifier: LicenseRef-Quor
// What the 3-D pane hands its renderer, and how the pane decides whether that needs a frame.
#pragma once

#include "core/Uuid.h"
#include "planning/DentalImplant.h"
#include "planning/NerveCanal.h"
#include "render/AnatomyModel.h"
#include "render/IOSContourModel.h"
#include "render/VolumeCamera.h"
#include "render/VolumeRenderParams.h"
#include "render/VolumeTFPreset.h"
#include "view3d/CameraRotation.h"

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace quor::render {
class Volume3DRenderer;
class TransferFunctionTexture;
class VolumeTexture;
} // namespace quor::render

namespace quor::view3d {

/// The full parameter set of one pane state, rebuilt on every change of the pane and
/// handed to the renderer field by field. Volumes, transfer tables and the model compare
/// by identity; everything else by value.
struct VolumeRenderParams {
    bool active = true;
    std::shared_ptr<const render::VolumeTexture> volume;
    std::shared_ptr<const render::TransferFunctionTexture> tfLutTex;
    Float3x3 rotation;
    float zoom = 1.0f;
    bool clipEnabled = false;
    Float3 clipOriginMM;
    Float3 clipNormalMM{1, 0, 0};
    bool shading = true;
    bool cinematic = true;
    render::VolumeXRayMode xrayMode = render::VolumeXRayMode::off;
    bool plastic = false;
    Float2 panNDC;
    std::vector<planning::NerveCanal> nerveCanals;
    std::vector<planning::DentalImplant> implants;
    std::vector<render::IOSContourModel> iosModels;
    float iosOpacity = 1.0f;
    int iosRevision = 0;
    std::optional<core::Uuid> selectedImplantID;
    Float3x3 voxelToLPS;
    std::int32_t fxCutaway = 0;
    float fxDepthHue = 0.0f;
    bool fxAirHighlight = false;
    float lightAzimuthRad = 0.0f;
    std::shared_ptr<const render::VolumeTexture> overlayVolume;
    std::optional<render::Volume3DOverlayParams> overlayParams;
    bool calibrateDensity = true;
    unsigned int airMask = 0;
    bool airwayColor = false;
    render::VolumeSmoothing smoothing;
    std::optional<render::VolumeFraming> framing;
    std::optional<render::VolumeLens> lens;
    bool ghostPlan = false;
    bool showImplantAxes = true;
    std::optional<render::VolumeTeeth> teeth;
    std::shared_ptr<const render::AnatomyModelAssets> anatomyModel;
    std::map<render::AnatomyModelLayer, float> modelOpacity;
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
