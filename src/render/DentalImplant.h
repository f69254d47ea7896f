// SPDX-License-Identifier: LicenseRef-Quor
// The planned implant as the 3-D renderers and picking read it.
#pragma once

#include "core/Uuid.h"
#include "core/Vec3.h"
#include "render/Float3.h"
#include "render/FloatMatrix.h"

#include <map>

namespace quor::render {

/// Result of the implant's safety check; the renderers read only the case.
struct ImplantSafetyState {
    enum class Kind { warning, danger, safe, unchecked };
    Kind kind = Kind::unchecked;
    double clearanceMM = 0.0; ///< carried by `warning` and `danger`

    /// warning 1, danger 2, safe and unchecked 0.
    int level() const;
};

/// A planned implant or orthodontic miniscrew (`isMiniscrew`). Millimetres in the 3-D
/// view's volume frame; the implant axis runs along `axisDirection` through `centerMM`.
struct DentalImplant {
    core::Uuid id;
    core::Vec3 centerMM;
    core::Vec3 axisDirection{0, 0, 1};
    double diameter = 4.0;
    double length = 10.0;
    ImplantSafetyState safetyState;
    int siteSeverity = 0;
    bool isMiniscrew = false;

    /// Maps implant-local coordinates (axis along local y, origin at the centre) to the
    /// volume frame: columns normalise(h x a), a, a x column 0, (centre, 1) with
    /// a = the unit axis and h = (0, 1, 0), or (1, 0, 0) when |a.y| >= 0.99.
    Float4x4 modelMatrix() const;
    /// The larger of the safety level and `siteSeverity`: 1 amber, 2 red, else grey.
    int colorLevel() const;
};

/// Displacement of an implant in the explode view: up * amount for implants of the
/// upper jaw (`upperJaw[id]` true), -up * amount otherwise.
Float3 implantExplodeOffset(const DentalImplant& implant, const std::map<std::string, bool>& upperJaw, Float3 up,
                            float amount);

} // namespace quor::render
