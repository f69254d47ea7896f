// SPDX-License-Identifier: LicenseRef-Quor
// The 624-byte parameter block of the ray-marching pass, shared byte for byte with
// the "fs_volume" shader (std140 block with explicit padding), and how it is filled.
#pragma once

#include "render/Float3.h"
#include "render/FloatMatrix.h"
#include "render/MprRequest.h"
#include "render/VolumeCamera.h"
#include "render/VolumeRenderParams.h"
#include "render/VolumeTFPreset.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace quor::render {

// `DensityMap` (a, b, c, d: input pivot, scale below, scale above, output pivot) and its
// identity come from the MPR request, so both headers can meet in one file.

/// The map of a calibration whose dense level is `denseHU`: (300, 1, k, 300) with
/// k = 1 / max((dense - 300) / 1700, 0.2).
DensityMap densityMapForDenseLevel(float denseHU);

/// What the block needs to know of the volume texture.
struct RaymarchVolumeFacts {
    Float3 physicalSizeMM{1, 1, 1};
    Float3 voxelSpacingMM{1, 1, 1};
    float rescaleSlope = 1.0f;
    float rescaleIntercept = 0.0f;
    bool isMonochrome1 = false;
    /// Dense levels (HU) of the applied and of the measured calibration.
    std::optional<float> appliedDenseHU;
    std::optional<float> measuredDenseHU;
    /// Where the lower mip levels are (`VolumeTexture::Levels`).
    bool levelsApart = false;
    float levelOffset = 0.0f;
    float levelRange = 1.0f;
};

/// The renderer's fields that the block reads (start values as the renderer's).
struct RaymarchState {
    bool clipEnabled = false;
    Float3 clipOriginMM;
    Float3 clipNormalMM{1, 0, 0};       float pad7b = 0;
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
    VolumeSmoothing smoothing;
    std::optional<Volume3DOverlayParams> overlayParams;
    bool hasOverlayVolume = false;
    std::optional<VolumeTeeth> teeth;
    float panX = 0.0f;
    float panY = 0.0f;
};

/// The GPU block (little-endian, std140 with explicit padding; a 3-vector takes 16 bytes).
/// Lengths are millimetres in the volume frame. Flags are 0 or 1. The byte offsets are
/// fixed (checked below and, for the shader's side, by a GL query in the tests).
struct VolumeRaymarchUniforms {
    Float3 cameraPosMM;                 float pad0 = 0;
    Float3 cameraRightMM;               float pad1 = 0; ///< unit right * half width
    Float3 cameraUpMM;                  float pad2 = 0; ///< unit up * half height
    Float3 cameraForwardMM;             float pad3 = 0; ///< unit forward
    Float3 volumeMinMM;                 float pad4 = 0;
    Float3 volumeMaxMM;                 float pad5 = 0;
    Float3 invVoxelSpacing;             float pad6 = 0;
    Float3 clipOriginMM;                float pad7 = 0;
    Float3 clipNormalMM{1, 0, 0};       float pad7b = 0;
    std::int32_t clipEnabled = 0;
    float rescaleSlope = 1;
    float rescaleIntercept = 0;
    float stepMM = 0.5f;
    std::int32_t maxSteps = 2;
    float opacityScale = 1.5f;
    float tfHuMin = 0;
    float tfHuMax = 1;
    std::int32_t enableShading = 1;
    std::int32_t enableJitter = 1;
    float ambient = 0.25f;
    float panX = 0;
    float panY = 0;
    float depthScale = 1;
    std::uint32_t isMonochrome1 = 0;
    std::int32_t xrayMode = 0;
    std::int32_t transparentBG = 0;
    std::int32_t cinematic = 0;
    std::int32_t fxCutaway = 0;
    float fxDepthHue = 0;
    std::int32_t fxAirHighlight = 0;
    float lightAzimuthRad = 1.043f;
    float pad8[2] = {0, 0};
    Float4x4 overlayMatrix;
    Float3 overlayTint{0, 1, 1};        float pad9 = 0;
    float overlayMix = 0;
    float overlayRescaleSlope = 1;
    float overlayRescaleIntercept = 0;
    std::uint32_t overlayEnabled = 0;
    std::int32_t surfaceMaterial = 0;
    /// The lower mip levels in a narrow texture of their own (1; see `VolumeTexture::Levels`)
    /// read as levelOffset + texel x levelRange; 0 when they are the volume texture's own.
    std::int32_t levelsApart = 0;
    float levelOffset = 0;
    float levelRange = 1;
    DensityMap densityCalib = kIdentityDensityMap;
    float smoothLOD = 0;
    float smoothDetailLo = 0;
    float smoothDetailHi = 0;
    float metalLOD = 0;
    float metalDetailLo = 0;
    float metalDetailHi = 0;
    std::int32_t partCount = 0;
    float pad11 = 0;
    Float3 rayBoxMinMM;                 float pad12 = 0;
    Float3 rayBoxMaxMM;                 float pad13 = 0;
    std::int32_t teethCount = 0;
    std::int32_t groupCount = 0;
    Float2 lensCenter;
    std::int32_t lensEnabled = 0;
    float lensAspect = 1;
    float lensRadius = 0;
    std::int32_t lensXray = 0;
    float lensTfHuMin = 0;
    float lensTfHuMax = 1;
    float lensSmoothLOD = 0;
    float lensDetailLo = 0;
    float lensDetailHi = 0;
    float lensMetalLOD = 0;
    float lensMetalLo = 0;
    float lensMetalHi = 0;
    std::int32_t lensSurfaceMaterial = 0;
    std::int32_t teethMode = 0;
    std::uint32_t teethLabel = 0;
    std::int32_t enamelTeethOnly = 0;
    Float3 teethMaskMinMM;              float pad14 = 0;
    Float3 teethMaskMaxMM;              float pad15 = 0;
    Float3 teethBoxMinMM;               float pad16 = 0;
    Float3 teethBoxMaxMM;               float pad17 = 0;
    DensityMap overlayDensityMap = kIdentityDensityMap;
    std::uint32_t airwayColor = 0;
    float pad18[3] = {0, 0, 0};
    DensityMap xrayDensityCalib = kIdentityDensityMap;

