// SPDX-License-Identifier: LicenseRef-Quor
#include "anatomymode/AnatomyPlan.h"

#include "planning/ImplantSiteAnalysis.h"
#include "planning/SegmentationGrid.h"
#include "planning/ToothRootMap.h"
#include "volume/Volume.h"

namespace quor::anatomymode::AnatomyPlanEvaluation {

// Evaluates an implant plan in two stages and turns either result into the plan value the layers
// draw. The first stage needs only the volume and can answer before a segmentation exists; the
// second adds the segmentation and a tooth-root map built from it. Both yield the same evaluation
// type, so one conversion serves both.
planning::ImplantPlanEvaluation withoutSegmentation(const std::vector<planning::DentalImplant>& implants,
                                                    const std::vector<planning::NerveCanal>& canals,
                                                    const volume::Volume& volume)
{
    planning::ImplantPlanEvaluation evaluation;
    evaluation.safety = planning::ImplantPlanEvaluation::safetyStates(implants, canals);
    evaluation.closestApproach = planning::ImplantPlanEvaluation::closestApproaches(implants, canals);
    planning::ImplantSiteAnalysis::Context context;
    context.isCalibrated = volume.densityIsHU(); // once for all implants
    for (const planning::DentalImplant& implant : implants)
        evaluation.site[implant.id] = planning::ImplantSiteAnalysis::evaluateSite(implant, volume, context);
    return evaluation;
}

std::optional<planning::ImplantPlanEvaluation>
withSegmentation(const std::vector<planning::DentalImplant>& implants, const std::vector<planning::NerveCanal>& canals,
                 const std::shared_ptr<const volume::Volume>& volume,
                 const std::shared_ptr<const anatomy::SegmentationResult>& segmentation)
{
    // Both pointers are dereferenced below to build the root map, so this test has to come first.
    if (!segmentation || !volume)
        return std::nullopt;
    planning::ImplantPlanEvaluation::Inputs inputs;
    inputs.implants = implants;
    inputs.canals = canals;
    inputs.volume = volume;
    // The map is built anew on each call, on the grid of the same volume that goes into the
    // inputs.
    inputs.rootMap = std::make_shared<const planning::ToothRootMap>(
        planning::ToothRootMap::build(*segmentation, planning::VolumeGrid::of(*volume)));
    inputs.segmentation = segmentation;
    return planning::ImplantPlanEvaluation::evaluate(inputs);
}

AnatomyPlan planOf(const planning::ImplantPlanEvaluation& evaluation,
                   const std::vector<planning::DentalImplant>& storedImplants,
                   std::vector<planning::NerveCanal> canals)
{
    AnatomyPlan plan;
    // Annotation starts from the stored implants, so converting a later evaluation replaces
    // earlier annotations instead of adding to them.
    plan.implants = planning::ImplantPlanEvaluation::annotatedImplants(evaluation, storedImplants);
    plan.canals = std::move(canals);
    plan.closestApproach = evaluation.closestApproach;
    return plan;
}

} // namespace quor::anatomymode::AnatomyPlanEvaluation
