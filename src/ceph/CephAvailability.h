// SPDX-License-Identifier: LicenseRef-Quor
// Which landmarks a CBCT projection cannot show, the millimetre-scale test, the
// constructed gonion and the markup plausibility check.
#pragma once

#include "ceph/CephMetricEngine.h"
#include "ceph/CephSourceRecord.h"

#include <optional>
#include <string>
#include <vector>

namespace quor::volume {
struct Volume;
}

namespace quor::ceph {

/// Whether lengths on the current image can be given in millimetres: an imported
/// image needs a finite positive pixel size on both axes; a projection needs the
/// volume with reliable pixel spacing and slice geometry.
bool cephHasMillimetreScale(const std::optional<CephSourceRecord>& source, const volume::Volume* volume);

/// The notes of a projection of a volume `widthMM` × `depthMM` × `heightMM`
/// (left–right, front–back, up–down) with a central slab `slabMM` wide (≤ 0: the
/// whole volume): paired structures outside a narrow slab or field, and the
/// wide-field landmarks outside a field under 100 × 110 mm.
CephNotes cephLandmarkAvailabilityNotes(double widthMM, double depthMM, double heightMM, double slabMM);

/// One line per distinct note: its landmarks in catalogue order by display code,
/// " — ", the note; lines ordered by their first landmark.
std::vector<std::string> groupCephNotesByText(const CephNotes& notes);

/// Where the ramus tangent Ar–Rt meets the mandibular tangent Me–Mt, in the
/// coordinates of `points`; none when a point is missing or the lines are
/// degenerate or nearly parallel.
std::optional<Vec2> cephConstructedGonion(const CephPoints& points);

/// Warnings about an implausible markup: Gn more than 0.5 mm below Me (along the
/// FH normal towards Me, or down the image without FH).
std::vector<std::string> cephMarkupWarnings(const CephPoints& points, const CephImageScale& scale);

} // namespace quor::ceph
