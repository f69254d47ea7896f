// SPDX-License-Identifier: LicenseRef-Quor
// The DICOM loader as the study import calls it.
#pragma once

#include "library/StudyImport.h"

namespace quor::library {

/// Scans `folder` with the DICOM loader (blocking: call it off the main thread)
/// and puts its result in the import's words: the patients, the sentence for a
/// scan that found nothing and the notice of files an otherwise good scan
/// missed. `status` and `progress` are called from the loading threads.
StudyImport::ScanOutcome scanFolder(const std::filesystem::path& folder, const StudyImport::StatusText& status,
                                    const StudyImport::Progress& progress);

} // namespace quor::library
