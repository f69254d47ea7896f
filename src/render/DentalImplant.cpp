// SPDX-License-Identifier: LicenseRef-Quor
#include "render/DentalImplant.h"

#include <algorithm>
#include <cmath>

namespace quor::render {

// Turns a planned implant into renderer inputs: a model matrix, a colour level and an explode
// displacement. The functions only read their arguments, and colorLevel builds on level.
int ImplantSafetyState::level() const
{
    switch (kind) {
    case Kind::warning: return 1;
    case Kind::danger: return 2;
    case Kind::safe:
    case Kind::unchecked: return 0;
    }
    return 0;
}

Float4x4 DentalImplant::modelMatrix() const
{
    const core::Vec3 a = axisDirection.normalized();
    // The helper must not be parallel to the axis, or the cross product would vanish. The default
    // axis (0, 0, 1) gives c0 = (1, 0, 0) and c2 = (0, 1, 0).
    const core::Vec3 h = std::abs(a.y) < 0.99 ? core::Vec3{0, 1, 0} : core::Vec3{1, 0, 0};
    const core::Vec3 c0 = h.cross(a).normalized();
    const core::Vec3 c2 = a.cross(c0);
    const auto column = [](const core::Vec3& v, float w) {
        return Float4(static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z), w);
    };
    Float4x4 m;
    m.columns = {column(c0, 0), column(a, 0), column(c2, 0), column(centerMM, 1)};
    return m;
}

int DentalImplant::colorLevel() const
{
    return std::max(safetyState.level(), siteSeverity);
}

Float3 implantExplodeOffset(const DentalImplant& implant, const std::map<std::string, bool>& upperJaw, Float3 up,
                            float amount)
{
    const auto found = upperJaw.find(implant.id.toString());
    // An id that is not in the map counts as lower jaw.
    const bool upper = found != upperJaw.end() && found->second;
    return upper ? up * amount : up * -amount;
}

} // namespace quor::render
