// SPDX-License-Identifier: LicenseRef-Quor
// The DICOM loader as the study import calls it.
#pragma once

#include "dicom/DicomLoader.h"
#include "library/StudyImport.h"

namespace quor::library {

/// Scans `folder` with the DICOM loader (blocking: call it off the main thread)
/// and puts its result in the import's words: the patients, the sentence for a
/// scan that found nothing and the notice of files an otherwise good scan
/// missed. `status` and `progress` are called from the loading threads.
StudyImport::ScanOutcome scanFolder(const std::filesystem::path& folder, const StudyImport::StatusText& status,
                                    const StudyImport::Progress& progress);

/// Gives each study of a scan the sentence about the files it lost (`DicomStudy::readWarning`):
/// a file that failed to read counts for every study with a read file in its folder, or for
/// every study of the scan when it lies beside none. Studies that lost nothing get no sentence.
void noteUnreadFiles(const std::vector<dicom::DicomPatientPtr>& patients,
                     const std::vector<dicom::DicomLoadFailure>& failures);

} // namespace quor::library
