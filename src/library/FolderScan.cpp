// SPDX-License-Identifier: LicenseRef-Quor
#include "library/FolderScan.h"

#include "dicom/DicomLoader.h"
#include "library/ImportPipeline.h"
#include "vendor/VendorConverters.h"

#include <set>

namespace quor::library {

namespace {

namespace fs = std::filesystem;

// Runs the DICOM loader over a folder and words its result for the import. With no patients,
// scanFolder sets only a failure message; otherwise it sets the notice for the whole scan and has
// noteUnreadFiles share the failures out among the studies. For that, foldersOf collects the
// folders each study's files lie in.
std::set<fs::path> foldersOf(const dicom::DicomStudy& study)
{
    std::set<fs::path> folders;
    for (const auto& series : study.series()) {
        for (const auto& file : series->files()) {
            if (file)
                folders.insert(file->url().parent_path());
        }
    }
    return folders;
}

} // namespace

// Keeps studies, folders and unread as parallel lists with one index per study. Only the direct
// parent folder counts: a failure in /a/b does not match a study whose files all lie in /a.
void noteUnreadFiles(const std::vector<dicom::DicomPatientPtr>& patients,
                     const std::vector<dicom::DicomLoadFailure>& failures)
{
    std::vector<dicom::DicomStudyPtr> studies;
    std::vector<std::set<fs::path>> folders;
    for (const auto& patient : patients) {
        for (const auto& study : patient->studies()) {
            studies.push_back(study);
            folders.push_back(foldersOf(*study));
        }
    }
    std::vector<std::vector<dicom::DicomLoadFailure>> unread(studies.size());
    for (const dicom::DicomLoadFailure& failure : failures) {
        const fs::path folder = failure.url.parent_path();
        bool placed = false;
        for (std::size_t i = 0; i < studies.size(); ++i) {
            if (folders[i].contains(folder)) {
                // The search goes on after a match, because several studies can have files in one
                // folder and each of them gets the failure.
                unread[i].push_back(failure);
                placed = true;
            }
        }
        // A file that lies beside no study's files may belong to any of them.
        if (!placed) {
            for (auto& list : unread)
                list.push_back(failure);
        }
    }
    // setReadWarning is called for each study, with an empty string when there is no message for
    // it.
    for (std::size_t i = 0; i < studies.size(); ++i)
        studies[i]->setReadWarning(dicom::partialReadMessage(patients, unread[i]).value_or(std::string{}));
}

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
        outcome.failureMessage = dicom::studyOpenFailureMessage(loaded.failures, loaded.notes);
    else {
        outcome.partialReadMessage = dicom::partialReadMessage(loaded.patients, loaded.failures);
        noteUnreadFiles(loaded.patients, loaded.failures);
    }
    // The move comes last, because the notice and noteUnreadFiles above still read
    // loaded.patients.
    outcome.patients = std::move(loaded.patients);
    return outcome;
}

} // namespace quor::library
