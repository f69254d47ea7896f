// SPDX-License-Identifier: LicenseRef-Quor
// Stand-ins for the comparison models' tests: a volume source answered by hand, stores in a
// temporary folder, loaded sides.
#pragma once

#include "ComparisonPhantom.h"
#include "comparisonview/ComparisonMPRState.h"
#include "dicom/DicomPatient.h"
#include "planning/PersistenceNotices.h"
#include "support/TempDir.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quor::comparisonview::test {

/// Answers volume and texture requests from a table, at once or when `answerAll` is called.
struct StandInSource {
    std::map<std::string, VolumePtr> volumes;
    std::map<std::string, std::string> failures;
    bool deferred = false;
    int volumeRequests = 0;
    std::vector<std::function<void()>> waiting;

    ComparisonVolumeSource source()
    {
        ComparisonVolumeSource s;
        s.volume = [this](const std::string& id, std::function<void(std::expected<VolumePtr, std::string>)> done) {
            ++volumeRequests;
            auto answer = [this, id, done] {
                if (const auto failed = failures.find(id); failed != failures.end())
                    done(std::unexpected(failed->second));
                else
                    done(volumes.at(id));
            };
            deferred ? waiting.push_back(answer) : answer();
        };
        s.texture = [](const std::string&, std::function<void(TexturePtr)> done) {
            done(std::make_shared<ComparisonTexture>());
        };
        return s;
    }
    void answerAll()
    {
        auto pending = std::move(waiting);
        waiting.clear();
        for (auto& answer : pending)
            answer();
    }
};

/// Library nodes: a series without files (its slice count from `stubSlices`), a study of
/// the jaws, a patient whose patient ID is its id.
inline dicom::DicomSeriesPtr series(const std::string& id, const std::string& description = "КЛКТ",
                                    std::int64_t number = 1, std::int64_t stubSlices = 400)
{
    return std::make_shared<dicom::DicomSeries>(id, description, "CT", number, std::vector<dicom::DicomFilePtr>{},
                                                stubSlices);
}

inline dicom::DicomStudyPtr study(const std::string& id, const std::string& date,
                                  std::vector<dicom::DicomSeriesPtr> list)
{
    return std::make_shared<dicom::DicomStudy>(id, "КЛКТ челюстей", date, std::move(list));
}

inline dicom::DicomPatientPtr patient(const std::string& id, const std::string& name,
                                      std::vector<dicom::DicomStudyPtr> list)
{
    return std::make_shared<dicom::DicomPatient>(id, id, name, std::move(list));
}

inline VolumePtr cubeVolume(int count, double spacing, double suggestedWidth = 2000.0)
{
    auto v = quor::comparison::test::makePhantom({count, count, count, {spacing, spacing, spacing}},
                                                 [](const core::Vec3&) { return 40.0; });
    v->suggestedWindow = {300.0, suggestedWidth};
    return v;
}

} // namespace quor::comparisonview::test
