// SPDX-License-Identifier: LicenseRef-Quor
// The virtual articulator's set-up, as the open scan session keeps it.
#pragma once

#include "core/Float3.h"
#include "core/FloatMatrix.h"
#include "core/Uuid.h"

#include <map>

namespace quor::scans::ScanArticulatorEngine {

/// The hinge axis (origin and direction, mm), the incisal radius (mm) and each model's
/// closed placement, keyed by model id. Plain value.
struct Setup {
    core::Float3 axisOrigin;
    core::Float3 axisDirection;
    float incisalRadius = 0.0f;
    std::map<core::Uuid, core::Float4x4> closedTransforms;
    bool operator==(const Setup&) const = default;
};

} // namespace quor::scans::ScanArticulatorEngine
