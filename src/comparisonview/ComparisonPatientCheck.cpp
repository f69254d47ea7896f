// SPDX-License-Identifier: LicenseRef-Quor
#include "comparisonview/ComparisonPatientCheck.h"

#include "dicom/DicomSeries.h"
#include "dicom/DicomStudy.h"
#include "library/PatientNames.h"

#include <QString>
#include <QStringList>

namespace quor::comparisonview {

namespace {

// Decides whether the two compared series belong to different patients and words the warning.
// Series IDs are first resolved to patients by walking their studies; the patients then match by
// ID or by a name key reduced to its letters. That key keeps runs of letters joined by single
// spaces, so "anna-maria 2" becomes "anna maria" and punctuation or digits cannot make equal names
// differ.
std::string comparisonNameKey(const std::string& name)
{
    const QString key = QString::fromStdString(library::patientNameKey(name));
    QStringList words;
    QString word;
    for (const QChar c : key) {
        if (c.isLetter()) {
            word += c;
        } else if (!word.isEmpty()) {
            words << word;
            word.clear();
        }
    }
    if (!word.isEmpty())
        words << word;
    return words.join(u' ').toStdString();
}

} // namespace

dicom::DicomPatientPtr patientForSeries(const std::string& seriesID,
                                        const std::vector<dicom::DicomPatientPtr>& patients)
{
    for (const auto& patient : patients)
        for (const auto& study : patient->studies())
            for (const auto& series : study->series())
                if (series->id() == seriesID)
                    return patient;
    // Null means the series belongs to no listed patient; the caller must check for it.
    return nullptr;
}

bool isSamePatient(const dicom::DicomPatient& first, const dicom::DicomPatient& second)
{
    // Equal IDs settle the matter, even if the names are spelled differently.
    if (first.id() == second.id())
        return true;
    const std::string key = comparisonNameKey(first.name());
    // An empty key matches nothing; otherwise two patients whose names have no letters would pass
    // as one.
    return !key.empty() && key == comparisonNameKey(second.name());
}

std::optional<std::string> patientMismatchMessage(const std::optional<std::string>& primarySeriesID,
                                                  const std::optional<std::string>& secondarySeriesID,
                                                  const std::vector<dicom::DicomPatientPtr>& patients)
{
    // One series on both sides cannot mismatch, and the presence checks must come before the
    // dereferences.
    if (!primarySeriesID || !secondarySeriesID || *primarySeriesID == *secondarySeriesID)
        return std::nullopt;
    const auto first = patientForSeries(*primarySeriesID, patients);
    const auto second = patientForSeries(*secondarySeriesID, patients);
    // An unresolved patient gives no message, since a mismatch is reported only when both are
    // known.
    if (!first || !second || isSamePatient(*first, *second))
        return std::nullopt;
    // A short name that ends with an initial ends the sentence with the initial's own period.
    const std::string secondName = library::shortPatientName(second->name());
    const char* sentenceEnd = secondName.ends_with('.') ? " " : ". ";
    return "Разные пациенты: " + library::shortPatientName(first->name()) + " и " + secondName + sentenceEnd +
           "Проверьте, что выбрано нужное исследование.";
}

} // namespace quor::comparisonview
