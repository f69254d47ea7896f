// SPDX-License-Identifier: LicenseRef-Quor
// The implant plan both anatomy layers draw, and its two evaluation stages.
#pragma once

#include "anatomy/SegmentationResult.h"
#include "core/Uuid.h"
#include "planning/DentalImplant.h"
#include "planning/ImplantClosestApproach.h"
#include "planning/ImplantPlanEvaluation.h"
#include "planning/NerveCanal.h"

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace quor::volume {
struct Volume;
}

namespace quor::anatomymode {

/// The series' implants (annotated with their safety state and site severity once
/// evaluated), its nerve canals and the closest implant-to-canal approaches. Plain value.
struct AnatomyPlan {
    std::vector<planning::DentalImplant> implants;
    std::vector<planning::NerveCanal> canals;
    std::map<core::Uuid, planning::ImplantClosestApproach> closestApproach;
    bool operator==(const AnatomyPlan&) const = default;
};

/// The two stages of the plan evaluation; pure, run off the main thread.
namespace AnatomyPlanEvaluation {

/// Without the segmentation: safety against the canals, closest approaches and the site of
/// every implant on the volume alone (densities read as HU when `Volume::densityIsHU`).
planning::ImplantPlanEvaluation withoutSegmentation(const std::vector<planning::DentalImplant>& implants,
                                                    const std::vector<planning::NerveCanal>& canals,
                                                    const volume::Volume& volume);

/// With the segmentation: the full evaluation with the tooth-root map; nothing without one.
std::optional<planning::ImplantPlanEvaluation>
withSegmentation(const std::vector<planning::DentalImplant>& implants, const std::vector<planning::NerveCanal>& canals,
                 const std::shared_ptr<const volume::Volume>& volume,
                 const std::shared_ptr<const anatomy::SegmentationResult>& segmentation);

/// The plan of an evaluation: the stored implants annotated from it, `canals` as given and
/// the evaluation's closest approaches.
AnatomyPlan planOf(const planning::ImplantPlanEvaluation& evaluation,
                   const std::vector<planning::DentalImplant>& storedImplants,
                   std::vector<planning::NerveCanal> canals);

} // namespace AnatomyPlanEvaluation

} // namespace quor::anatomymode
