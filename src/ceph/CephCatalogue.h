// SPDX-License-Identifier: LicenseRef-Quor
// The catalogue of the 116 cephalometric metric rows.
#pragma once

#include "ceph/CephMetricEngine.h"

#include <vector>

namespace quor::ceph {

inline constexpr std::size_t kCephCatalogueSize = 116;

/// Every catalogue row evaluated on the given points, notes and scale, in
/// catalogue order, never filtered. Only the Wits row depends on `sex`: female
/// norm 0, male −1, unknown no norm and the note "Ж 0 · М −1".
std::vector<CephMetric> computeCephMetrics(const CephPoints& points, std::optional<CephSex> sex,
                                           const CephNotes& notes, const CephImageScale& scale);

/// The row definitions in catalogue order (the Wits row without a sex).
const std::vector<CephRowDefinition>& cephRowDefinitions();

/// The catalogue without points, sex or notes on a 1 × 1 image of pixel size 1:
/// every row incomplete, its `needs` listing all of its landmarks. Built once, on
/// first use, thread-safely.
const std::vector<CephMetric>& bareCephCatalogue();

} // namespace quor::ceph
