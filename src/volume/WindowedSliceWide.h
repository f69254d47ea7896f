// SPDX-License-Identifier: LicenseRef-Quor
// Internal: the windowed slice's rows of an oblique plane, four pixels in one AVX2 register.
#pragma once

#include "volume/WindowTable.h"
#include "volume/WindowedSlice.h"

#include <cstddef>
#include <cstdint>

namespace quor::volume::detail {

/// Whether `windowObliqueRowsWide` serves this volume on this processor: AVX2, and common
/// values that are the stored 16-bit values themselves (no calibrated domain), in a volume
/// whose slices have fewer than 2^32 elements. Asked once per slice.
bool windowsObliqueRowsWide(const Volume& volume);

/// Rows `first` to `last` (exclusive) of the one-layer slice `grid`, windowed through
/// `table`: byte for byte what `Volume::obliqueSlabRow` of each row from its own start,
/// then `table`, gives. Only where `windowsObliqueRowsWide(volume)` holds.
void windowObliqueRowsWide(const Volume& volume, const SliceGrid& grid, const WindowTable& table, std::uint8_t* out,
                           std::size_t bytesPerRow, std::size_t first, std::size_t last);

} // namespace quor::volume::detail
