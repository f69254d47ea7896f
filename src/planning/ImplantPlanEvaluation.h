// SPDX-License-Identifier: LicenseRef-Quor
// The checks of every implant of a plan against canals, bone, cavities and roots.
#pragma once

#include "core/Uuid.h"
#include "planning/DentalImplant.h"
#include "planning/ImplantClosestApproach.h"
#include "planning/ImplantSiteAnalysis.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quor::planning {

struct NerveCanal;
struct ToothRootMap;

/// The results of one run of the implant checks, keyed by implant id: the safety
/// state against the canals, the site analysis (only with a volume) and the closest
/// approach (only for implants some canal could be measured against). Plain value.
struct ImplantPlanEvaluation {
    std::map<core::Uuid, ImplantSafetyState> safety;
    std::map<core::Uuid, ImplantSiteAnalysis> site;
    std::map<core::Uuid, ImplantClosestApproach> closestApproach;

    /// What a run reads; every pointer may be null.
    struct Inputs {
        std::vector<DentalImplant> implants;
        std::vector<NerveCanal> canals;
        std::shared_ptr<const volume::Volume> volume;
        std::shared_ptr<const ToothRootMap> rootMap;
        std::shared_ptr<const anatomy::SegmentationResult> segmentation;
    };

    /// Runs every check; the site analyses of several implants run in parallel.
    /// Pure: reads the voxels without copying them; call it off the main thread.
    static ImplantPlanEvaluation evaluate(const Inputs& inputs);

    /// The implants, in order, with `safetyState` and `siteSeverity` filled in
    /// (`unchecked` and 0 for an implant missing from the maps).
    static std::vector<DentalImplant> annotatedImplants(const ImplantPlanEvaluation& evaluation,
                                                        std::span<const DentalImplant> implants);

    /// One state per implant from its worst canal: safe at or above the margin,
    /// warning from half the margin, danger below; unchecked without a canal.
    static std::map<core::Uuid, ImplantSafetyState> safetyStates(std::span<const DentalImplant> implants,
                                                                 std::span<const NerveCanal> canals);
    static std::map<core::Uuid, ImplantClosestApproach> closestApproaches(std::span<const DentalImplant> implants,
                                                                          std::span<const NerveCanal> canals);
    /// The canal that leaves the implant the least room (clearance minus its margin,
    /// the earlier canal on ties), with that approach and the margin clamped at 0;
    /// nothing when no canal gives an approach. The report's nerve-safety line uses it.
    static std::optional<ImplantClosestApproach::Worst> nearestCanal(const DentalImplant& implant,
                                                                     std::span<const NerveCanal> canals);

    /// "Имплант развёрнут коронкой не к прикусу — проверьте ориентацию («Перевернуть»)".
    static const std::string& crownWarning();

    bool operator==(const ImplantPlanEvaluation&) const = default;
};

} // namespace quor::planning
