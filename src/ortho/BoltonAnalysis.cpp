// SPDX-License-Identifier: LicenseRef-Quor
#include "ortho/BoltonAnalysis.h"

#include <array>

namespace quor::ortho {

namespace {

// Compares the summed tooth widths of the lower jaw with those of the upper one and turns the
// deviation from a reference ratio into millimetres of surplus. The kind selects the tooth lists
// and the reference. Widths are gathered first, and the ratio is worked out only when each listed
// tooth has one; otherwise the result names the teeth without a width.
constexpr std::array<std::int64_t, 6> anteriorUpper{13, 12, 11, 21, 22, 23};
constexpr std::array<std::int64_t, 6> anteriorLower{43, 42, 41, 31, 32, 33};
constexpr std::array<std::int64_t, 12> overallUpper{16, 15, 14, 13, 12, 11, 21, 22, 23, 24, 25, 26};
constexpr std::array<std::int64_t, 12> overallLower{46, 45, 44, 43, 42, 41, 31, 32, 33, 34, 35, 36};

std::vector<std::int64_t> combined(BoltonAnalysisKind kind)
{
    // Begin and end come from separate calls, which works because both spans view the same static
    // array.
    std::vector<std::int64_t> all(boltonUpperTeeth(kind).begin(), boltonUpperTeeth(kind).end());
    all.insert(all.end(), boltonLowerTeeth(kind).begin(), boltonLowerTeeth(kind).end());
    return all;
}

} // namespace

std::span<const std::int64_t> boltonUpperTeeth(BoltonAnalysisKind kind)
{
    return kind == BoltonAnalysisKind::anterior ? std::span<const std::int64_t>(anteriorUpper)
                                                : std::span<const std::int64_t>(overallUpper);
}

std::span<const std::int64_t> boltonLowerTeeth(BoltonAnalysisKind kind)
{
    return kind == BoltonAnalysisKind::anterior ? std::span<const std::int64_t>(anteriorLower)
                                                : std::span<const std::int64_t>(overallLower);
}

double boltonReferenceRatio(BoltonAnalysisKind kind)
{
    return kind == BoltonAnalysisKind::anterior ? 77.2 : 91.3;
}

static BoltonAnalysisResult boltonFromSums(BoltonAnalysisKind kind, double upperSumMM, double lowerSumMM)
{
    BoltonAnalysisResult result{kind, std::nullopt, boltonReferenceRatio(kind), std::nullopt, std::nullopt, {}};
    // Written as negated comparisons so that a NaN sum is caught as well as zero or less. No
    // single tooth is to blame then, so the kind's whole list is reported.
    if (!(upperSumMM > 0.0) || !(lowerSumMM > 0.0)) {
        result.missingTeeth = combined(kind);
        return result;
    }
    const double ratio = lowerSumMM / upperSumMM * 100.0;
    const double factor = result.referenceRatio / 100.0;
    result.ratio = ratio;
    if (ratio >= result.referenceRatio) {
        result.excessJaw = BoltonExcessJaw::lower;
        // The surplus over the lower sum that would match the upper one. Anterior sums of 47 upper
        // and 37 lower give a ratio of about 78.7 and 37 - 0.772 * 47 = 0.716 mm. A ratio equal to
        // the reference also lands here.
        result.discrepancyMM = lowerSumMM - factor * upperSumMM;
    } else {
        result.excessJaw = BoltonExcessJaw::upper;
        // Here the lower sum sets the matching upper width: 50 upper and 37 lower give a ratio of
        // 74 and 50 - 37 / 0.772, about 2.07 mm.
        result.discrepancyMM = upperSumMM - lowerSumMM / factor;
    }
    return result;
}

BoltonAnalysisResult boltonAnalysis(BoltonAnalysisKind kind, const OrthodonticModelAnalysis& a, LoadedModels models)
{
    std::vector<std::int64_t> missing;
    double upperSum = 0.0, lowerSum = 0.0;
    const auto sum = [&](std::span<const std::int64_t> teeth, double& total) {
        for (const std::int64_t fdi : teeth) {
            if (const auto width = OrthodonticMeasurements::widthMM(a.measurement(fdi), models))
                total += *width;
            else
                missing.push_back(fdi);
        }
    };
    // Upper before lower, as this order fixes the order of the missing teeth.
    sum(boltonUpperTeeth(kind), upperSum);
    sum(boltonLowerTeeth(kind), lowerSum);
    if (!missing.empty())
        return {kind, std::nullopt, boltonReferenceRatio(kind), std::nullopt, std::nullopt, std::move(missing)};
    return boltonFromSums(kind, upperSum, lowerSum);
}

} // namespace quor::ortho
