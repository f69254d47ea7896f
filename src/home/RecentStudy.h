// SPDX-License-Identifier: LicenseRef-Quor
// An entry of the start screen's recent-studies row and how entries are chosen.
#pragma once

#include "dicom/DicomPatient.h"
#include "dicom/DicomStudy.h"

#include <string>
#include <vector>

namespace quor::home {

/// A study the user opened before, with the series chosen as its main one.
/// Identified by the study's id. Main thread (it shares the store's tree).
struct RecentStudy {
    dicom::DicomPatientPtr patient;
    dicom::DicomStudyPtr study;
    std::string seriesID;

    const std::string& id() const { return study->id(); }

    /// The studies with a last-opened time, newest first (a stable order on equal
    /// times: the patients' and studies' order), at most `limit`; each with its
    /// main series among those of at least 10 loaded 16-bit files (all series
    /// when none qualifies). Studies without series are left out.
    static std::vector<RecentStudy> mostRecent(const std::vector<dicom::DicomPatientPtr>& patients, int limit);

    /// The card's title: the short patient name, else the patient ID, else "Без имени".
    std::string displayName() const;
    /// The modality of the main series, "?" when it is unknown.
    std::string modalityLabel() const;
    /// The study date as shown, "Без даты" when the study has none.
    std::string dateText() const;
    /// The patient's full display name.
    std::string fullName() const;
};

} // namespace quor::home
