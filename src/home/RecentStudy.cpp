// SPDX-License-Identifier: LicenseRef-Quor
#include "home/RecentStudy.h"

#include "dicom/MainSeriesChoice.h"
#include "library/LibraryFormatting.h"
#include "library/PatientNames.h"

#include <algorithm>

namespace quor::home {
namespace {

// Picks the studies opened last and makes the texts their cards show. mostRecent walks the
// patients' studies, has a main series chosen for each dated one, then sorts and cuts the list.
// The choice prefers series of at least 10 files whose first file is 16-bit, and modalityLabel
// later finds the series again by the stored id.
bool qualifies(const dicom::DicomSeries& series)
{
    const auto& files = series.files();
    return files.size() >= 10 && files.front()->metadata().pixelFormat.bitsAllocated == 16;
}

std::string mainSeriesID(const dicom::DicomStudy& study)
{
    std::vector<dicom::DicomSeriesPtr> candidates;
    for (const auto& series : study.series())
        if (qualifies(*series))
            candidates.push_back(series);
    // With no qualifying series all of them compete, so a study of short or 8-bit series still
    // gets a main one. The study must have at least one series for front() below; mostRecent skips
    // the others beforehand.
    if (candidates.empty())
        candidates = study.series();
    dicom::DicomSeriesPtr best = candidates.front();
    dicom::AcquisitionTraits bestTraits = dicom::acquisitionTraits(*best);
    for (std::size_t i = 1; i < candidates.size(); ++i) {
        const auto traits = dicom::acquisitionTraits(*candidates[i]);
        // Strictly greater, so among equal traits the earliest series stays chosen.
        if (traits > bestTraits) {
            best = candidates[i];
            bestTraits = traits;
        }
    }
    return best->id();
}

} // namespace

std::vector<RecentStudy> RecentStudy::mostRecent(const std::vector<dicom::DicomPatientPtr>& patients, int limit)
{
    // Must come before the cast below, where a limit of -1 would turn into a huge count.
    if (limit < 1)
        return {};
    struct Dated {
        RecentStudy entry;
        dicom::DicomStudy::TimePoint openedAt;
    };
    std::vector<Dated> dated;
    for (const auto& patient : patients) {
        for (const auto& study : patient->studies()) {
            if (!study->lastOpenedAt() || study->series().empty())
                continue;
            dated.push_back({{patient, study, mainSeriesID(*study)}, *study->lastOpenedAt()});
        }
    }
    std::stable_sort(dated.begin(), dated.end(),
                     [](const Dated& a, const Dated& b) { return a.openedAt > b.openedAt; });
    std::vector<RecentStudy> result;
    for (const auto& item : dated) {
        if (result.size() >= static_cast<std::size_t>(limit))
            break;
        result.push_back(item.entry);
    }
    return result;
}

std::string RecentStudy::displayName() const
{
    // A lone dash from shortPatientName counts as no name and leads to the patient ID.
    const std::string name = library::shortPatientName(patient->name());
    if (name != "—")
        return name;
    return patient->patientID().empty() ? std::string("Без имени") : patient->patientID();
}

std::string RecentStudy::modalityLabel() const
{
    for (const auto& series : study->series())
        if (series->id() == seriesID && !series->modality().empty())
            return series->modality();
    return "?";
}

std::string RecentStudy::dateText() const
{
    return study->date().empty() ? std::string("Без даты") : library::formatDicomDate(study->date());
}

std::string RecentStudy::fullName() const
{
    return library::formatPersonName(patient->name());
}

} // namespace quor::home
