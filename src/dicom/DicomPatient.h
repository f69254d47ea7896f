// SPDX-License-Identifier: LicenseRef-Quor
// One patient of the patient/study/series tree.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dicom/DicomStudy.h"

namespace quor::dicom {

/// A patient of the DICOM tree, identified by `id` (the key the loader grouped
/// by). Shared by reference count (`DicomPatientPtr`); owns its studies; the
/// app-wide library store holds the patients. `studies` is changed only on the
/// main thread.
class DicomPatient {
public:
    DicomPatient(std::string id, std::string patientID, std::string name, std::vector<DicomStudyPtr> studies = {})
        : m_id(std::move(id)), m_patientID(std::move(patientID)), m_name(std::move(name)),
          m_studies(std::move(studies))
    {
    }

    const std::string& id() const { return m_id; }
    /// Patient ID as read.
    const std::string& patientID() const { return m_patientID; }
    /// Patient's Name as read.
    const std::string& name() const { return m_name; }

    const std::vector<DicomStudyPtr>& studies() const { return m_studies; }
    void setStudies(std::vector<DicomStudyPtr> studies) { m_studies = std::move(studies); }

private:
    std::string m_id;
    std::string m_patientID;
    std::string m_name;
    std::vector<DicomStudyPtr> m_studies;
};

using DicomPatientPtr = std::shared_ptr<DicomPatient>;

} // namespace quor::dicom
