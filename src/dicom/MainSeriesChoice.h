// SPDX-License-Identifier: LicenseRef-Quor
// Which series of an opened source the volume is built from.
#pragma once

#include "dicom/DicomSeries.h"

#include <array>
#include <cstdint>
#include <vector>

namespace quor::dicom {

/// Acquisition traits of a series, compared lexicographically (greater ranks
/// higher): primary axial, primary, axial by orientation, not derived, axial
/// description (each 0 or 1, from the first file; 0 without files) and the
/// slice count.
using AcquisitionTraits = std::array<std::int64_t, 6>;

/// The six traits of `series`.
AcquisitionTraits acquisitionTraits(const DicomSeries& series);

/// The series to build the volume from: among the series of at least 10 slices
/// whose first file has 16 bits allocated (all series when there are none), the
/// one with the greatest traits, the earliest on a tie. Null for an empty list.
DicomSeriesPtr preferredVolumeSeries(const std::vector<DicomSeriesPtr>& series);

} // namespace quor::dicom
