// SPDX-License-Identifier: LicenseRef-Quor
// The identification, scan, measurement and tooth fields of a study report, formatted.
#pragma once

#include "report/ReportData.h"

#include "planning/DentalPlaneGeometry.h"
#include "planning/Measurement.h"
#include "teeth/ToothLabel.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quor::dicom {
struct DicomMetadata;
}
namespace quor::volume {
struct Volume;
}

namespace quor::report {

/// The study date as printed: "—" when absent or blank; year-month-day joined by "-"
/// when the text holds exactly eight digits; otherwise the stored text.
QString reportStudyDateText(const std::optional<std::string>& stored);

/// Whether a text is empty once tabs and space separators are removed at both ends
/// (line breaks do not count as blank).
bool isBlank(const std::string& text);

/// The patient's name as the reports print it: the stored DICOM person name with every
/// component separator "^" as a blank ("Иванов^Иван" prints as "Иванов Иван"); nothing
/// else changes, so blanks of the stored text stay where they are.
std::string reportPatientName(std::string stored);

/// Patient fields from the first file's header (none when the series has no files),
/// falling back to the series' own modality and description.
ReportData::PatientInfo reportPatientInfo(const dicom::DicomMetadata* first, const std::string& seriesModality,
                                          const std::string& seriesDescription);

/// Voxel counts, voxel size, field of view and orientation of a volume.
ReportData::ScanInfo reportScanInfo(const volume::Volume& volume);

/// Ruler and angle rows, axial plane first, then sagittal, then coronal.
std::vector<ReportData::MeasurementRow>
reportMeasurementRows(const std::map<planning::DentalPlane, std::vector<planning::Measurement>>& measurements);

/// Numbered teeth (FDI 0 left out), ascending, equal numbers in their order.
std::vector<ReportData::ToothRow> reportToothRows(const std::vector<teeth::ToothLabel>& labels);

/// The last eight characters of a series identifier (all of a shorter one).
QString reportSeriesShortID(const std::string& seriesID);

} // namespace quor::report
