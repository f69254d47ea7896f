// SPDX-License-Identifier: LicenseRef-Quor
// One row of a cephalometric analysis, the patient sex and the row texts.
#pragma once

#include "ceph/CephLandmark.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quor::ceph {

/// The patient sex on which the Wits norm depends; an unknown sex is the absence
/// of a value, never a third case. Stored as "female" or "male".
enum class CephSex { female, male };

std::string_view cephSexRawValue(CephSex sex);
/// Exactly "female" or "male"; none for any other text.
std::optional<CephSex> cephSexFromRawValue(std::string_view raw);

/// The sex of a DICOM patient-sex text: trimmed and upper-cased, "F" is female,
/// "M" is male, anything else (a word, another letter, nothing) is none.
std::optional<CephSex> parseCephSex(std::string_view dicomSex);

/// One metric row (angle, distance, ratio or difference), copied freely. A row is
/// measured (`value`), blocked (`blockedReason`: the image cannot show one of its
/// landmarks), incomplete (`needs`: landmarks without a point, in the row's own
/// order, duplicates kept) or undefined (none of the three: degenerate geometry).
/// `unit` is "°", "мм" or "%"; `norm` and `sd` are in that unit.
struct CephMetric {
    std::string id;
    std::string group;
    std::string name;
    std::string unit;
    std::optional<double> norm;
    double sd = 0.0;
    std::optional<double> value;
    std::vector<CephLandmark> needs;
    std::optional<std::string> normNote;
    std::optional<std::string> blockedReason;

    bool operator==(const CephMetric&) const = default;

    /// The norm column: "82 ± 2" (spaced) or "82±2"; each number whole when within
    /// 1e-9 of an integer, else one decimal; minus written as U+2212. `normNote`
    /// when there is no norm, none when there is neither.
    std::optional<std::string> normText(bool spaced) const;
};

/// The SD-trend mark of a row: none unless value and norm are present and sd > 0;
/// with k = |value − norm| / sd, none when k ≤ 1 or k is not finite, else
/// ceil(k) − 1 followed by "↑" (value above the norm) or "↓".
std::optional<std::string> cephSdTrend(const CephMetric& metric);

/// The distinct groups of `metrics` in order of first appearance.
std::vector<std::string> cephMetricGroups(const std::vector<CephMetric>& metrics);

/// The report's first warning line: none when every row has a value or is not
/// waiting for points; otherwise the count of rows without a value that need points.
std::optional<std::string> cephMissingPointsSummary(const std::vector<CephMetric>& metrics);

} // namespace quor::ceph
