// SPDX-License-Identifier: LicenseRef-Quor
#include "report/ReportData.h"

#include "planning/DentalImplant.h"
#include "planning/ImplantPlanEvaluation.h"
#include "planning/ImplantSiteAnalysis.h"
#include "planning/NerveCanal.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace quor::report {

namespace {

/// printf-style "%.1f" with "." whatever the locale.
QString tenths(double value)
{
    char buffer[64];
    // This rounds to nearest, so 0.96 would print as 1.0. Callers that must not overstate a
    // distance pass it through `roundedDown` or `cut` first.
    std::snprintf(buffer, sizeof buffer, "%.1f", value);
    return QString::fromLatin1(buffer);
}

/// Rounded down to a tenth, with a tiny lift so that 0.29999... still gives 0.3.
double roundedDown(double value)
{
    // The lift is added after scaling, so it is a millionth of a tenth. Floor goes toward minus
    // infinity: -0.25 becomes -0.3, which makes a penetration read deeper, never shallower.
    return std::floor(value * 10.0 + 0.000001) / 10.0;
}

/// Cut to a tenth, without the lift.
double cut(double value)
{
    return std::floor(value * 10.0) / 10.0;
}

} // namespace

// The one test shared by the distance line and the canal warnings, so the two agree on which
// canals count.
bool ReportData::isUsable(const planning::NerveCanal& canal)
{
    return canal.isFinalized && canal.pointsMM.size() >= 2;
}

std::pair<QString, int> ReportData::nerveSafetyLine(const planning::DentalImplant& implant,
                                                    std::span<const planning::NerveCanal> canals)
{
    // Filtering before the search keeps a draft canal from being picked as the nearest one.
    std::vector<planning::NerveCanal> usable;
    std::ranges::copy_if(canals, std::back_inserter(usable), isUsable);
    if (usable.empty())
        return {QStringLiteral("Не проверено — нет финализированного НЧК"), -1};
    const auto nearest = planning::ImplantPlanEvaluation::nearestCanal(implant, usable);
    if (!nearest)
        return {QStringLiteral("Не проверено — недостаточно данных НЧК"), -1};
    // The margin is that of the nearest canal, so each implant is judged by the threshold of the
    // canal it is closest to.
    return clearanceLine(nearest->approach.clearance, nearest->marginMM);
}

std::pair<QString, int> ReportData::clearanceLine(double clearance, double margin)
{
    const double r = roundedDown(clearance);
    // The wording already says that the implant enters the canal, so the sign is dropped: -0.25
    // prints as 0.3.
    const QString distance = r < 0.0 ? QStringLiteral("Заходит в НЧК на %1 мм").arg(tenths(-r))
                                     : QStringLiteral("%1 мм до НЧК").arg(tenths(r));
    const QString threshold = tenths(margin) + QStringLiteral(" мм");
    // Both limits are inclusive. With a margin of 2.0, a clearance of 2.0 is level 0, 1.0 is level
    // 1 and 0.99 is level 2.
    if (clearance >= margin)
        return {distance + QStringLiteral(" · порог ") + threshold, 0};
    if (clearance >= margin / 2.0)
        return {distance + QStringLiteral(" · меньше порога ") + threshold, 1};
    return {distance + QStringLiteral(" · меньше половины порога ") + threshold, 2};
}

