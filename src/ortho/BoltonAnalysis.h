// SPDX-License-Identifier: LicenseRef-Quor
// The anterior and overall Bolton ratios of a scan's measured teeth.
#pragma once

#include "ortho/OrthodonticMeasurements.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quor::ortho {

enum class BoltonAnalysisKind { anterior, overall };
/// The jaw that carries the surplus of tooth material.
enum class BoltonExcessJaw { upper, lower };

/// Lower sum as a percentage of the upper sum, against the reference ratio. Nothing is
/// computed while a tooth of the kind's lists has no width.
struct BoltonAnalysisResult {
    BoltonAnalysisKind kind = BoltonAnalysisKind::anterior;
    std::optional<double> ratio;
    double referenceRatio = 0.0; ///< 77.2 anterior, 91.3 overall
    std::optional<double> discrepancyMM; ///< surplus width in the excess jaw
    std::optional<BoltonExcessJaw> excessJaw;
    std::vector<std::int64_t> missingTeeth; ///< upper list then lower list order
    bool operator==(const BoltonAnalysisResult&) const = default;
};

/// The kind's upper and lower tooth lists (canine to canine, or first molar to first molar).
std::span<const std::int64_t> boltonUpperTeeth(BoltonAnalysisKind kind);
std::span<const std::int64_t> boltonLowerTeeth(BoltonAnalysisKind kind);
double boltonReferenceRatio(BoltonAnalysisKind kind);

BoltonAnalysisResult boltonAnalysis(BoltonAnalysisKind kind, const OrthodonticModelAnalysis& a, LoadedModels models);

} // namespace quor::ortho
