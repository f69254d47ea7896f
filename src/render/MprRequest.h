// SPDX-License-Identifier: LicenseRef-Quor
// What one MPR image shows: plane, slab, window, filter and overlay.
#pragma once

#include "core/Uuid.h"
#include "core/Vec3.h"
#include "volume/SliceRenderer.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace quor::render {

/// How the samples of a slab combine; the raw values reach the shader.
enum class MprSlabMode : std::uint32_t { average = 0, mip = 1, minip = 2 };

/// The brightness remap (a, b, c, d) of a volume's HU: HU' = d + (HU - a) x b below
/// the pivot a and d + (HU - a) x c above it. (0, 1, 1, 0) changes nothing.
using DensityMap = std::array<float, 4>;
inline constexpr DensityMap kIdentityDensityMap{0.0F, 1.0F, 1.0F, 0.0F};

/// A second, registered volume drawn in colour over the main one. Equality
/// compares every field numerically.
struct MprOverlayParams {
    /// Column-major 4 x 4 transform from main-volume millimetres to the overlay
    /// volume's normalised texture coordinates (0 ... 1 across its voxel extent).
    std::array<float, 16> matrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::array<float, 3> tint{1.0F, 0.72F, 0.25F}; ///< RGB 0 ... 1
    float opacity = 0.5F;                           ///< 0 ... 1
    double windowCenter = 400.0;                    ///< HU
    double windowWidth = 1500.0;                    ///< HU
    float rescaleSlope = 1.0F;
    float rescaleIntercept = 0.0F;
    bool isMonochrome1 = false;
    bool solo = false; ///< show the overlay alone
    DensityMap densityMap = kIdentityDensityMap;

    bool operator==(const MprOverlayParams&) const = default;
    bool isFinite() const;
};

/// One offscreen MPR image. Positions are millimetres in the volume's frame
/// (axes along the voxel axes, voxel centre i at i x spacing). Pixel (i, j) lies
/// at centerMM + uMM x pixelMM x (i - (widthPx / 2 - 0.5)) + vMM x pixelMM x
/// (j - (heightPx / 2 - 0.5)): `uMM` points right, `vMM` down, row 0 is the top.
/// The slab's samples spread along `nMM` over `thicknessMM` around the plane.
/// Equality compares every field exactly (numerically for floating values).
struct MprRequest {
    core::Vec3 centerMM;
    core::Vec3 uMM{1.0, 0.0, 0.0};
    core::Vec3 vMM{0.0, 1.0, 0.0};
    core::Vec3 nMM{0.0, 0.0, 1.0};
    int widthPx = 0;
    int heightPx = 0;
    double pixelMM = 0.0;
    double thicknessMM = 0.0; ///< <= 0: a thin slice
    MprSlabMode slabMode = MprSlabMode::average;
    volume::SliceRenderer::Window window{400.0, 1500.0};
    std::int32_t filterMode = 0; ///< 0: no filter pass
    float filterStrength = 0.0F;
    std::optional<MprOverlayParams> overlay;
    DensityMap densityMap = kIdentityDensityMap;

    bool operator==(const MprRequest&) const = default;

    /// Whether an image can be drawn at all: every number finite, both sizes at
    /// least 1, a positive pixel size and a positive window width.
    bool isDrawable() const;
};

/// The exact cache key of one MPR image: the request and the textures drawn from.
struct MprCacheKey {
    MprRequest request;
    core::Uuid volumeID;
    std::optional<core::Uuid> overlayVolumeID;
    bool operator==(const MprCacheKey&) const = default;
};

struct MprCacheKeyHash {
    std::size_t operator()(const MprCacheKey& key) const noexcept;
};

} // namespace quor::render
