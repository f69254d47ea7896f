// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/bars/ImplantRemarks.h"

#include "planning/ImplantClosestApproach.h"

namespace quor::workspace {

using Kind = planning::ImplantSafetyState::Kind;

// Only distance decides, not the kind: a warning at 0.4 mm is kept over a danger at 0.9 mm, and
// veryClose then describes the kept implant alone. The loop takes implants by reference because
// the result keeps a pointer to one of them.
std::optional<CanalApproach> ImplantRemarks::closestCanalImplant(const ToolbarState& state)
{
    std::optional<CanalApproach> kept;
    for (const auto& implant : state.implants) {
        const auto kind = implant.safetyState.kind;
        if (kind != Kind::warning && kind != Kind::danger)
            continue;
        const double clearance = implant.safetyState.clearanceMM;
        // The strict comparison keeps the earlier implant on a tie: with 1.2, 0.8 and 0.8 the
        // second one stays.
        if (!kept || clearance < kept->clearanceMM)
            kept = CanalApproach{&implant, clearance, kind == Kind::danger};
    }
    return kept;
}

bool ImplantRemarks::hasUncheckedImplant(const ToolbarState& state)
{
    // An empty plan gives false, so it leads to no "not checked" remark.
    return std::ranges::any_of(state.implants,
                               [](const auto& implant) { return implant.safetyState.kind == Kind::unchecked; });
}

std::optional<WorstSite> ImplantRemarks::worstSiteImplant(const ToolbarState& state)
{
    std::optional<WorstSite> kept;
    for (const auto& implant : state.implants) {
        // An implant without an analysis is skipped like one with severity 0. The result points at
        // the entry found here, so it is valid only while the state's analyses are unchanged.
        const auto found = state.implantSiteAnalysis.find(implant.id);
        if (found == state.implantSiteAnalysis.end() || found->second.severity < 1)
            continue;
        // Severities 1, 3 and 3 keep the second implant, so the order of the plan settles ties.
        if (!kept || found->second.severity > kept->analysis->severity)
            kept = WorstSite{&implant, &found->second};
    }
    return kept;
}

// A close approach takes precedence: with one implant in warning and another unchecked, only the
// clearance is reported. The unchecked reading appears when no implant is in warning or danger,
// and without either there is no remark.
std::optional<RemarkReading> ImplantRemarks::canalDistanceRemark(const ToolbarState& state)
{
    if (const auto closest = closestCanalImplant(state)) {
        RemarkReading reading;
        reading.status = closest->veryClose ? ui::QuorStatus::danger : ui::QuorStatus::warn;
        reading.text = QString::fromStdString(
            planning::ImplantClosestApproach::canalDistanceText(closest->veryClose, closest->clearanceMM));
        reading.tooltip = QStringLiteral(
            "Просвет между поверхностью модели импланта и стенкой канала (минимум среди всех имплантов). «Близко» — "
            "меньше порога, «Очень близко» — меньше половины порога; порог задаётся у канала. Измерения не "
            "определяют безопасность размещения. Клик: выделить имплант.");
        // The id is copied, so the reading does not depend on the pointer into the state.
        reading.implantID = closest->implant->id;
        return reading;
    }
    if (!hasUncheckedImplant(state))
        return std::nullopt;
    // No implantID is set on this reading, as it concerns the missing canal marking and not one
    // particular implant.
    RemarkReading reading;
    reading.status = ui::QuorStatus::unknown;
    reading.text = QStringLiteral("Не проверено: канал не размечен");
    reading.tooltip = QStringLiteral("Расстояние до нижнечелюстного канала не проверялось: канал не размечен. "
                                     "Отсутствие предупреждения здесь не означает безопасность.");
    return reading;
}

std::optional<RemarkReading> ImplantRemarks::surroundingsRemark(const ToolbarState& state)
{
    const auto worst = worstSiteImplant(state);
    if (!worst)
        return std::nullopt;
    const auto& analysis = *worst->analysis;
    RemarkReading reading;
    // worstSiteImplant has already dropped anything below 1, so severity 1 gives a warning and 2
    // or more gives danger.
    reading.status = analysis.severity >= 2 ? ui::QuorStatus::danger : ui::QuorStatus::warn;
    // An analysis can carry a severity without any warning text; the general phrase covers that
    // and keeps front() from being called on an empty list. Only the first warning is shown here,
    // while the tooltip joins them all.
    reading.text = analysis.warnings.empty() ? QStringLiteral("Окружение модели: есть замечания")
                                             : QString::fromStdString(analysis.warnings.front());
    reading.ai = analysis.leadWarningRestsOnModel();
    QStringList warnings;
    for (const auto& warning : analysis.warnings)
        warnings << QString::fromStdString(warning);
    reading.tooltip = warnings.join(QStringLiteral(" · "));
    // Has to follow the assignment above, which would otherwise overwrite the added sentence.
    if (reading.ai)
        reading.tooltip += QStringLiteral(". Сверьте со снимком");
    reading.implantID = worst->implant->id;
    return reading;
}

} // namespace quor::workspace
