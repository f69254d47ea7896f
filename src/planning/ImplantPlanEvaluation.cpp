// SPDX-License-Identifier: LicenseRef-Quor
#include "planning/ImplantPlanEvaluation.h"

#include "core/Parallel.h"
#include "planning/ModelBone.h"
#include "planning/ModelCavities.h"
#include "planning/NerveCanal.h"
#include "planning/SegmentationGrid.h"
#include "planning/ToothRootMap.h"
#include "volume/Volume.h"

#include <cmath>
#include <optional>

namespace quor::planning {

namespace {

// Checks a plan's implants against nerve canals, bone, cavities, roots and the bite, and gathers
// the results in maps keyed by implant id. `evaluate` runs the canal search first, since that
// needs no volume, then the site analyses, then the crown check. The last two must keep their
// order: `analyseSites` assigns whole entries of `evaluation.site`, while `checkCrownOrientation`
// adds to them, so the reverse would lose the crown warnings. `annotatedImplants` copies state and
// severity back onto the implants.
constexpr double kJawRadiusMM = 6.0;

/// Safe at or above the margin, warning from half the margin, danger below;
/// unchecked when no canal could be measured against.
ImplantSafetyState safetyState(const std::optional<ImplantClosestApproach::Worst>& worst)
{
    if (!worst)
        return ImplantSafetyState::unchecked();
    const double clearance = worst->approach.clearance;
    const double margin = worst->marginMM;
    if (clearance >= margin)
        return ImplantSafetyState::safe();
    // With a margin of 2 mm, a clearance of 1.5 is a warning because it is at least 1, and 0.9 is
    // danger. With a margin of 0 this band vanishes: a clearance below 0 goes straight to danger.
    if (clearance >= margin / 2.0)
        return ImplantSafetyState::warning(clearance);
    return ImplantSafetyState::danger(clearance);
}

/// Adds the crown warning to implants whose platform points away from the bite of
/// their jaw (lower jaw: bite toward increasing slices unless the grid was flipped).
void checkCrownOrientation(ImplantPlanEvaluation& evaluation, std::span<const DentalImplant> implants,
                           const volume::Volume& volume, const anatomy::SegmentationResult& segmentation)
{
    const VolumeGrid grid = VolumeGrid::of(volume);
    const double sliceSign = segmentation.turn.flipZ ? -1.0 : 1.0;
    for (const DentalImplant& implant : implants) {
        const int jaw = segmentation_grid::jawSide(segmentation, implant.centerMM, grid, kJawRadiusMM);
        // Side 2 gives no bite direction to compare with, so the implant gets no crown verdict.
        if (jaw == 2)
            continue;
        const double axisLength = implant.axisDirection.length();
        // A near-zero axis has no direction, and dividing by its length would give a meaningless z
        // component.
        if (axisLength <= 1e-9)
            continue;
        const double biteSign = jaw == 1 ? sliceSign : -sliceSign;
        // Only the sign counts. In jaw 1 of an unflipped grid an axis with z of -0.8 gives -0.8
        // and is warned about; in the other jaw it gives +0.8 and passes. A level axis gives 0 and
        // passes too.
        if ((implant.axisDirection.z / axisLength) * biteSign >= 0.0)
            continue;
        auto found = evaluation.site.find(implant.id);
        ImplantSiteAnalysis analysis = found != evaluation.site.end() ? found->second : ImplantSiteAnalysis::empty();
        analysis.warnings.push_back(ImplantPlanEvaluation::crownWarning());
        // Lifts a severity of 0 to 1 but keeps a higher one from the site analysis.
        analysis.severity = std::max(analysis.severity, 1);
        evaluation.site[implant.id] = std::move(analysis);
    }
}

void analyseSites(ImplantPlanEvaluation& evaluation, const ImplantPlanEvaluation::Inputs& inputs)
{
    const volume::Volume& volume = *inputs.volume;
    const VolumeGrid grid = VolumeGrid::of(volume);
    // Declared at function scope because `context` holds bare pointers to them, which must stay
    // valid through the parallel loop.
    std::optional<ModelCavities> cavities;
    std::optional<ModelBone> bone;
    // A segmentation on another grid is not used here, and both context pointers then stay null.
    if (inputs.segmentation && segmentation_grid::matches(*inputs.segmentation, grid)) {
        cavities = ModelCavities{inputs.segmentation, grid};
        bone = ModelBone{inputs.segmentation, grid};
        bone->setLimits(volume.measuredDensity);
    }
    ImplantSiteAnalysis::Context context;
    context.isCalibrated = looksLikeHounsfield(volume);
    context.rootMap = inputs.rootMap.get();
    context.cavities = cavities ? &*cavities : nullptr;
    context.bone = bone ? &*bone : nullptr;

    const std::vector<DentalImplant>& implants = inputs.implants;
    std::vector<ImplantSiteAnalysis> results(implants.size());
    // Each task writes only its own slot of the presized vector, so no lock is needed. Inserting
    // into the map from here would be a data race.
    core::parallelFor(0, implants.size(), [&](std::size_t i) {
        results[i] = ImplantSiteAnalysis::evaluateSite(implants[i], volume, context);
    });
    // In order, so a later implant with the same id replaces the earlier entry.
    for (std::size_t i = 0; i < implants.size(); ++i)
        evaluation.site[implants[i].id] = std::move(results[i]);
}

} // namespace

const std::string& ImplantPlanEvaluation::crownWarning()
{
    static const std::string text =
        "Имплант развёрнут коронкой не к прикусу — проверьте ориентацию («Перевернуть»)";
    return text;
}

std::map<core::Uuid, ImplantSafetyState> ImplantPlanEvaluation::safetyStates(std::span<const DentalImplant> implants,
                                                                             std::span<const NerveCanal> canals)
{
    std::map<core::Uuid, ImplantSafetyState> states;
    for (const DentalImplant& implant : implants)
        states[implant.id] = safetyState(ImplantClosestApproach::worst(implant, canals));
    return states;
}

std::map<core::Uuid, ImplantClosestApproach>
ImplantPlanEvaluation::closestApproaches(std::span<const DentalImplant> implants, std::span<const NerveCanal> canals)
{
    std::map<core::Uuid, ImplantClosestApproach> approaches;
    for (const DentalImplant& implant : implants) {
        if (const auto worst = ImplantClosestApproach::worst(implant, canals))
            approaches[implant.id] = worst->approach;
    }
    return approaches;
}

ImplantPlanEvaluation ImplantPlanEvaluation::evaluate(const Inputs& inputs)
{
    ImplantPlanEvaluation evaluation;
    // One closest-approach search per implant feeds both the state and the approach.
    for (const DentalImplant& implant : inputs.implants) {
        const auto worst = ImplantClosestApproach::worst(implant, inputs.canals);
        evaluation.safety[implant.id] = safetyState(worst);
        if (worst)
            evaluation.closestApproach[implant.id] = worst->approach;
    }
    // Without voxels the canal results still stand and `site` stays empty, which
    // `annotatedImplants` reads as severity 0.
    if (!inputs.volume)
        return evaluation;
    analyseSites(evaluation, inputs);
    if (inputs.segmentation)
        checkCrownOrientation(evaluation, inputs.implants, *inputs.volume, *inputs.segmentation);
    return evaluation;
}

std::vector<DentalImplant> ImplantPlanEvaluation::annotatedImplants(const ImplantPlanEvaluation& evaluation,
                                                                    std::span<const DentalImplant> implants)
{
    std::vector<DentalImplant> annotated(implants.begin(), implants.end());
    for (DentalImplant& implant : annotated) {
        const auto safety = evaluation.safety.find(implant.id);
        // Overwrites the state the copy carried, so a result from an earlier run can't linger.
        implant.safetyState = safety != evaluation.safety.end() ? safety->second : ImplantSafetyState::unchecked();
        const auto site = evaluation.site.find(implant.id);
        implant.siteSeverity = site != evaluation.site.end() ? site->second.severity : 0;
    }
    return annotated;
}

std::optional<ImplantClosestApproach::Worst> ImplantPlanEvaluation::nearestCanal(const DentalImplant& implant,
                                                                                 std::span<const NerveCanal> canals)
{
    return ImplantClosestApproach::worst(implant, canals);
}

} // namespace quor::planning
