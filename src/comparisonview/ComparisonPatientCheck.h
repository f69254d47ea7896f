// SPDX-License-Identifier: LicenseRef-Quor
// Whether the two compared series belong to one patient of the library.
#pragma once

#include "dicom/DicomPatient.h"

#include <optional>
#include <string>
#include <vector>

namespace quor::comparisonview {

/// The first patient (library order) that owns a series with this id.
dicom::DicomPatientPtr patientForSeries(const std::string& seriesID,
                                        const std::vector<dicom::DicomPatientPtr>& patients);

/// Equal ids, or equal non-empty name keys: the transliteration-tolerant key of the name split
/// at everything that is not a letter (digits, blanks, punctuation, "^") and joined by blanks.
/// Re-imports of one patient under new ids group by name on purpose.
bool isSamePatient(const dicom::DicomPatient& first, const dicom::DicomPatient& second);

/// "Разные пациенты: <first> и <second>. Проверьте, что выбрано нужное исследование." when the
/// two series belong to two different patients; nothing otherwise (also for one series twice).
std::optional<std::string> patientMismatchMessage(const std::optional<std::string>& primarySeriesID,
                                                  const std::optional<std::string>& secondarySeriesID,
                                                  const std::vector<dicom::DicomPatientPtr>& patients);

} // namespace quor::comparisonview
