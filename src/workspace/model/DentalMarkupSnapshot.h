// SPDX-License-Identifier: LicenseRef-Quor
// A whole copy of the workspace's markup, the unit of markup undo.
#pragma once

#include "core/Uuid.h"
#include "planning/DentalImplant.h"
#include "planning/Measurement.h"
#include "planning/NerveCanal.h"
#include "planning/OrthodonticMiniscrew.h"
#include "workspace/model/DentalTypes.h"

#include <set>
#include <vector>

namespace quor::workspace {

/// The markup of one workspace: measurements per plane, canals, implants, miniscrews
/// and the implants whose axis the jaw check reversed. Plain value.
struct DentalMarkupSnapshot {
    PlaneMap<std::vector<planning::Measurement>> measurements;
    std::vector<planning::NerveCanal> nerveCanals;
    std::vector<planning::DentalImplant> implants;
    std::vector<planning::OrthodonticMiniscrew> miniscrews;
    std::set<core::Uuid> modelTurnedImplants;

    /// All five members empty.
    static DentalMarkupSnapshot empty() { return {}; }
    /// No measurement on any plane, no canal, implant or screw; the turned set is not looked at.
    bool isEmpty() const;

    bool operator==(const DentalMarkupSnapshot&) const = default;
};

} // namespace quor::workspace
