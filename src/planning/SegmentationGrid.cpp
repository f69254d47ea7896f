// SPDX-License-Identifier: LicenseRef-Quor
#include "planning/SegmentationGrid.h"

#include "volume/Volume.h"

#include <algorithm>
#include <cmath>

namespace quor::planning {

using anatomy::SegmentationResult;
using core::Vec3;

// Ties points in millimetres to cells of the segmentation window and back. `cellIndex` goes from
// point to mask cell, then through window origin and flips to a linear index; `cellVoxel` and
// `cellPointMM` undo those steps. `jawSide` polls the cells in a ball around a point and lets
// `jawGroup` sort the votes. Point lookups check `matches` first, while the way back does not, so
// its index and grid must belong to the segmentation.
VolumeGrid VolumeGrid::of(const volume::Volume& volume)
{
    return {volume.cols, volume.rows, volume.slices, volume.voxelSpacing};
}

namespace segmentation_grid {

namespace {

/// The window index of mask cell (mx, my) on slice k with the flips applied;
/// nothing outside the 256 x 256 window.
std::optional<std::size_t> windowIndex(const SegmentationResult& segmentation, int mx, int my, int k, int slices)
{
    // Moves from mask to window coordinates: with originX = 100, mask column 130 is window column
    // 30, or 225 once flipped.
    const int gx = mx - segmentation.field.originX;
    const int gy = my - segmentation.field.originY;
    if (gx < 0 || gx >= kSide || gy < 0 || gy >= kSide)
        return std::nullopt;
    const int x = segmentation.turn.flipX ? kSide - 1 - gx : gx;
    const int y = segmentation.turn.flipY ? kSide - 1 - gy : gy;
    const int z = segmentation.turn.flipZ ? slices - 1 - k : k;
    // x runs fastest, then y, then the slice; `cellVoxel` takes the index apart in the same order.
    return static_cast<std::size_t>(x) + static_cast<std::size_t>(kSide) * static_cast<std::size_t>(y) +
           kCellsPerSlice * static_cast<std::size_t>(z);
}

int clampedVoxel(double scale, int gridPosition, int origin, int count)
{
    // Scales the cell's centre, hence the 0.5: two voxels per cell and position 10 give 2 x 10.5 =
    // 21.
    const double position = scale * (static_cast<double>(gridPosition + origin) + 0.5);
    const double truncated = std::floor(position);
    // A window can begin before the mask does, which makes the position negative; NaN ends here
    // too.
    if (!(truncated >= 0.0))
        return 0;
    // Limited while still a double, so the cast cannot overflow.
    return static_cast<int>(std::min(truncated, static_cast<double>(std::max(count - 1, 0))));
}

} // namespace

bool matches(const SegmentationResult& segmentation, const VolumeGrid& grid)
{
    // The size test is what lets callers index `classes` without another check, and the mask tests
    // keep later divisions from dividing by zero. Slices are tested first, before the cast to an
    // unsigned type.
    return grid.slices > 0 &&
           segmentation.classes.size() == kCellsPerSlice * static_cast<std::size_t>(grid.slices) &&
           segmentation.field.maskWidth > 0 && segmentation.field.maskHeight > 0;
}

std::optional<std::size_t> cellIndex(const SegmentationResult& segmentation, const Vec3& pointMM,
                                     const VolumeGrid& grid)
{
    if (!matches(segmentation, grid))
        return std::nullopt;
    const auto cell = segmentation.field.maskCell(pointMM.x / grid.spacing.x, pointMM.y / grid.spacing.y,
                                                  pointMM.z / grid.spacing.z, grid.columns, grid.rows, grid.slices);
    if (!cell)
        return std::nullopt;
    return windowIndex(segmentation, (*cell)[0], (*cell)[1], (*cell)[2], grid.slices);
}

std::array<int, 3> cellVoxel(const SegmentationResult& segmentation, std::size_t index, const VolumeGrid& grid)
{
    const int gx = static_cast<int>(index % static_cast<std::size_t>(kSide));
    const int gy = static_cast<int>((index / static_cast<std::size_t>(kSide)) % static_cast<std::size_t>(kSide));
    const int gz = static_cast<int>(index / kCellsPerSlice);
    // A flip is its own inverse, so the formulas of `windowIndex` serve here unchanged.
    const int x = segmentation.turn.flipX ? kSide - 1 - gx : gx;
    const int y = segmentation.turn.flipY ? kSide - 1 - gy : gy;
    const int z = segmentation.turn.flipZ ? grid.slices - 1 - gz : gz;
    const double columnScale = static_cast<double>(grid.columns) / segmentation.field.maskWidth;
    const double rowScale = static_cast<double>(grid.rows) / segmentation.field.maskHeight;
    return {clampedVoxel(columnScale, x, segmentation.field.originX, grid.columns),
            clampedVoxel(rowScale, y, segmentation.field.originY, grid.rows), z};
}

Vec3 cellPointMM(const SegmentationResult& segmentation, std::size_t index, const VolumeGrid& grid)
{
    const std::array<int, 3> voxel = cellVoxel(segmentation, index, grid);
    // Voxel centres lie at whole multiples of the spacing, so voxel 0 is at 0 mm.
    return {voxel[0] * grid.spacing.x, voxel[1] * grid.spacing.y, voxel[2] * grid.spacing.z};
}

bool isHardTissue(int code)
{
    return (code >= 1 && code <= 4) || (code >= 11 && code <= 18) || (code >= 21 && code <= 28) ||
           (code >= 31 && code <= 38) || (code >= 41 && code <= 51);
}

// Codes that `isHardTissue` accepts all fall into group 1 or 0. Codes 5 and 6 are not hard tissue
// but count in group 0; the rest give -1 and cast no vote in `jawSide`.
int jawGroup(int code)
{
    if (code == 1 || code == 3 || code == 4 || (code >= 31 && code <= 38) || (code >= 41 && code <= 51))
        return 1;
    if (code == 2 || code == 5 || code == 6 || (code >= 11 && code <= 18) || (code >= 21 && code <= 28))
        return 0;
    return -1;
}

// Returns 1 when group 1 has more cells within the radius, 0 when group 0 has, and 2 when
// undecided or when the grid does not fit.
int jawSide(const SegmentationResult& segmentation, const Vec3& pointMM, const VolumeGrid& grid, double radiusMM)
{
    if (!matches(segmentation, grid))
        return 2;
    const auto& field = segmentation.field;
    const double columnsPerCell = static_cast<double>(grid.columns) / field.maskWidth;
    const double rowsPerCell = static_cast<double>(grid.rows) / field.maskHeight;
    const double cellX = columnsPerCell * grid.spacing.x;
    const double cellY = rowsPerCell * grid.spacing.y;
    const double cellZ = grid.spacing.z;
    // Whole steps that fit in the radius: 3 mm over 0.8 mm cells gives 3 to either side. A radius
    // below one cell leaves only the point itself.
    const int nx = static_cast<int>(std::trunc(radiusMM / cellX));
    const int ny = static_cast<int>(std::trunc(radiusMM / cellY));
    const int nz = static_cast<int>(std::trunc(radiusMM / cellZ));
    const double radiusSquared = radiusMM * radiusMM;
    int lower = 0;
    int upper = 0;
    for (int k = -nz; k <= nz; ++k) {
        const double slicePosition = std::round((pointMM.z + k * cellZ) / grid.spacing.z);
        if (!(slicePosition >= 0.0 && slicePosition < grid.slices))
            continue;
        const int slice = static_cast<int>(slicePosition);
        for (int l = -ny; l <= ny; ++l) {
            for (int m = -nx; m <= nx; ++m) {
                const Vec3 offset{m * cellX, l * cellY, k * cellZ};
                // The loops cover a box; this cuts it down to the ball.
                if (offset.lengthSquared() > radiusSquared)
                    continue;
                const double u = (pointMM.x + offset.x) / grid.spacing.x;
                const double v = (pointMM.y + offset.y) / grid.spacing.y;
                // Voxel 0 reaches from -0.5 to 0.5, so smaller values are off the grid.
                if (!(u > -0.5 && v > -0.5))
                    continue;
                // The half voxel shifts from centres to edges before dividing: u = 3.4 with two
                // columns per cell gives 3.9 / 2, so cell 1.
                const double mxValue = std::floor((u + 0.5) / columnsPerCell);
                const double myValue = std::floor((v + 0.5) / rowsPerCell);
                if (!(mxValue < field.maskWidth && myValue < field.maskHeight))
                    continue;
                const auto index = windowIndex(segmentation, static_cast<int>(mxValue), static_cast<int>(myValue),
                                               slice, grid.slices);
                if (!index)
                    continue;
                const int group = jawGroup(segmentation.classes[*index]);
                lower += group == 1 ? 1 : 0;
                upper += group == 0 ? 1 : 0;
            }
        }
    }
    // Also the outcome when no cell voted, as both counts are then 0.
    if (lower == upper)
        return 2;
    return lower > upper ? 1 : 0;
}

} // namespace segmentation_grid

} // namespace quor::planning
