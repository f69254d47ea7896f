// SPDX-License-Identifier: LicenseRef-Quor
#include "anatomy/SegmentationResult.h"

namespace quor::anatomy {

bool SegmentationResult::matches(int slices) const
{
    return slices > 0 && classes.size() == 65536 * static_cast<std::size_t>(slices);
}

std::optional<std::size_t> SegmentationResult::indexOfVoxel(int column, int row, int slice, int cols, int rows,
                                                            int slices) const
{
    const auto cell = field.maskCell(column, row, slice, cols, rows, slices);
    if (!cell)
        return std::nullopt;
    int x = (*cell)[0] - field.originX;
    int y = (*cell)[1] - field.originY;
    if (x < 0 || x > 255 || y < 0 || y > 255)
        return std::nullopt;
    x = turn.flipX ? 255 - x : x;
    y = turn.flipY ? 255 - y : y;
    const int z = turn.flipZ ? slices - 1 - (*cell)[2] : (*cell)[2];
    return static_cast<std::size_t>(x) + 256 * static_cast<std::size_t>(y) + 65536 * static_cast<std::size_t>(z);
}

} // namespace quor::anatomy
