// SPDX-License-Identifier: LicenseRef-Quor
// The parameter block of the "fs_panorama" shader and the panorama's size rules.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace quor::render {

/// The 64-byte fragment block of "fs_panorama", bound as uniform block 0. The
/// three-vector takes 16 bytes with the fourth lane 0, mirrored by a vec4 in GLSL.
struct PanoramaUniforms {
    std::array<float, 4> inverseSpacing; ///< 1 / voxel spacing per axis
    std::int32_t imageWidth;             ///< number of curve samples
    std::int32_t imageHeight;            ///< rows
    std::int32_t slabSampleCount;        ///< K samples across the curve
    float pixelMM;
    float halfSlabMM; ///< pixelMM x (K - 1) / 2
    float rescaleSlope;
    float rescaleIntercept;
    float windowCenter;
    float windowWidth;
    std::uint32_t isMonochrome1;
    std::uint32_t padding[2];

    /// Samples across the curve: 1 for a thickness <= 0, else thickness / pixelMM
    /// rounded half away from zero within 1 ... 512.
    static int slabSamplesFor(double thicknessMM, double pixelMM);
    /// Rows of a panorama through `heightMM` of volume: heightMM / pixelMM rounded
    /// half away from zero, at least 1; nothing when that exceeds `maximumRows`
    /// or the inputs are not finite and positive.
    static std::optional<int> rowCount(double heightMM, double pixelMM, int maximumRows);
};

static_assert(sizeof(PanoramaUniforms) == 64);
static_assert(offsetof(PanoramaUniforms, imageWidth) == 16);
static_assert(offsetof(PanoramaUniforms, imageHeight) == 20);
static_assert(offsetof(PanoramaUniforms, slabSampleCount) == 24);
static_assert(offsetof(PanoramaUniforms, pixelMM) == 28);
static_assert(offsetof(PanoramaUniforms, halfSlabMM) == 32);
static_assert(offsetof(PanoramaUniforms, rescaleSlope) == 36);
static_assert(offsetof(PanoramaUniforms, rescaleIntercept) == 40);
static_assert(offsetof(PanoramaUniforms, windowCenter) == 44);
static_assert(offsetof(PanoramaUniforms, windowWidth) == 48);
static_assert(offsetof(PanoramaUniforms, isMonochrome1) == 52);

} // namespace quor::render
