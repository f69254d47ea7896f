// SPDX-License-Identifier: LicenseRef-Quor
// The implant plan remarks of the option row: closest canal approach and worst site.
#pragma once

#include "ui/QuorStatus.h"
#include "workspace/bars/ToolbarState.h"

#include <QtCore/QString>

#include <optional>

namespace quor::workspace {

/// One remark reading: its status, text, AI mark and tooltip; a click selects
/// `implantID` when it is set.
struct RemarkReading {
    ui::QuorStatus status = ui::QuorStatus::unknown;
    QString text;
    bool ai = false;
    QString tooltip;
    std::optional<core::Uuid> implantID;
};

/// The implant closest to a canal, with its clearance (mm) and whether it is in danger.
struct CanalApproach {
    const planning::DentalImplant* implant = nullptr;
    double clearanceMM = 0.0;
    bool veryClose = false;
};

/// The implant with the most serious site findings and its analysis.
struct WorstSite {
    const planning::DentalImplant* implant = nullptr;
    const planning::ImplantSiteAnalysis* analysis = nullptr;
};

/// Summaries of the implant checks for the option row. Queries have no side effects;
/// the pointers they return point into the state passed in.
class ImplantRemarks {
public:
    /// The first implant in `warning` or `danger` with the strictly smallest clearance.
    static std::optional<CanalApproach> closestCanalImplant(const ToolbarState& state);
    static bool hasUncheckedImplant(const ToolbarState& state);
    /// The first implant with the strictly greatest site severity of at least 1.
    static std::optional<WorstSite> worstSiteImplant(const ToolbarState& state);

    /// The clearance reading, the unchecked reading, or nothing.
    static std::optional<RemarkReading> canalDistanceRemark(const ToolbarState& state);
    static std::optional<RemarkReading> surroundingsRemark(const ToolbarState& state);
};

} // namespace quor::workspace
