// SPDX-License-Identifier: LicenseRef-Quor
#include "render/VolumeRaymarchUniforms.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace quor::render {

namespace {

constexpr std::int32_t kMaxSteps = 8192;

std::int32_t flag(bool value)
{
    return value ? 1 : 0;
}

} // namespace

DensityMap densityMapForDenseLevel(float denseHU)
{
    const float k = 1.0f / std::max((denseHU - 300.0f) / 1700.0f, 0.2f);
    return {300.0f, 1.0f, k, 300.0f};
}

std::int32_t VolumeRaymarchUniforms::stepCount(Float3 physicalSizeMM, float stepMM)
{
    const double longest = physicalSizeMM.maxComponent();
    if (!(stepMM > 0.0f))
        return kMaxSteps;
    const double steps = std::trunc(3.0 * longest / static_cast<double>(stepMM)) + 1.0;
    if (!(steps < static_cast<double>(kMaxSteps)))
        return kMaxSteps;
    return std::max(static_cast<std::int32_t>(steps), 2);
}

VolumeRaymarchUniforms VolumeRaymarchUniforms::make(const RaymarchVolumeFacts& volume, float tfHuMin, float tfHuMax,
                                                    const VolumeCamera& camera, const RaymarchState& state)
{
    VolumeRaymarchUniforms u;
    u.cameraPosMM = camera.position();
    u.cameraRightMM = camera.right * camera.halfWidth;
    u.cameraUpMM = camera.up * camera.halfHeight;
    u.cameraForwardMM = camera.forward;
    u.volumeMinMM = {};
    u.volumeMaxMM = volume.physicalSizeMM;
    u.invVoxelSpacing = {1.0f / volume.voxelSpacingMM.x, 1.0f / volume.voxelSpacingMM.y,
                         1.0f / volume.voxelSpacingMM.z};
    u.clipOriginMM = state.clipOriginMM;
    const float normalLength = state.clipNormalMM.length();
    u.clipNormalMM = normalLength > 0.000001f ? state.clipNormalMM / normalLength : Float3{1, 0, 0};
    u.clipEnabled = flag(state.clipEnabled);
    u.rescaleSlope = volume.rescaleSlope;
    u.rescaleIntercept = volume.rescaleIntercept;
    u.stepMM = state.stepMM;
    u.maxSteps = stepCount(volume.physicalSizeMM, state.stepMM);
    u.opacityScale = state.opacityScale;
    u.tfHuMin = tfHuMin;
    u.tfHuMax = tfHuMax;
    u.enableShading = flag(state.enableShading);
    u.enableJitter = flag(state.enableJitter);
    u.ambient = state.ambient;
    u.panX = state.panX;
    u.panY = state.panY;
    u.depthScale = 1.0f / (2.0f * camera.distance);
    u.isMonochrome1 = volume.isMonochrome1 ? 1u : 0u;
    u.levelsApart = flag(volume.levelsApart);
    u.levelOffset = volume.levelOffset;
    u.levelRange = volume.levelRange;
    u.xrayMode = VolumeTFPresets::xrayModeValue(state.xrayMode);
    u.transparentBG = 0;
    u.cinematic = flag(state.cinematic);
    u.fxCutaway = state.fxCutaway;
    u.fxDepthHue = state.fxDepthHue;
    u.fxAirHighlight = flag(state.fxAirHighlight);
    u.lightAzimuthRad = state.lightAzimuthRad;

    const bool overlayEnabled = state.overlayParams.has_value() && state.hasOverlayVolume;
    if (state.overlayParams) {
        u.overlayMatrix = state.overlayParams->matrix;
        u.overlayTint = state.overlayParams->tint;
        u.overlayMix = state.overlayParams->mix;
        u.overlayRescaleSlope = state.overlayParams->rescaleSlope;
        u.overlayRescaleIntercept = state.overlayParams->rescaleIntercept;
    }
    u.overlayEnabled = overlayEnabled ? 1u : 0u;
    u.overlayDensityMap = overlayEnabled ? state.overlayParams->densityMap : kIdentityDensityMap;
    u.surfaceMaterial = flag(state.plastic);

    u.densityCalib = kIdentityDensityMap;
    u.xrayDensityCalib = kIdentityDensityMap;
    if (state.calibrateDensity) {
        if (volume.appliedDenseHU)
            u.densityCalib = densityMapForDenseLevel(*volume.appliedDenseHU);
        u.xrayDensityCalib = volume.measuredDenseHU ? densityMapForDenseLevel(*volume.measuredDenseHU) : u.densityCalib;
    }

    if (!state.hasOverlayVolume) {
        u.smoothLOD = state.smoothing.lod;
        u.smoothDetailLo = state.smoothing.detailLo;
        u.smoothDetailHi = state.smoothing.detailHi;
        u.metalLOD = state.smoothing.metalLOD;
        u.metalDetailLo = state.smoothing.metalDetailLo;
        u.metalDetailHi = state.smoothing.metalDetailHi;
    }
    u.partCount = 0;
    u.teethCount = 0;
    u.groupCount = 0;
    u.airwayColor = state.airwayColor ? 1u : 0u;

    if (state.teeth) {
        const VolumeTeeth& teeth = *state.teeth;
        u.enamelTeethOnly = flag(teeth.enamelOnly);
        u.teethMaskMinMM = teeth.maskMinMM;
        u.teethMaskMaxMM = teeth.maskMaxMM;
        std::visit(
            [&u](const auto& focus) {
                using Case = std::decay_t<decltype(focus)>;
                if constexpr (!std::is_same_v<Case, VolumeTeeth::None>) {
                    u.teethMode = std::is_same_v<Case, VolumeTeeth::Hover> ? 1 : 2;
                    u.teethLabel = focus.label;
                    u.teethBoxMinMM = focus.boxMin;
                    u.teethBoxMaxMM = focus.boxMax;
                }
            },
            teeth.focus);
    }
    return u;
}

void VolumeRaymarchUniforms::applyLens(const VolumeLens& lens, float lensHuMin, float lensHuMax, float aspect)
{
    lensEnabled = 2;
    lensCenter = lens.centerUV;
    lensAspect = aspect;
    lensRadius = lens.radius;
    lensXray = flag(lens.xray);
    lensTfHuMin = lensHuMin;
    lensTfHuMax = lensHuMax;
    lensSmoothLOD = lens.smoothing.lod;
    lensDetailLo = lens.smoothing.detailLo;
    lensDetailHi = lens.smoothing.detailHi;
    lensMetalLOD = lens.smoothing.metalLOD;
    lensMetalLo = lens.smoothing.metalDetailLo;
    lensMetalHi = lens.smoothing.metalDetailHi;
    lensSurfaceMaterial = flag(lens.plastic);
}

} // namespace quor::render
