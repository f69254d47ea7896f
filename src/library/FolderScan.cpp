// SPDX-License-Identifier: LicenseRef-Quor
#include "library/FolderScan.h"

#include "dicom/DicomLoader.h"
#include "library/ImportPipeline.h"
#include "vendor/VendorConverters.h"

namespace quor::library {

StudyImport::ScanOutcome scanFolder(const std::filesystem::path& folder, const StudyImport::StatusText& status,
                                    const StudyImport::Progress& progress)
{
    dicom::DicomLoader::LoadCallbacks callbacks;
    callbacks.status = status;
    callbacks.progress = progress;
    dicom::DicomLoadResult loaded =
        dicom::DicomLoader::load(folder, callbacks, ImportPipeline::importsFolderURL(), vendor::volumeConverters());
    StudyImport::ScanOutcome outcome;
    if (loaded.patients.empty())
        outcome.failureMessage = dicom::studyOpenFailureMessage(loaded.failures, loaded.notes, loaded.archiveFailures);
    else
        outcome.partialReadMessage = dicom::partialReadMessage(loaded.patients, loaded.failures);
    outcome.patients = std::move(loaded.patients);
    return outcome;
}

} // namespace quor::library
