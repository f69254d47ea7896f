// SPDX-License-Identifier: LicenseRef-Quor
// The texts that name the comparison's sides, studies and superimposition state.
#pragma once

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

} // namespace quor::comparisonview
