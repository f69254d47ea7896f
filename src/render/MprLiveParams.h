// SPDX-License-Identifier: LicenseRef-Quor
// What a live MPR pane shows.
#pragma once

#include "render/MprRequest.h"

#include <cstdint>
#include <optional>

namespace quor::render {

/// The plane, slab, window and filter of a live pane, in the frame of
/// `MprRequest` (`uMM` right, `vMM` down) but sized in millimetres: the pane
/// shows `widthMM` x `heightMM` at whatever pixel size its drawable has.
/// Equality compares every field numerically.
struct MprLiveParams {
    core::Vec3 centerMM;
    core::Vec3 uMM{1.0, 0.0, 0.0};
    core::Vec3 vMM{0.0, 1.0, 0.0};
    core::Vec3 nMM{0.0, 0.0, 1.0};
    double widthMM = 0.0;
    double heightMM = 0.0;
    double thicknessMM = 0.0; ///< <= 0: a thin slice
    MprSlabMode slabMode = MprSlabMode::average;
    double windowCenter = 400.0;
    double windowWidth = 1500.0;
    std::int32_t filterMode = 0;
    float filterStrength = 0.0F;
    std::optional<MprOverlayParams> overlay;
    DensityMap densityMap = kIdentityDensityMap;

    bool operator==(const MprLiveParams&) const = default;

    /// Every number finite, a positive extent and a positive window width.
    bool isDrawable() const;
};

} // namespace quor::render
