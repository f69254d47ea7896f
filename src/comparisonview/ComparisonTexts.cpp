// SPDX-License-Identifier: LicenseRef-Quor
#include "comparisonview/ComparisonTexts.h"

#include "comparisonview/SuperimpositionState.h"
#include "library/LibraryStore.h"
#include "library/PatientNames.h"

#include <cstdio>

namespace quor::comparisonview {

namespace {

/// The patient and study that hold the first series with that id.
std::optional<std::pair<dicom::DicomPatientPtr, dicom::DicomStudyPtr>>
ownerOf(const std::vector<dicom::DicomPatientPtr>& patients, const std::string& seriesID)
{
    // Walks the tree in the same order as findLibrarySeries, so for an id that occurs twice both
    // functions settle on the same series.
    for (const auto& patient : patients)
        for (const auto& study : patient->studies())
            for (const auto& series : study->series())
                if (series->id() == seriesID)
                    return std::pair{patient, study};
    return std::nullopt;
}

} // namespace

dicom::DicomSeriesPtr findLibrarySeries(const std::vector<dicom::DicomPatientPtr>& patients,
                                        const std::string& seriesID)
{
    for (const auto& patient : patients)
        for (const auto& study : patient->studies())
            for (const auto& series : study->series())
                if (series->id() == seriesID)
                    return series;
    // Null means the library does not hold the series; ComparisonSideColumn then shows the empty
    // slot and starts no load.
    return nullptr;
}

std::string comparisonStudyTitle(const library::LibraryStore& store, const std::string& seriesID)
{
    const auto owner = ownerOf(store.patients(), seriesID);
    if (!owner)
        return store.tabTitle(seriesID);
    const std::string name = library::shortPatientName(owner->first->name());
    const std::string& date = owner->second->date();
    return date.empty() ? name : name + " · " + date;
}

// An empty slot can still have a series id, when the library does not hold that series. The title
// then comes from the store's tab title instead of the invitation to choose.
ComparisonSlotTexts comparisonSlotTexts(const library::LibraryStore& store, ComparisonSide side,
                                        const std::optional<std::string>& seriesID)
{
    if (side == ComparisonSide::primary)
        return {seriesID ? store.tabTitle(*seriesID) : "Первое исследование",
                seriesID ? "Текущее исследование приложения" : "Выберите КТ или исследование из библиотеки",
                "cube.transparent"};
    return {seriesID ? store.tabTitle(*seriesID) : "Второе исследование",
            seriesID ? "Исследование выбрано из библиотеки" : "Выберите исследование для сравнения",
            "square.on.square"};
}

std::pair<ui::QuorStatus, std::string> superimpositionStatus(const SuperimpositionState& state)
{
    // Checked first, so a confirmed superimposition counts as confirmed even when its transform
    // moves nothing.
    if (state.isConfirmed())
        return {ui::QuorStatus::good, "Совмещение подтверждено"};
    if (isIdentityTransform(state.transform()))
        return {ui::QuorStatus::unknown, "Совмещение не выполнено"};
    return {ui::QuorStatus::warn, "Совмещение не подтверждено"};
}

std::vector<ComparisonLegendItem> superimpositionLegend(comparison::SuperimpositionDisplay display,
                                                        const std::string& firstTitle,
                                                        const std::string& secondTitle)
{
    using Display = comparison::SuperimpositionDisplay;
    using Square = ComparisonLegendItem::Square;
    std::vector<ComparisonLegendItem> items;
    // With both shown, the result is two titles, the second with the tinted square. With baseOnly
    // it is the first title and the note; with overlayOnly the second title, now with a
    // text-coloured square, and the note.
    if (display != Display::overlayOnly)
        items.push_back({firstTitle, Square::text});
    if (display != Display::baseOnly)
        items.push_back({secondTitle, display == Display::both ? Square::overlayTint : Square::text});
    if (display != Display::both)
        items.push_back({"показано одно исследование", Square::none});
    return items;
}

bool isIdentityTransform(const comparison::SuperimpositionTransform& transform)
{
    // The limit applies to the length of the whole vector, not to each axis: a shift of 1e-6 along
    // two axes has length 1.41e-6 and counts as a move. The rotation is compared with zero only,
    // so a full turn of 360 degrees is not an identity.
    return transform.translationMM.length() <= 1e-6 && transform.rotationDeg.length() <= 1e-6;
}

std::pair<ui::QuorStatus, std::string> similarityLine(double score)
{
    char text[64];
    std::snprintf(text, sizeof text, "Схожесть: %.0f%% — ", score * 100.0);
    // The grade uses the unrounded score while the text rounds it, so 0.897 reads 90% and is still
    // graded "средняя". NaN fails both comparisons and ends as danger.
    if (score >= 0.9)
        return {ui::QuorStatus::good, std::string(text) + "высокая"};
    if (score >= 0.75)
        return {ui::QuorStatus::warn, std::string(text) + "средняя"};
    return {ui::QuorStatus::danger, std::string(text) + "низкая"};
}

std::string initialSimilarityText(double score)
{
    char text[64];
    std::snprintf(text, sizeof text, "до расчёта %.0f%%", score * 100.0);
    return text;
}

ui::QuorStatus pairDistanceStatus(double distanceMM)
{
    // Both limits belong to the better grade: 1.0 is good, 2.0 is warn, 2.01 is danger. NaN ends
    // as danger.
    if (distanceMM <= 1.0)
        return ui::QuorStatus::good;
    return distanceMM <= 2.0 ? ui::QuorStatus::warn : ui::QuorStatus::danger;
}

std::pair<ui::QuorStatus, std::string> pointPairFitLine(const comparison::SuperimpositionFit& fit, bool unreliableScale)
{
    char text[160];
    // Cyrillic letters take two bytes each in UTF-8, so the fixed words alone fill roughly 100 of
    // the 160 bytes; snprintf cuts a longer text instead of writing past the end.
    std::snprintf(text, sizeof text, "Совмещение применено. Погрешность: %.2f мм (макс. %.2f мм), пар: %d", fit.rmsMM,
                  fit.maxErrorMM, fit.pairCount);
    std::string line = text;
    if (unreliableScale)
        line += " — масштаб недостоверен";
    // The root-mean-square error decides, not the largest one: 0.8 mm with a maximum of 2.5 mm is
    // still good. An unreliable scale changes the text but not the status.
    return {pairDistanceStatus(fit.rmsMM), line};
}

} // namespace quor::comparisonview
