// SPDX-License-Identifier: LicenseRef-Quor
#include "anatomy/SegmentationField.h"

#include <cmath>

namespace quor::anatomy {

std::optional<std::array<int, 3>> SegmentationField::maskCell(double column, double row, double slice, int cols,
                                                              int rows, int slices) const
{
    const double roundedSlice = std::round(slice);
    // The negated comparisons also reject NaN. Cell centres lie on whole numbers, so the first
    // cell begins at -0.5.
    if (!(column > -0.5) || !(row > -0.5) || !(roundedSlice >= 0.0) || !(roundedSlice < slices))
        return std::nullopt;
    // With 512 columns and a mask 256 wide, column 3 gives floor(3.5 / 2) = 1, while 511.5 gives
    // 256 and is rejected before the cast.
    const double maskColumn = std::floor((column + 0.5) / (static_cast<double>(cols) / maskWidth));
    const double maskRow = std::floor((row + 0.5) / (static_cast<double>(rows) / maskHeight));
    if (!(maskColumn < maskWidth) || !(maskRow < maskHeight))
        return std::nullopt;
    return std::array<int, 3>{static_cast<int>(maskColumn), static_cast<int>(maskRow), static_cast<int>(roundedSlice)};
}

} // namespace quor::anatomy
