// SPDX-License-Identifier: LicenseRef-Quor
#include "view3d/VolumeScenePicking.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quor::view3d {

// Finds where along a pick ray the volume becomes opaque enough to count as hit. The ray is cut to
// the box, then sampled in steps; each density is remapped, looked up in the transfer table and
// added to the opacity gathered so far. The march takes its settings from the uniforms of a render
// pass, so step, opacity scale, density map and clipping match that pass.
float TransferTable::alphaAt(float hu) const
{
    if (empty())
        return 0.0f;
    const int entries = static_cast<int>(rgba.size() / 4);
    // The lower bound on the width avoids dividing by zero for an empty range.
    const float coord = std::clamp((hu - huMin) / std::max(huMax - huMin, 1e-4f), 0.0f, 1.0f);
    // Entries are centred at half steps, as in linear texture filtering. With 256 entries the
    // middle of the range gives 127.5, the mean of entries 127 and 128; both ends clamp to the
    // outermost entry.
    const float x = coord * static_cast<float>(entries) - 0.5f;
    const float base = std::floor(x);
    const float f = x - base;
    const int i0 = std::clamp(static_cast<int>(base), 0, entries - 1);
    const int i1 = std::clamp(static_cast<int>(base) + 1, 0, entries - 1);
    const float a0 = rgba[static_cast<std::size_t>(i0) * 4 + 3] / 255.0f;
    const float a1 = rgba[static_cast<std::size_t>(i1) * 4 + 3] / 255.0f;
    return a0 + (a1 - a0) * f;
}

OpacityMarch OpacityMarch::fromPass(const render::VolumeRaymarchUniforms& u)
{
    OpacityMarch m;
    m.stepMM = u.stepMM;
    m.opacityScale = u.opacityScale;
    m.densityMap = u.densityCalib;
    m.skipRemoved = true;
    m.clipEnabled = u.clipEnabled != 0;
    m.clipOriginMM = u.clipOriginMM;
    m.clipNormalMM = u.clipNormalMM;
    m.cutaway = u.fxCutaway;
    return m;
}

namespace {

float remap(float hu, const render::DensityMap& map)
{
    // Two straight lines meet at map[0], where the result is map[3]. With {0, 1, 2, 100}, -10
    // becomes 90 and 10 becomes 120.
    return map[3] + (hu - map[0]) * (hu < map[0] ? map[1] : map[2]);
}

} // namespace

std::optional<float> OpacityMarch::distance(const render::PickRay& ray, Float3 box,
                                            const std::function<double(Float3)>& density,
                                            const TransferTable& table) const
{
    if (!density || table.empty())
        return std::nullopt;
    // Starting at 0 keeps hits from lying behind the ray's origin.
    float nearT = 0.0f;
    float farT = std::numeric_limits<float>::max();
    for (int axis = 0; axis < 3; ++axis) {
        const float o = ray.origin[axis];
        const float d = ray.direction[axis];
        const float size = box[axis];
        // A ray parallel to these faces never crosses them: it is either between them all the way
        // or misses the box.
        if (std::abs(d) < 1e-6f) {
            if (o < 0.0f || o > size)
                return std::nullopt;
            continue;
        }
        const float t0 = (0.0f - o) / d;
        const float t1 = (size - o) / d;
        // The min and max order the two crossings, whichever way the ray runs.
        nearT = std::max(nearT, std::min(t0, t1));
        farT = std::min(farT, std::max(t0, t1));
    }
    if (!(nearT < farT))
        return std::nullopt;
    // The floor keeps the loop advancing when the step is zero or tiny.
    const float step = std::max(stepMM, 0.01f);
    const float exponent = opacityScale * step / 0.5f;
    float accumulated = 0.0f;
    for (float t = nearT; t <= farT; t += step) {
        const Float3 p = ray.origin + ray.direction * t;
        if (skipRemoved && render::VolumePicking::isClippedAway(p, clipEnabled, clipOriginMM, clipNormalMM, cutaway, box))
            continue;
        const float hu = remap(static_cast<float>(density(p)), densityMap);
        const float alpha = table.alphaAt(hu);
        if (alpha <= 0.002f)
            continue;
        // Table opacity holds for 0.5 mm and is rescaled to the step: at scale 1 and a 1 mm step,
        // 0.2 becomes 1 - 0.8² = 0.36.
        const float a = 1.0f - std::pow(1.0f - std::min(alpha, 0.999f), exponent);
        // Front to back, each sample gets only the light still left. Two samples of 0.36 add up to
        // 0.59, so the second one is the hit.
        accumulated += (1.0f - accumulated) * a;
        if (accumulated >= 0.5f)
            return t;
    }
    return std::nullopt;
}

std::optional<Float3> OpacityMarch::point(const render::PickRay& ray, Float3 box,
                                          const std::function<double(Float3)>& density,
                                          const TransferTable& table) const
{
    // A miss is passed on as no point.
    const auto t = distance(ray, box, density, table);
    if (!t)
        return std::nullopt;
    return ray.origin + ray.direction * *t;
}

} // namespace quor::view3d
