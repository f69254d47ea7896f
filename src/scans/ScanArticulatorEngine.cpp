// SPDX-License-Identifier: LicenseRef-Quor
#include "scans/ScanArticulatorEngine.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quor::scans::ScanArticulatorEngine {

std::optional<Setup> makeSetup(const std::vector<LoadedScanModel>& models)
{
    Setup setup;
    constexpr float big = std::numeric_limits<float>::max();
    // The box starts inside out, so the first vertex sets all six bounds.
    Float3 lo{big, big, big}, hi{-big, -big, -big};
    for (const auto& model : models) {
        if (model.record.role != ScanModelRole::lower)
            continue;
        setup.closedTransforms[model.id] = model.transform;
        for (const Float3& v : model.mesh->vertices) {
            const Float3 p = transformPoint(v, model.transform);
            lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
            hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
        }
    }
    if (setup.closedTransforms.empty())
        return std::nullopt;
    // A lower model without vertices leaves the bounds at their start values.
    if (!std::isfinite(lo.x) || !std::isfinite(hi.x) || lo.x > hi.x || std::abs(lo.x) == big)
        return std::nullopt;
    const Float3 e = hi - lo;
    // Centred in x, and set beyond the box in y and z by a share of its size with a minimum. A box
    // from (-30, 0, 0) to (30, 30, 50) puts the origin at (0, 40.5, 61).
    setup.axisOrigin = {0.5f * (lo.x + hi.x), hi.y + std::max(0.35f * e.y, 8.0f), hi.z + std::max(0.22f * e.z, 4.0f)};
    setup.axisDirection = {1.0f, 0.0f, 0.0f};
    const float dy = lo.y - setup.axisOrigin.y;
    const float dz = hi.z - setup.axisOrigin.z;
    // Distance from the axis to the lowest y at the highest z; x drops out because the axis runs
    // along it. For the same box, 40.5 and 11 give about 42.
    setup.incisalRadius = std::max(std::sqrt(dy * dy + dz * dz), 35.0f);
    return setup;
}

std::map<core::Uuid, Float4x4> openedTransforms(const Setup& setup, float opening)
{
    // NaN would pass through `clamp`, so it is replaced first.
    const float x = std::clamp(std::isfinite(opening) ? opening : 0.0f, 0.0f, 40.0f);
    const float radius = setup.incisalRadius >= 1.0f ? setup.incisalRadius : 1.0f;
    // The opening is the side opposite the hinge angle, the radius the hypotenuse: 21 mm at a
    // radius of 42 is 0.5, or 30 degrees. The cap of 0.72 stops at about 46 degrees.
    const float ratio = std::min(x / radius, 0.72f);
    const float theta = std::asin(ratio);
    Float3 axis = setup.axisDirection.normalized();
    if (!(axis.lengthSquared() > 0.0f))
        axis = {1.0f, 0.0f, 0.0f};
    // Rotation about the axis through the origin point: T(o) R T(-o).
    const float c = std::cos(theta), s = std::sin(theta), t = 1.0f - c;
    Float4x4 r;
    r.columns[0] = {t * axis.x * axis.x + c, t * axis.x * axis.y + s * axis.z, t * axis.x * axis.z - s * axis.y, 0};
    r.columns[1] = {t * axis.x * axis.y - s * axis.z, t * axis.y * axis.y + c, t * axis.y * axis.z + s * axis.x, 0};
    r.columns[2] = {t * axis.x * axis.z + s * axis.y, t * axis.y * axis.z - s * axis.x, t * axis.z * axis.z + c, 0};
    const Float3 o = setup.axisOrigin;
    const Float3 ro = r.columns[0].xyz() * o.x + r.columns[1].xyz() * o.y + r.columns[2].xyz() * o.z;
    r.columns[3] = {o.x - ro.x, o.y - ro.y, o.z - ro.z, 1};
    std::map<core::Uuid, Float4x4> out;
    // The rotation goes on the left, after the closed placement, and starts from the closed one at
    // each call, so openings do not add up.
    for (const auto& [id, closed] : setup.closedTransforms)
        out[id] = multiply(r, closed);
    return out;
}

} // namespace quor::scans::ScanArticulatorEngine
