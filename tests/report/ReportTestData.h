// SPDX-License-Identifier: LicenseRef-Quor
// Report fixtures: a report of a chosen size and the outside PDF readers.
#pragma once

#include "report/ReportData.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <string>

namespace quor::report::test {

/// A report with `teeth` tooth rows, `implants` implant rows ("Имп-<n>" positions),
/// and, when `findings`, one measurement.
ReportData sampleReport(int teeth, int implants = 0, bool findings = false);

/// Standard output of a shell command (empty when it fails to start).
std::string run(const std::string& command);
/// Writes bytes to a new file in the temporary folder and returns its path.
std::string writeTemporary(const QByteArray& bytes, const std::string& name);
/// The text of pages first...last of a PDF file as pdftotext gives it (all for 0).
std::string pdfText(const std::string& path, int first = 0, int last = 0);
/// pdfinfo's value of `field` ("Pages", "Page size", ...).
std::string pdfInfo(const std::string& path, const std::string& field);

} // namespace quor::report::test
