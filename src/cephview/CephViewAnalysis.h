// SPDX-License-Identifier: LicenseRef-Quor
// What the ceph screen reads of the chosen analysis.
#pragma once

#include "ceph/CephLandmark.h"
#include "ceph/CephMetric.h"
#include "ceph/CephTracingRecords.h"

#include <string>
#include <vector>

namespace quor::cephview {

/// The landmarks the analysis needs, in catalogue order.
std::vector<ceph::CephLandmark> cephAnalysisLandmarks(const ceph::OrtoCephSelection& selection);
/// The analysis menu's and the report's title, and its short form.
std::string cephAnalysisTitle(const ceph::OrtoCephSelection& selection);
std::string cephAnalysisShortTitle(const ceph::OrtoCephSelection& selection);
/// Whether a norm of the analysis depends on the patient's sex.
bool cephAnalysisNeedsSex(const ceph::OrtoCephSelection& selection);
/// The analysis's rows taken from the whole catalogue's metrics, in its own order.
std::vector<ceph::CephMetric> cephAnalysisRows(const ceph::OrtoCephSelection& selection,
                                               const std::vector<ceph::CephMetric>& metrics);

} // namespace quor::cephview
