// SPDX-License-Identifier: LicenseRef-Quor
// A study report as its ordered list of A4 pages.
#pragma once

#include "report/ReportData.h"
#include "report/ReportLayout.h"
#include "report/ReportPageView.h"

#include <vector>

namespace quor::report {

/// The teeth of one tooth-numbering page.
inline constexpr std::size_t kTeethPerPage = 26;

/// What one part of the report puts on its pages, top to bottom, `gap` apart.
struct ReportFlow {
    std::vector<FlowItem> items;
    double gap = 0.0;
};

/// Patient and scan cards, the description, the warnings, "Снимки" and the snapshots.
ReportFlow reportCoverContent(const ReportData& data);
/// Measurements, virtual implants, mandibular canals and the airway, each when present.
ReportFlow reportFindingsContent(const ReportData& data);
/// One run of the tooth-numbering table ("Нумерация зубов (FDI) · 2/3" for several).
ReportFlow reportTeethContent(const std::vector<ReportData::ToothRow>& rows, int part, int parts);
/// The notes ("—" when empty) and the author's signature line.
ReportFlow reportNotesContent(const ReportData& data);

/// The pages in order: the cover; the findings when there are measurements, implants,
/// canals or an airway; the tooth numbering in runs of 26 teeth; the notes. A part
/// that does not fit its page carries on over further pages (table rows and lines
/// of the notes are never cut, table headers repeat), and every page is framed with
/// the clinic, the build time and "стр. i / N" over all pages. Pure; main thread.
ReportPageList reportPages(const ReportData& data);

} // namespace quor::report
