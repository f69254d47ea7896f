// SPDX-License-Identifier: LicenseRef-Quor
// The DICOM loader as the library store calls it.
#pragma once

#include "library/LibraryStore.h"

namespace quor::library {

/// Scans `folder` with the DICOM loader (blocking: call it off the main thread)
/// and puts its result in the store's words: the patients, the sentence for a
/// scan that found nothing and the notice of files an otherwise good scan
/// missed. `status` and `progress` are called from the loading threads.
LibraryStore::ScanOutcome scanFolder(const std::filesystem::path& folder, const LibraryStore::StatusText& status,
                                     const LibraryStore::Progress& progress);

} // namespace quor::library
