// SPDX-License-Identifier: LicenseRef-Quor
// What a pane click changed, kept so that a following double click can take it back.
#pragma once

#include "core/Uuid.h"
#include "planning/Measurement.h"
#include "workspace/model/DentalMarkupSnapshot.h"
#include "workspace/model/DentalTypes.h"
#include "workspace/model/MarkupUndoStep.h"

#include <optional>
#include <vector>

namespace quor::workspace {

/// One recorded pane click: when it was handled (seconds of uptime), the markup and the
/// measurement in progress before it, and the undo step it registered, if any.
struct ClickRecord {
    double time = 0.0;
    DentalMarkupSnapshot markup;
    MarkupUndoToken step;
    std::optional<planning::Measurement> inProgress;
    std::optional<DentalPlane> inProgressPlane;
    std::vector<core::Uuid> createdMeasurementIDs;
};

} // namespace quor::workspace
