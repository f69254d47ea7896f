// SPDX-License-Identifier: LicenseRef-Quor
// The 3-D camera of the last frame, for overlays and picking.
#pragma once

#include "render/Float3.h"
#include "render/FloatMatrix.h"

namespace quor::render {

/// What the volume renderer's last main pass used: unit camera directions, half extents
/// (mm), pan (normalised device units), millimetres per drawable pixel and the view size.
struct GizmoCameraSnapshot {
    Float3 cameraPos;
    Float3 cameraRight{1, 0, 0};
    Float3 cameraUp{0, 1, 0};
    Float3 cameraForward{0, 0, 1};
    float halfWidth = 1.0f;
    float halfHeight = 1.0f;
    float panX = 0.0f;
    float panY = 0.0f;
    float pixelToMM = 1.0f;
    float viewWidthPx = 1.0f;
    float viewHeightPx = 1.0f;
    Float3x3 lpsToVoxel;
};

} // namespace quor::render
