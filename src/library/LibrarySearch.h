// SPDX-License-Identifier: LicenseRef-Quor
// The search of the library sidebar over the patient/study/series tree.
#pragma once

#include "dicom/DicomPatient.h"

#include <string_view>
#include <utility>
#include <vector>

namespace quor::library {

/// A patient with the studies of it that a search shows.
using PatientMatch = std::pair<dicom::DicomPatientPtr, std::vector<dicom::DicomStudyPtr>>;

/// Filters the tree by a query. A blank query lists every patient with all its
/// studies. Otherwise a patient whose name or patient ID contains the query (as
/// typed, or through `patientNameKey`) is listed with all its studies, and any
/// other patient only with the studies whose description, date or series
/// description or modality match; patients without a matching study are left
/// out. Input order is kept. Pure; any thread (the tree must not change meanwhile).
std::vector<PatientMatch> filterPatients(const std::vector<dicom::DicomPatientPtr>& patients, std::string_view query);

} // namespace quor::library
