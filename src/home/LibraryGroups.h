// SPDX-License-Identifier: LicenseRef-Quor
// The CT list of the library sidebar: patients as entries, sorted and cut into titled groups.
#pragma once

#include "dicom/DicomPatient.h"
#include "library/LibraryNode.h"
#include "library/LibrarySearch.h"

#include <QtCore/QString>

#include <string>
#include <string_view>
#include <vector>

namespace quor::home {

/// The order of the CT list; the raw values are the sort menu's titles.
enum class LibrarySort { date, name };

/// The sort menu's title of an order ("По дате снимка", "По фамилии").
QString librarySortTitle(LibrarySort sort);

/// One patient of the CT list with the studies of it that the search shows.
struct LibraryEntry {
    dicom::DicomPatientPtr patient;
    /// The patient's studies that passed the search, in the patient's order.
    std::vector<dicom::DicomStudyPtr> studies;
    /// The row shape for `studies`.
    library::LibraryNode node;
    /// The greatest non-empty study date of `studies` (plain string order); empty when none.
    std::string latestDate;
    /// The patient's display name (`formatPersonName`), kept so sorting and titles read it once.
    QString displayName;
};

/// A titled run of neighbouring entries; never empty.
struct LibraryGroup {
    QString title;
    std::vector<LibraryEntry> entries;
};

/// Whether the search text holds anything but blanks and line breaks.
bool isSearching(std::string_view search);

/// The entry of a patient with the given studies.
LibraryEntry makeLibraryEntry(const dicom::DicomPatientPtr& patient, std::vector<dicom::DicomStudyPtr> studies);

/// The indexed patients that pass the search as entries, in the store's order.
std::vector<LibraryEntry> libraryEntries(const library::LibrarySearchIndex& index, std::string_view search);

/// Newest `latestDate` first (plain string order); stable, undated entries last.
void sortEntriesByDate(std::vector<LibraryEntry>& entries);

/// Display names in Russian collation ignoring case; stable.
void sortEntriesByName(std::vector<LibraryEntry>& entries);

/// The month title of a study date ("Март 2024"), or "Без даты" when the date
/// does not read as a year and a month.
QString monthTitle(std::string_view dicomDate);

/// The letter title of a display name: its first character, upper-cased.
QString letterTitle(const QString& displayName);

/// The groups the CT section draws: none for an empty result (also while
/// searching); one "Совпадений" group, newest first, while searching; otherwise
/// letter or month groups by `sort`. Only neighbouring entries share a group.
std::vector<LibraryGroup> libraryGroups(const library::LibrarySearchIndex& index, std::string_view search,
                                        LibrarySort sort);

/// The same over a list indexed for this one call.
std::vector<LibraryGroup> libraryGroups(const std::vector<dicom::DicomPatientPtr>& patients,
                                        std::string_view search, LibrarySort sort);

} // namespace quor::home
