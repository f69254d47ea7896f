// SPDX-License-Identifier: LicenseRef-Quor
// The search of the library sidebar over the patient/study/series tree.
#pragma once

#include "dicom/DicomPatient.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <string_view>
#include <utility>
#include <vector>

namespace quor::library {

/// A patient with the studies of it that a search shows.
using PatientMatch = std::pair<dicom::DicomPatientPtr, std::vector<dicom::DicomStudyPtr>>;

/// The searchable texts of a library, folded once so that each keystroke of
/// the sidebar's search is only substring tests. A field matches a query when
/// its lower-case form contains the query (as typed, lower-cased) or its
/// `patientNameKey` contains the query's key; an empty needle matches nothing.
/// Build it again when the tree changes. Immutable once built: any thread.
class LibrarySearchIndex {
    struct Field;

public:
    /// The folded forms of texts, kept from one build to the next so that a
    /// rebuild after a change of the library folds only texts it has not seen.
    /// Each build keeps exactly the texts of its tree.
    class FoldCache {
        friend class LibrarySearchIndex;
        std::unordered_map<std::string, std::shared_ptr<const Field>> m_folds;
    };

    LibrarySearchIndex() = default;
    explicit LibrarySearchIndex(std::vector<dicom::DicomPatientPtr> patients, FoldCache* cache = nullptr);

    /// The indexed patients, in the order given.
    const std::vector<dicom::DicomPatientPtr>& patients() const { return m_patients; }

    /// A blank query lists every patient with all its studies. Otherwise a
    /// patient whose name or patient ID matches is listed with all its studies,
    /// and any other patient only with the studies whose description, date or
    /// series description or modality match; patients without a matching study
    /// are left out. Input order is kept.
    std::vector<PatientMatch> filter(std::string_view query) const;

private:
    /// One text in its two folded forms.
    struct Field {
        std::string lowered;
        std::string key;
    };
    using FieldPtr = std::shared_ptr<const Field>;
    struct StudyFields {
        dicom::DicomStudyPtr study;
        /// Description, date, then each series' description and modality.
        std::vector<FieldPtr> fields;
    };
    /// A patient's texts with the studies it had when indexed, so a later
    /// change of the tree cannot put the two out of step.
    struct PatientFields {
        FieldPtr name;
        FieldPtr patientID;
        std::vector<dicom::DicomStudyPtr> allStudies;
        std::vector<StudyFields> studies;
    };

    static Field fold(std::string_view text);
    /// `fold` through the caches: `next` collects what this build uses.
    static FieldPtr folded(std::string_view text, FoldCache* previous, FoldCache& next);

    std::vector<dicom::DicomPatientPtr> m_patients;
    std::vector<PatientFields> m_fields;
};

/// `LibrarySearchIndex(patients).filter(query)` (a blank query folds nothing):
/// for a single search; the sidebar keeps an index between keystrokes. Pure; any thread (the tree must
/// not change meanwhile).
std::vector<PatientMatch> filterPatients(const std::vector<dicom::DicomPatientPtr>& patients, std::string_view query);

} // namespace quor::library
