// SPDX-License-Identifier: LicenseRef-Quor
// Picking a point on the surface the 3-D view shows: an opacity march along the pick ray
// with the renderer's own transfer table, opacity correction, density remap and cut tests.
#pragma once

#include "render/VolumePicking.h"
#include "render/VolumeRaymarchUniforms.h"
#include "view3d/CameraRotation.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace quor::view3d {

/// A baked transfer table as the GPU holds it: 256 RGBA8 entries over huMin...huMax, read
/// with linear filtering between texel centres and clamped at the ends.
struct TransferTable {
    std::vector<std::uint8_t> rgba;
    float huMin = -1000.0f;
    float huMax = 3500.0f;

    /// Opacity 0...1 at `hu`, exactly as the shader's linear texture lookup gives it.
    float alphaAt(float hu) const;
    bool empty() const { return rgba.size() < 4; }
};

/// What the march reproduces of the renderer's last volume pass.
struct OpacityMarch {
    float stepMM = 0.5f;
    float opacityScale = 1.5f;
    render::DensityMap densityMap = render::kIdentityDensityMap; ///< applied to each density
    bool skipRemoved = false; ///< skip samples the clip plane or the cut-away quarter remove
    bool clipEnabled = false;
    Float3 clipOriginMM;
    Float3 clipNormalMM{1, 0, 0};
    std::int32_t cutaway = 0;

    /// The settings of the pass that drew `uniforms` (step, opacity, calibration, clip and
    /// cut-away); `skipRemoved` on.
    static OpacityMarch fromPass(const render::VolumeRaymarchUniforms& uniforms);

    /// The distance along `ray` of the first sample where the accumulated opacity reaches
    /// one half, inside the box [0, boxSizeMM]; nothing when the ray misses the box (a
    /// direction component below 1e-6 needs the origin within the box on that axis) or no
    /// sample gets there. `density` gives HU at a point in mm.
    std::optional<float> distance(const render::PickRay& ray, Float3 boxSizeMM,
                                  const std::function<double(Float3)>& density, const TransferTable& table) const;
    std::optional<Float3> point(const render::PickRay& ray, Float3 boxSizeMM,
                                const std::function<double(Float3)>& density, const TransferTable& table) const;
};

} // namespace quor::view3d
