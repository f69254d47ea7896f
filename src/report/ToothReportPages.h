// SPDX-License-Identifier: LicenseRef-Quor
// A tooth report as A4 pages: the information page, then twelve slices a page, series by series.
#pragma once

#include "report/ReportLayout.h"
#include "report/ReportPageView.h"
#include "report/ToothReportData.h"

#include <optional>
#include <vector>

namespace quor::report {

/// Slices on one grid page, and per row.
inline constexpr std::size_t kToothThumbsPerPage = 12;
inline constexpr std::size_t kToothThumbsPerRow = 4;
/// A grid cell's side: four cells and three 8 pt gaps fill the 523 pt column.
inline constexpr double kToothCellSide = 124.75;

/// The first page's content: "Отчёт по зубу — <tooth>", patient and parameter lines,
/// warnings, the locator with its ring, one line per series, the method notes and the
/// footnote.
BlockPtr toothInfoContent(const ToothReportData& data);
/// One grid page of a series: the accent bar, "<tooth> · <series>", the offset range and
/// the offset note; rows of four slices (placeholders keep the columns), a "центр"
/// badge on the slice within half a millimetre of the centre.
BlockPtr toothGridContent(const QString& toothLabel, const QString& planeName, const QColor& accent,
                          const std::optional<QString>& offsetNote, const std::vector<ToothReportData::Thumb>& thumbs);

/// The pages in order: the information page, then each series with slices in chunks of
/// twelve; each framed with the clinic, the build time and "стр. i / N". Pure; main thread.
ReportPageList toothReportPages(const ToothReportData& data);

} // namespace quor::report
