// SPDX-License-Identifier: LicenseRef-Quor
// The parameter block of the "fs_mpr" shader.
#pragma once

#include "render/MprRequest.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace quor::render {

/// What the MPR shader needs to know of the volume texture it samples.
struct MprVolumeFacts {
    std::array<float, 3> voxelSpacingMM{1.0F, 1.0F, 1.0F};
    float rescaleSlope = 1.0F;
    float rescaleIntercept = 0.0F;
    bool isMonochrome1 = false;
};

/// The plane, slab and window of one MPR draw, in the units of the request.
struct MprDrawInputs {
    core::Vec3 centerMM;
    core::Vec3 uMM;
    core::Vec3 vMM;
    core::Vec3 nMM;
    double widthMM = 0.0;
    double heightMM = 0.0;
    double thicknessMM = 0.0;
    int slabSampleCount = 1;
    MprSlabMode slabMode = MprSlabMode::average;
    double windowCenter = 0.0;
    double windowWidth = 1.0;
    DensityMap densityMap = kIdentityDensityMap;
    /// Present only when the overlay volume is drawn (colour mode).
    const MprOverlayParams* overlay = nullptr;
};

/// The 272-byte fragment block of "fs_mpr", bound as uniform block 0. Three-
/// vectors take 16 bytes with the fourth lane 0; the GLSL block mirrors this
/// layout with vec4 members (std140), so no member relies on std140's vec3 rules.
struct MprUniforms {
    std::array<float, 4> centerMM;
    std::array<float, 4> uMM;
    std::array<float, 4> vMM;
    std::array<float, 4> nMM;
    std::array<float, 4> inverseSpacing;           ///< 1 / voxel spacing per axis
    std::array<float, 4> sizeThicknessWindowCenter; ///< image width mm, height mm, thickness mm, window centre
    float windowWidth;
    float rescaleSlope;
    float rescaleIntercept;
    std::int32_t slabSampleCount;
    std::uint32_t slabMode;
    std::uint32_t isMonochrome1;
    std::uint32_t padding[2];
    std::array<float, 16> overlayMatrix; ///< column-major
    std::array<float, 4> overlayTint;
    float overlayOpacity;
    float overlayWindowCenter;
    float overlayWindowWidth;
    float overlayRescaleSlope;
    float overlayRescaleIntercept;
    std::uint32_t overlayPresent;
    std::uint32_t overlayIsMonochrome1;
    std::uint32_t overlaySolo;
    std::array<float, 4> densityMap;
    std::array<float, 4> overlayDensityMap;

    /// Fills the block; without an overlay its fields take their neutral values
    /// (identity matrix, tint (0, 1, 1), opacity 0, window (0, 1), rescale (1, 0)).
    /// An overlay window narrower than 1 HU is widened to 1.
    static MprUniforms make(const MprDrawInputs& inputs, const MprVolumeFacts& volume);

    /// Slab samples of an offscreen image: 1 for a thin slice (thickness <= 0),
    /// else thickness / max(pixelMM, smallest spacing / 2) rounded half away from
    /// zero, within 2 ... 256.
    static int slabSamplesFor(double thicknessMM, double pixelMM, const std::array<float, 3>& voxelSpacingMM);
    /// Slab samples of a live pane `drawableWidthPx` pixels wide showing `widthMM`:
    /// 1 for a thin slice or a width <= 0, else as above with the step at least 1e-6 mm.
    static int liveSlabSamplesFor(double thicknessMM, double widthMM, int drawableWidthPx,
                                   const std::array<float, 3>& voxelSpacingMM);
};

static_assert(sizeof(MprUniforms) == 272);
static_assert(offsetof(MprUniforms, uMM) == 16);
static_assert(offsetof(MprUniforms, vMM) == 32);
static_assert(offsetof(MprUniforms, nMM) == 48);
static_assert(offsetof(MprUniforms, inverseSpacing) == 64);
static_assert(offsetof(MprUniforms, sizeThicknessWindowCenter) == 80);
static_assert(offsetof(MprUniforms, windowWidth) == 96);
static_assert(offsetof(MprUniforms, rescaleSlope) == 100);
static_assert(offsetof(MprUniforms, rescaleIntercept) == 104);
static_assert(offsetof(MprUniforms, slabSampleCount) == 108);
static_assert(offsetof(MprUniforms, slabMode) == 112);
static_assert(offsetof(MprUniforms, isMonochrome1) == 116);
static_assert(offsetof(MprUniforms, overlayMatrix) == 128);
static_assert(offsetof(MprUniforms, overlayTint) == 192);
static_assert(offsetof(MprUniforms, overlayOpacity) == 208);
static_assert(offsetof(MprUniforms, overlayWindowCenter) == 212);
static_assert(offsetof(MprUniforms, overlayWindowWidth) == 216);
static_assert(offsetof(MprUniforms, overlayRescaleSlope) == 220);
static_assert(offsetof(MprUniforms, overlayRescaleIntercept) == 224);
static_assert(offsetof(MprUniforms, overlayPresent) == 228);
static_assert(offsetof(MprUniforms, overlayIsMonochrome1) == 232);
static_assert(offsetof(MprUniforms, overlaySolo) == 236);
static_assert(offsetof(MprUniforms, densityMap) == 240);
static_assert(offsetof(MprUniforms, overlayDensityMap) == 256);

} // namespace quor::render
