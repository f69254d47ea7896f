// SPDX-License-Identifier: LicenseRef-Quor
// The DICOM loader's series assembly: from parsed files to the sorted patient tree.
#pragma once

#include "core/Vec3.h"
#include "dicom/DicomError.h"
#include "dicom/DicomFile.h"
#include "dicom/DicomMetadata.h"
#include "dicom/DicomPatient.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quor::dicom {

/// A file that could not be read, or not be used, with the reason.
struct DicomLoadFailure {
    std::filesystem::path url;
    DicomError error;
};

} // namespace quor::dicom

namespace quor::dicom::DicomLoader {

/// The tree made from a load's parsed files, and the files that were parsed but
/// could not be used (multi-frame files that cannot be cut into their frames).
struct Assembly {
    std::vector<DicomPatientPtr> patients;
    std::vector<DicomLoadFailure> failures;
};

/// Groups parsed files into patients, studies and series (substitute "2.25."
/// UIDs for files without their own), drops repeated SOP instances of a series
/// (the first handed in stays), splits multi-frame files into one file per frame
/// and sorts slices, series (by number), studies (by date) and patients (by
/// name). A multi-frame file that cannot be split becomes a failure rather than
/// a one-slice series; series, studies and patients left empty are not made.
/// Never fails; the tree is new and shares nothing with other work.
Assembly assemble(const std::vector<DicomFilePtr>& files);

/// Patient ID (trimmed, "UNKNOWN" when empty), U+001F, then the name with "^" as
/// blanks, runs of white space as one blank, in upper case.
std::string patientKey(const DicomMetadata& header);

/// The Study Instance UID, or a UID derived from the patient key and study date.
std::string studyKey(const DicomMetadata& header, const std::string& patientKey);

/// The Series Instance UID, or a UID derived from the study key, series number,
/// modality, matrix, bits allocated and description.
std::string seriesKey(const DicomMetadata& header, const std::string& studyKey);

/// The files that replace `file`: itself when it holds one frame, else one file
/// per frame (native frames share the pixel bytes when 4096 bytes or longer) with
/// its own position, instance number and rescale. A file whose frames are not all
/// there (or whose frame size is not defined) is an error.
std::expected<std::vector<DicomFilePtr>, DicomError> expandMultiFrame(const DicomFilePtr& file);

/// Positions of a "dolphin" export's frames, taken as centred on the stored
/// position, when the header says so and its voxels are isotropic within 1 %.
std::optional<std::vector<core::Vec3>> dolphinFramePositions(const DicomMetadata& header, std::int64_t frameCount,
                                                             const core::Vec3& normal);

/// The files of one series in slice order: along the slice normal when every
/// file has position and orientation, else by instance number. Stable.
std::vector<DicomFilePtr> sortSlices(std::vector<DicomFilePtr> files);

} // namespace quor::dicom::DicomLoader
