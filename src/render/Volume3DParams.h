// SPDX-License-Identifier: LicenseRef-Quor
// Everything the 3-D pane's renderer draws from, set by the view before a frame.
#pragma once

#include "core/Float3.h"
#include "core/Uuid.h"
#include "planning/DentalImplant.h"
#include "planning/NerveCanal.h"
#include "render/AnatomyModel.h"
#include "render/IOSContourModel.h"
#include "render/VolumeCamera.h"
#include "render/VolumeRaymarchUniforms.h"
#include "render/VolumeRenderParams.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace quor::render {

class TransferFunctionTexture;
class VolumeTexture;

/// The scene and look of one 3-D frame: the volume with its transfer function and
/// overlay, the camera (rotation, zoom, pan in device units, framing), clipping, the
/// ray-marching and effect switches, the lens, teeth and anatomy surfaces, and the
/// plan meshes and registered scans drawn with it. Positions are LPS millimetres.
/// Textures are shared objects the renderer compares by identity; `airMask` is a GL
/// texture name the caller owns. A plain value, written on the main thread.
struct Volume3DParams {
    // What is drawn.
    std::shared_ptr<const VolumeTexture> volume;
    std::shared_ptr<const VolumeTexture> overlayVolume;
    std::optional<Volume3DOverlayParams> overlayParams;
    std::shared_ptr<const TransferFunctionTexture> transferFunction;
    std::shared_ptr<const AnatomyModelAssets> anatomyModel;
    std::map<AnatomyModelLayer, float> modelOpacity = AnatomyModelLayers::defaultOpacities();
    Float3x3 lpsToVoxel;

    // The camera.
    Float3x3 rotation;
    float zoom = 1.0f;
    float panX = 0.0f;
    float panY = 0.0f;
    std::optional<VolumeFraming> framing;

    // Clipping and ray marching.
    bool clipEnabled = false;
    Float3 clipOriginMM;
    Float3 clipNormalMM{1, 0, 0};
    float stepMM = 0.5f;
    float opacityScale = 1.5f;
    bool enableShading = true;
    VolumeXRayMode xrayMode = VolumeXRayMode::off;
    bool enableJitter = true;
    float ambient = 0.25f;
    bool cinematic = false;
    std::int32_t fxCutaway = 0;
    float fxDepthHue = 0.0f;
    bool fxAirHighlight = false;
    bool airwayColor = false;
    float lightAzimuthRad = 1.043f;
    bool plastic = false;
    bool calibrateDensity = true;
    unsigned int airMask = 0; ///< GL 3-D texture of the interior-air mask, owned by the caller
    VolumeSmoothing smoothing;
    std::optional<VolumeLens> lens;
    std::optional<VolumeTeeth> teeth;

    // Meshes drawn with the volume.
    std::vector<planning::NerveCanal> nerveCanals;
    std::vector<planning::DentalImplant> implants;
    std::optional<core::Uuid> selectedImplantID;
    bool ghostPlan = false;
    bool showImplantAxes = true;
    IOSContourModels iosModels; ///< none draws no scan
    float iosOpacity = 1.0f;
    int iosRevision = 0; ///< bumped by the view when a scan's mesh or texture changed
};

} // namespace quor::render