// The analysis' warnings go in first because the wall check below searches them.
QStringList ReportData::implantSiteLines(const planning::ImplantSiteAnalysis& site, bool rootsByModel)
{
    QStringList lines;
    for (const std::string& warning : site.warnings)
        lines.append(QString::fromStdString(warning));
    // Below 2 mm this adds no line. Any cavity other than the sinus is worded as the nasal floor.
    if (site.apexToAirMM && *site.apexToAirMM >= 2.0 && site.floorCavity) {
        const QString value = tenths(cut(*site.apexToAirMM));
        lines.append(*site.floorCavity == planning::ModelCavities::Cavity::sinus
                         ? QStringLiteral("До дна пазухи: %1 мм").arg(value)
                         : QStringLiteral("До дна носа: %1 мм").arg(value));
    }
    // Recognises an earlier wall remark by its opening words, so these prefixes must match the
    // wording of the analysis' warnings; otherwise the wall would be reported twice.
    const bool wallSaid = std::ranges::any_of(lines, [](const QString& line) {
        return line.startsWith(QStringLiteral("Тонкая стенка кости")) ||
               line.startsWith(QStringLiteral("Выходит из кости"));
    });
    // Rounding down keeps the printed value under the 3 mm limit: 2.99 reads 2.9, not 3.0.
    if (site.thinnestWallMM && *site.thinnestWallMM < 3.0 && !wallSaid)
        lines.append(QStringLiteral("Самая тонкая стенка кости: %1 мм").arg(tenths(roundedDown(*site.thinnestWallMM))));
    // Both texts rest on the model's result, so nothing is said about roots without it. A root
    // nearer than 2 mm, or one without a tooth number, adds no line here.
    if (rootsByModel) {
        if (!site.adjacentToothMM)
            lines.append(QStringLiteral("Модель AI не нашла корней соседних зубов ближе 4 мм"));
        else if (site.adjacentToothFDI && *site.adjacentToothMM >= 2.0)
            lines.append(QStringLiteral("Ближайший корень — зуб %1: %2 мм")
                             .arg(*site.adjacentToothFDI)
                             .arg(tenths(cut(*site.adjacentToothMM))));
    }
    // Keeps the promise of `ImplantRow::siteLines` that the list is never empty.
    if (lines.isEmpty())
        lines.append(QStringLiteral("Алгоритм замечаний не выдал"));
    return lines;
}

std::vector<ReportData::Warning> ReportData::standardWarnings(bool orientationOK,
                                                              const std::optional<QString>& spacingWarning,
                                                              std::span<const planning::DentalImplant> implants,
                                                              std::span<const planning::NerveCanal> canals)
{
    std::vector<Warning> warnings;
    if (!orientationOK)
        warnings.push_back({QStringLiteral("orientation-unconfirmed"),
                            QStringLiteral("Ориентация DICOM не подтверждена: анатомические направления и названия "
                                           "плоскостей необходимо проверить вручную."),
                            Warning::Severity::warning});
    if (spacingWarning)
        warnings.push_back({QStringLiteral("uneven-z-spacing"), *spacingWarning, Warning::Severity::warning});
    // The remaining warnings concern the distance from implants to canals, which has no meaning
    // without implants.
    if (implants.empty())
        return warnings;
    // `none_of` is also true for an empty list, so having no canals counts as a danger. The branch
    // after it is reached only with at least one usable canal, so it reports a mix: one finished
    // canal and one draft give the milder warning.
    if (std::ranges::none_of(canals, isUsable))
        warnings.push_back({QStringLiteral("implant-no-finalized-canal"),
                            QStringLiteral("Расстояние от имплантов до НЧК не проверено: нет финализированного "
                                           "канала с минимум двумя точками."),
                            Warning::Severity::danger});
    else if (!std::ranges::all_of(canals, isUsable))
        warnings.push_back({QStringLiteral("implant-draft-canal"),
                            QStringLiteral("Черновые или неполные каналы не участвуют в расчёте расстояния до НЧК; "
                                           "чтобы они учитывались, завершите их разметку."),
                            Warning::Severity::warning});
    return warnings;
}

// Not part of `standardWarnings`; the caller adds it when roots were judged without the model.
ReportData::Warning ReportData::rootsByDensityWarning()
{
    return {QStringLiteral("implant-roots-by-density"),
            QStringLiteral("Модель AI недоступна: близость имплантов к корням соседних зубов оценена по плотности и "
                           "могла быть пропущена. Проверьте визуально."),
            Warning::Severity::warning};
}

} // namespace quor::report
