// SPDX-License-Identifier: LicenseRef-Quor
// The texts that name the comparison's sides, studies and superimposition state.
#pragma once

#include "comparison/SuperimpositionRecords.h"
#include "comparison/SuperimpositionTransform.h"
#include "comparisonview/ComparisonTypes.h"
#include "dicom/DicomPatient.h"
#include "ui/QuorStatus.h"

#include <optional>
#include <string>
#include <vector>

namespace quor::library {
class LibraryStore;
}

namespace quor::comparisonview {

class SuperimpositionState;

/// What the empty slot of a side shows.
struct ComparisonSlotTexts {
    std::string title;
    std::string subtitle;
    std::string symbol;
    bool operator==(const ComparisonSlotTexts&) const = default;
};

/// The first series with `seriesID` in the library tree (patients, studies, series in order).
dicom::DicomSeriesPtr findLibrarySeries(const std::vector<dicom::DicomPatientPtr>& patients,
                                        const std::string& seriesID);

/// The short patient name and the study date ("Иванов И. · 20250131"), the name alone without a
/// date; the store's tab title for a series the library does not hold.
std::string comparisonStudyTitle(const library::LibraryStore& store, const std::string& seriesID);

/// The slot texts of a side with its series id.
ComparisonSlotTexts comparisonSlotTexts(const library::LibraryStore& store, ComparisonSide side,
                                        const std::optional<std::string>& seriesID);

/// The status line of a superimposition: confirmed, not done (translation and rotation both
/// within 1e-6) or not confirmed.
std::pair<ui::QuorStatus, std::string> superimpositionStatus(const SuperimpositionState& state);

/// One item of the legend of the superimposed studies: a study's square and title, or the note
/// that only one study is shown.
struct ComparisonLegendItem {
    enum class Square { none, text, overlayTint };
    std::string text;
    /// The square before a study's title: the overlay tint marks the second study while both
    /// are shown; the note has none.
    Square square = Square::none;
    bool operator==(const ComparisonLegendItem&) const = default;
};

/// The legend's items, left to right, for the display in force and the two studies' titles.
std::vector<ComparisonLegendItem> superimpositionLegend(comparison::SuperimpositionDisplay display,
                                                        const std::string& firstTitle,
                                                        const std::string& secondTitle);

/// Whether a transform moves nothing: translation and rotation both within 1e-6.
bool isIdentityTransform(const comparison::SuperimpositionTransform& transform);

/// The similarity of an automatic alignment: "Схожесть: 90% — высокая" (good from 0.9),
/// "средняя" (warn from 0.75), "низкая" (danger below).
std::pair<ui::QuorStatus, std::string> similarityLine(double score);
/// "до расчёта 42%".
std::string initialSimilarityText(double score);

/// How far apart a landmark pair lands: good up to 1 mm, warn up to 2 mm, danger beyond.
ui::QuorStatus pairDistanceStatus(double distanceMM);
/// The line of a point-pair fit, its status from the root-mean-square distance; an unreliable
/// scale is said at its end.
std::pair<ui::QuorStatus, std::string> pointPairFitLine(const comparison::SuperimpositionFit& fit, bool unreliableScale);

} // namespace quor::comparisonview
