// SPDX-License-Identifier: LicenseRef-Quor
// A made-up study library of a given size, for sidebar screens and benchmarks.
#pragma once

#include "dicom/DicomPatient.h"

#include <array>
#include <cstdio>
#include <string>
#include <vector>

namespace quor::test {

/// `studyCount` studies spread over patients with Russian names: most patients
/// have one single-series study, some several studies or several series, so all
/// four row shapes occur. Dates run back month by month from 2024. Deterministic.
inline std::vector<dicom::DicomPatientPtr> syntheticLibrary(int studyCount)
{
    // Builds patients one after another until the wanted number of studies is reached. Names,
    // dates and the numbers of studies and series all come from remainders of the patient's index,
    // so the same count gives the same library again. Series are made first, then handed to their
    // study, and the studies to their patient. The series hold no files, only a count of 400.
    static const std::array<const char*, 12> surnames = {"ИВАНОВА", "Петров",   "СМИРНОВ", "Кузнецова",
                                                         "Соколов", "ПОПОВА",   "Лебедев", "Козлова",
                                                         "Новиков", "МОРОЗОВА", "Волков",  "Ёлкина"};
    static const std::array<const char*, 8> givenNames = {"МАРИЯ", "Иван", "Ольга", "ПЁТР",
                                                          "Анна",  "Сергей", "Елена", "Дмитрий"};
    std::vector<dicom::DicomPatientPtr> patients;
    int made = 0;
    // Ends on studies, not patients; a count of zero or less gives an empty library.
    for (int p = 0; made < studyCount; ++p) {
        const auto index = static_cast<std::size_t>(p);
        const std::string id = "p" + std::to_string(p);
        // The surname changes with each patient and the given name after every 12. The 96 pairs
        // then start again, and the last part tells them apart: patient 96 has the names of
        // patient 0, but ends in 1 instead of 0.
        const std::string name = std::string(surnames[index % surnames.size()]) + "^" +
                                 givenNames[(index / surnames.size()) % givenNames.size()] + "^" +
                                 std::to_string(p / 96);
        // The first test wins where both hold: patient 17 gets three studies, not two.
        const int studies = p % 7 == 3 ? 3 : (p % 5 == 2 ? 2 : 1);
        std::vector<dicom::DicomStudyPtr> list;
        // The second condition may cut the last patient short. For a count of 5 the patients get
        // 1, 1, 2 and 1 studies, though patient 3 would have had three.
        for (int s = 0; s < studies && made < studyCount; ++s, ++made) {
            const int monthsBack = (p * 7 + s * 5) % 60;
            char date[16];
            // Patient 3, study 1 lies 26 months back, which gives 20221005. The month stays within
            // 1 to 12, and the day stops at 28, so the date exists in every month.
            std::snprintf(date, sizeof date, "%04d%02d%02d", 2024 - monthsBack / 12, 12 - monthsBack % 12,
                          1 + (p + s) % 28);
            const int seriesCount = p % 4 == 1 ? 2 : 1;
            std::vector<dicom::DicomSeriesPtr> series;
            for (int k = 0; k < seriesCount; ++k)
                series.push_back(std::make_shared<dicom::DicomSeries>(id + "-" + std::to_string(s) + "-" +
                                                                          std::to_string(k),
                                                                      k == 0 ? "КЛКТ" : "КЛКТ 0,2 мм", "CT", k + 1,
                                                                      std::vector<dicom::DicomFilePtr>{}, 400));
            list.push_back(std::make_shared<dicom::DicomStudy>(id + "-" + std::to_string(s),
                                                               s == 0 ? "КЛКТ челюстей" : "Контроль", date,
                                                               std::move(series)));
        }
        patients.push_back(std::make_shared<dicom::DicomPatient>(id, id, name, std::move(list)));
    }
    return patients;
}

} // namespace quor::test
