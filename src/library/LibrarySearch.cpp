// SPDX-License-Identifier: LicenseRef-Quor
#include "library/LibrarySearch.h"

#include "library/PatientNames.h"

#include <QtCore/QString>

#include <algorithm>

namespace quor::library {
namespace {

QString qText(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

/// Substring test in which an empty needle matches nothing.
bool containsText(const std::string& haystack, const std::string& needle)
{
    return !needle.empty() && haystack.find(needle) != std::string::npos;
}

std::string lowered(std::string_view text)
{
    return qText(text).toLower().toStdString();
}

/// The query q and its key k, with the test every searched field goes through.
struct Query {
    std::string text;
    std::string key;

    bool matches(std::string_view field) const
    {
        return containsText(lowered(field), text) || containsText(patientNameKey(field), key);
    }
};

std::string displayName(const dicom::DicomPatient& patient)
{
    QString name = qText(patient.name());
    name.replace(u'^', u' ');
    name.replace(QStringLiteral("  "), QStringLiteral(" "));
    name = name.trimmed();
    if (name.isEmpty())
        return lowered("(без имени)");
    return name.toLower().toStdString();
}

bool studyMatches(const dicom::DicomStudy& study, const Query& query)
{
    if (query.matches(study.description()) || query.matches(study.date()))
        return true;
    return std::ranges::any_of(study.series(), [&query](const dicom::DicomSeriesPtr& series) {
        return query.matches(series->description()) || query.matches(series->modality());
    });
}

} // namespace

std::vector<PatientMatch> filterPatients(const std::vector<dicom::DicomPatientPtr>& patients, std::string_view query)
{
    const std::string q = qText(query).trimmed().toLower().toStdString();
    std::vector<PatientMatch> result;
    if (q.empty()) {
        for (const auto& patient : patients)
            result.emplace_back(patient, patient->studies());
        return result;
    }
    const Query search{q, patientNameKey(q)};
    for (const auto& patient : patients) {
        const std::string name = displayName(*patient);
        const bool patientMatches = containsText(name, search.text) || containsText(patientNameKey(name), search.key) ||
                                    search.matches(patient->patientID());
        std::vector<dicom::DicomStudyPtr> studies;
        if (patientMatches) {
            studies = patient->studies();
        } else {
            std::ranges::copy_if(patient->studies(), std::back_inserter(studies),
                                 [&search](const dicom::DicomStudyPtr& study) { return studyMatches(*study, search); });
        }
        if (!studies.empty())
            result.emplace_back(patient, std::move(studies));
    }
    return result;
}

} // namespace quor::library
