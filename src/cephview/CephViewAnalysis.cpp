// SPDX-License-Identifier: LicenseRef-Quor
#include "cephview/CephViewAnalysis.h"

#include <variant>

namespace quor::cephview {

// Until the method tables exist, a built-in analysis asks for every landmark and
// shows every row; a custom template uses its own landmark codes.
std::vector<ceph::CephLandmark> cephAnalysisLandmarks(const ceph::OrtoCephSelection& selection)
{
    std::vector<ceph::CephLandmark> landmarks;
    const auto* custom = std::get_if<ceph::OrtoCephTemplate>(&selection);
    for (const ceph::CephLandmark landmark : ceph::allCephLandmarks())
        if (!custom || custom->pointIDs.contains(std::string(ceph::cephLandmarkCode(landmark))))
            landmarks.push_back(landmark);
    return landmarks;
}

std::string cephAnalysisTitle(const ceph::OrtoCephSelection& selection)
{
    if (const auto* method = std::get_if<ceph::OrtoCephMethod>(&selection))
        return std::string(ceph::methodTitle(*method));
    return std::get<ceph::OrtoCephTemplate>(selection).title;
}

std::string cephAnalysisShortTitle(const ceph::OrtoCephSelection& selection)
{
    if (const auto* method = std::get_if<ceph::OrtoCephMethod>(&selection))
        return std::string(ceph::methodShortTitle(*method));
    return std::get<ceph::OrtoCephTemplate>(selection).title;
}

bool cephAnalysisNeedsSex(const ceph::OrtoCephSelection&)
{
    return true;
}

std::vector<ceph::CephMetric> cephAnalysisRows(const ceph::OrtoCephSelection&,
                                               const std::vector<ceph::CephMetric>& metrics)
{
    return metrics;
}

} // namespace quor::cephview
