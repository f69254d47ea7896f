// SPDX-License-Identifier: LicenseRef-Quor
// The wording shared by every screen that lists patients, studies and series.
#pragma once

#include "dicom/DicomSeries.h"
#include "dicom/DicomStudy.h"
#include "library/LibraryNode.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quor::library {

/// A DICOM person name for display: "^" as blanks, runs of blanks collapsed,
/// trimmed, each word through `formatNameWord`; "(без имени)" when nothing is left.
/// Never empty. Pure; any thread.
std::string formatPersonName(std::string_view dicomName);

/// One word of a name: a trailing "." is dropped from words longer than two
/// characters; a word of more than two characters with letters but no lower-case
/// letter is capitalised per hyphen piece ("ИВАНОВА-ПЕТРОВА" -> "Иванова-Петрова").
/// Mixed-case words, initials and short particles stay as written.
std::string formatNameWord(std::string_view word);

/// YYYYMMDD (after trimming; eight numeric characters, not validated further)
/// as DD.MM.YYYY; anything else comes back exactly as given.
std::string formatDicomDate(std::string_view dicomDate);

struct YearMonth {
    int year = 0;
    int month = 0; ///< 1 ... 12
    bool operator==(const YearMonth&) const = default;
};

/// Year and month of a YYYYMMDD date, for grouping by month; nothing when the
/// text is not eight digits or the month is outside 1 ... 12.
std::optional<YearMonth> dicomYearMonth(std::string_view dicomDate);

/// "1 серия", "3 серии", "11 серий": the count and the word in its Russian plural form.
std::string formatSeriesCount(std::int64_t count);
/// "1 срез", "122 среза", "112 срезов".
std::string formatSliceCount(std::int64_t count);

/// The caption of a series: its slice phrase, preceded by its description and
/// " · " when the description is neither empty nor the study's own.
std::string formatSeriesLine(const dicom::DicomStudy& study, const dicom::DicomSeries& series);

/// The caption of a library entry: nothing for a single series, "<n> КТ" for
/// lists of studies, the series phrase for one study's series.
std::optional<std::string> formatEntryCount(const LibraryNode& node);

} // namespace quor::library
