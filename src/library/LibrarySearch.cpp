// SPDX-License-Identifier: LicenseRef-Quor
#include "library/LibrarySearch.h"

#include "desktop/QtText.h"
#include "library/PatientNames.h"

#include <QtCore/QString>

#include <algorithm>

namespace quor::library {
namespace {

using desktop::qText;

/// Substring test in which an empty needle matches nothing.
bool containsText(const std::string& haystack, const std::string& needle)
{
    // `find` reports an empty needle at position 0, so without the first test a query whose key
    // came out empty would match every field.
    return !needle.empty() && haystack.find(needle) != std::string::npos;
}

/// The name as the list shows it, lower-cased: carets as spaces, no double
/// spaces, "(без имени)" for a blank name.
std::string searchedName(const dicom::DicomPatient& patient)
{
    QString name = qText(patient.name());
    name.replace(u'^', u' ');
    name.replace(QStringLiteral("  "), QStringLiteral(" "));
    name = name.trimmed();
    if (name.isEmpty())
        name = QStringLiteral("(без имени)");
    return name.toLower().toStdString();
}

} // namespace

// Keeps two forms of one text: the lower-cased text for literal matches and the `patientNameKey`
// form for matches by key. `filter` prepares the query in the same two ways, so both sides must
// change together.
LibrarySearchIndex::Field LibrarySearchIndex::fold(std::string_view text)
{
    std::string lowered = qText(text).toLower().toStdString();
    // The key lower-cases on its own, so folding the lowered text gives the same key.
    std::string key = patientNameKey(lowered);
    return Field{std::move(lowered), std::move(key)};
}

// Looks first among the texts of the current build, then in the cache of the previous one, and
// folds only when both miss. Whatever is found is recorded in `next`, so equal texts share one
// `Field`. `previous` may be null.
LibrarySearchIndex::FieldPtr LibrarySearchIndex::folded(std::string_view text, FoldCache* previous, FoldCache& next)
{
    std::string owned(text);
    if (const auto known = next.m_folds.find(owned); known != next.m_folds.end())
        return known->second;
    FieldPtr field;
    if (previous) {
        if (const auto known = previous->m_folds.find(owned); known != previous->m_folds.end())
            field = known->second;
    }
    if (!field)
        field = std::make_shared<const Field>(fold(text));
    next.m_folds.emplace(std::move(owned), field);
    return field;
}

// The texts are folded here once, so later changes to a patient's name, dates or descriptions are
// not seen by `filter` until a new index is built.
LibrarySearchIndex::LibrarySearchIndex(std::vector<dicom::DicomPatientPtr> patients, FoldCache* cache)
    : m_patients(std::move(patients))
{
    // Names, dates, descriptions and modalities repeat across a library, so
    // each distinct text is folded once.
    FoldCache next;
    const auto field = [cache, &next](std::string_view text) { return folded(text, cache, next); };
    m_fields.reserve(m_patients.size());
    for (const dicom::DicomPatientPtr& patient : m_patients) {
        PatientFields entry{field(searchedName(*patient)), field(patient->patientID()), patient->studies(), {}};
        entry.studies.reserve(entry.allStudies.size());
        for (const dicom::DicomStudyPtr& study : entry.allStudies) {
            StudyFields studyFields{study, {}};
            // Two fields for the study itself and two for each series: a study with three series
            // has eight.
            studyFields.fields.reserve(2 + 2 * study->series().size());
            studyFields.fields.push_back(field(study->description()));
            studyFields.fields.push_back(field(study->date()));
            for (const dicom::DicomSeriesPtr& series : study->series()) {
                studyFields.fields.push_back(field(series->description()));
                studyFields.fields.push_back(field(series->modality()));
            }
            entry.studies.push_back(std::move(studyFields));
        }
        m_fields.push_back(std::move(entry));
    }
    // Replaced only after the loop, because `folded` still reads the old cache during the build.
    // Texts not met this time are dropped with it, which keeps the cache from growing with every
    // rebuild.
    if (cache)
        *cache = std::move(next);
}

std::vector<PatientMatch> LibrarySearchIndex::filter(std::string_view query) const
{
    std::vector<PatientMatch> result;
    const std::string text = qText(query).trimmed().toLower().toStdString();
    if (text.empty()) {
        result.reserve(m_patients.size());
        // `m_fields` was filled in the order of `m_patients`, so one index serves both.
        for (std::size_t p = 0; p < m_patients.size(); ++p)
            result.emplace_back(m_patients[p], m_fields[p].allStudies);
        return result;
    }
    const std::string key = patientNameKey(text);
    const auto matches = [&text, &key](const FieldPtr& field) {
        return containsText(field->lowered, text) || containsText(field->key, key);
    };
    for (std::size_t p = 0; p < m_patients.size(); ++p) {
        const dicom::DicomPatientPtr& patient = m_patients[p];
        const PatientFields& fields = m_fields[p];
        // A hit on the name or ID returns all the patient's studies, without testing the studies'
        // own fields.
        if (matches(fields.name) || matches(fields.patientID)) {
            // A patient without studies has no row to show.
            if (!fields.allStudies.empty())
                result.emplace_back(patient, fields.allStudies);
            continue;
        }
        std::vector<dicom::DicomStudyPtr> studies;
        // Otherwise only the matching studies are kept. The whole query must lie within one field:
        // for a study with modality "CT" and description "Head", "ct" matches, but "ct head" is
        // not pieced together from the two.
        for (const StudyFields& study : fields.studies) {
            if (std::ranges::any_of(study.fields, matches))
                studies.push_back(study.study);
        }
        if (!studies.empty())
            result.emplace_back(patient, std::move(studies));
    }
    return result;
}

std::vector<PatientMatch> filterPatients(const std::vector<dicom::DicomPatientPtr>& patients, std::string_view query)
{
    if (qText(query).trimmed().isEmpty()) {
        // Nothing to match: no texts to fold.
        std::vector<PatientMatch> result;
        result.reserve(patients.size());
        for (const auto& patient : patients)
            result.emplace_back(patient, patient->studies());
        return result;
    }
    // The index is built for this one query and without a cache. A caller that filters repeatedly,
    // for instance on each keystroke, avoids the folding by keeping a `LibrarySearchIndex`.
    return LibrarySearchIndex(patients).filter(query);
}

} // namespace quor::library