    /// maxSteps for a volume: 3 * largest extent / step + 1, within 2...8192. A step of 0
    /// or below (or not a number) gives the cap.
    static std::int32_t stepCount(Float3 physicalSizeMM, float stepMM);

    /// Fills the block for the main pass; the lens fields keep their defaults.
    static VolumeRaymarchUniforms make(const RaymarchVolumeFacts& volume, float tfHuMin, float tfHuMax,
                                       const VolumeCamera& camera, const RaymarchState& state);
    /// Overwrites the lens fields for the lens pass.
    void applyLens(const VolumeLens& lens, float lensHuMin, float lensHuMax, float aspect);
};

static_assert(sizeof(VolumeRaymarchUniforms) == 624);
static_assert(offsetof(VolumeRaymarchUniforms, clipNormalMM) == 128);
static_assert(offsetof(VolumeRaymarchUniforms, clipEnabled) == 144);
static_assert(offsetof(VolumeRaymarchUniforms, lightAzimuthRad) == 228);
static_assert(offsetof(VolumeRaymarchUniforms, overlayMatrix) == 240);
static_assert(offsetof(VolumeRaymarchUniforms, overlayTint) == 304);
static_assert(offsetof(VolumeRaymarchUniforms, overlayMix) == 320);
static_assert(offsetof(VolumeRaymarchUniforms, surfaceMaterial) == 336);
static_assert(offsetof(VolumeRaymarchUniforms, densityCalib) == 352);
static_assert(offsetof(VolumeRaymarchUniforms, partCount) == 392);
static_assert(offsetof(VolumeRaymarchUniforms, rayBoxMinMM) == 400);
static_assert(offsetof(VolumeRaymarchUniforms, lensCenter) == 440);
static_assert(offsetof(VolumeRaymarchUniforms, lensSurfaceMaterial) == 496);
static_assert(offsetof(VolumeRaymarchUniforms, teethMaskMinMM) == 512);
static_assert(offsetof(VolumeRaymarchUniforms, overlayDensityMap) == 576);
static_assert(offsetof(VolumeRaymarchUniforms, airwayColor) == 592);
static_assert(offsetof(VolumeRaymarchUniforms, xrayDensityCalib) == 608);

} // namespace quor::render
