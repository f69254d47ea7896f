// SPDX-License-Identifier: LicenseRef-Quor
// The volume's CPU resampling: axial MIP, oblique slab rows, panorama columns.
#include "volume/Volume.h"

#include "core/Parallel.h"
#include "volume/VoxelSampler.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quor::volume {

namespace {

// Projects or cuts a volume into 32-bit pixels by sampling its voxels on the CPU. Each Volume
// method here returns early on an inconsistent volume, then lets `detail::withSampler` pick the
// sampler for the voxel type and runs its loops inside that call. The axial projection makes its
// own image and spreads the rows over threads. The slab row and the panorama column write one row
// or one column of a buffer the caller owns, so calls for different rows or columns touch
// different elements.
constexpr std::int32_t kInt32Min = std::numeric_limits<std::int32_t>::min();

struct SliceRange {
    int low = 0;
    int high = 0; // exclusive
};

// Picks the half-open run of slices to project, at least one slice long for a volume that has any.
// Without a usable range it takes the middle part: 10 slices give low 3 and high 7, so slices 3 to
// 6.
SliceRange mipSliceRange(int slices, double spacingZ, const std::optional<std::pair<double, double>>& zRangeMM)
{
    // Testing the quotients, not just the millimetres, keeps infinity and NaN out of the casts to
    // int below.
    const bool useRange = zRangeMM && spacingZ > 0.0 && std::isfinite(zRangeMM->first / spacingZ)
                          && std::isfinite(zRangeMM->second / spacingZ);
    if (!useRange) {
        const int low = slices * 3 / 10;
        const int high = std::min(slices * 7 / 10, slices);
        // A volume of one slice would otherwise get an empty range.
        return {low, std::max(high, std::min(low + 1, slices))};
    }
    // Rounding outward keeps slices the range covers only in part: 10 to 20 mm at 3 mm spacing
    // gives 3 and 7, so slices 3 to 6. The clamps come before the casts because a double beyond
    // the int range has no defined conversion.
    const double lower = std::floor(zRangeMM->first / spacingZ);
    const double upper = std::ceil(zRangeMM->second / spacingZ);
    const int low = static_cast<int>(std::clamp(lower, 0.0, static_cast<double>(slices - 1)));
    const int high = static_cast<int>(std::clamp(upper, static_cast<double>(low + 1), static_cast<double>(slices)));
    return {low, high};
}

} // namespace

Slice2D Volume::axialMIP(std::optional<std::pair<double, double>> zRangeMM) const
{
    Slice2D image;
    if (!isConsistent())
        return image;
    image.width = cols;
    image.height = rows;
    image.pixelSize = {voxelSpacing.x, voxelSpacing.y};
    // Starting from the lowest value lets negative samples win too; a start of 0 would hide them.
    image.data.assign(sliceSize(), kInt32Min);

    const SliceRange range = mipSliceRange(slices, voxelSpacing.z, zRangeMM);
    const auto width = static_cast<std::size_t>(cols);
    detail::withSampler(*this, data.data(), [&](const auto& sampler) {
        // A task writes only its own row `y`, so the tasks need no lock.
        core::parallelFor(0, static_cast<std::size_t>(rows), [&](std::size_t y) {
            std::int32_t* out = image.data.data() + y * width;
            for (int z = range.low; z < range.high; ++z) {
                const auto slice = static_cast<std::size_t>(z);
                const std::size_t base = slice * sampler.sliceSize + y * width;
                for (std::size_t x = 0; x < width; ++x)
                    out[x] = std::max(out[x], detail::clampToInt32(sampler.common(base + x, slice)));
            }
        });
    });
    return image;
}

void Volume::obliqueSlabRow(int row, int width, int samplesPerPixel, std::optional<std::int32_t> fill, bool average,
                            const core::Vec3& origin, const core::Vec3& rowStep, const core::Vec3& columnStep,
                            const core::Vec3& slabStep, std::span<std::int32_t> output) const
{
    if (row < 0 || width <= 0 || !isConsistent())
        return;
    const auto first = static_cast<std::size_t>(row) * static_cast<std::size_t>(width);
    if (output.size() < first + static_cast<std::size_t>(width))
        return;
    std::int32_t* out = output.data() + first;
    const int n = std::max(samplesPerPixel, 1);

    detail::withSampler(*this, data.data(), [&](const auto& sampler) {
        const auto sampleAt = [&](const core::Vec3& p) { return sampler.sample(p.x, p.y, p.z); };
        // The slab samples run forward from `start` by `slabStep`, so `origin` lies on the first
        // sample plane and not in the middle of the slab.
        core::Vec3 start = origin + rowStep * static_cast<double>(row);
        for (int c = 0; c < width; ++c, start += columnStep) {
            std::int32_t value = 0;
            if (n == 1) {
                value = fill && !sampler.inside(start.x, start.y, start.z) ? *fill : sampleAt(start);
            } else if (average || fill) {
                std::int64_t sum = 0;
                std::int32_t maximum = kInt32Min;
                int count = 0;
                core::Vec3 p = start;
                for (int k = 0; k < n; ++k, p += slabStep) {
                    // With a fill, positions outside the volume count neither in the sum nor in
                    // the maximum. An average without a fill takes them in as 0.
                    if (fill && !sampler.inside(p.x, p.y, p.z))
                        continue;
                    const std::int32_t s = sampleAt(p);
                    sum += s;
                    maximum = std::max(maximum, s);
                    ++count;
                }
                // Reached only with a fill: `n` is at least 1 and nothing is skipped without one.
                if (count == 0)
                    value = fill.value_or(0);
                else if (average)
                    value = detail::clampToInt32(std::round(static_cast<double>(sum) / count));
                else
                    value = maximum;
            } else {
                // There is no fill here, so a position outside reads as 0 and takes part: a slab
                // of -500 that leaves the volume gives 0.
                std::int32_t maximum = kInt32Min;
                core::Vec3 p = start;
                for (int k = 0; k < n; ++k, p += slabStep)
                    maximum = std::max(maximum, sampleAt(p));
                value = maximum == kInt32Min ? 0 : maximum;
            }
            out[c] = value;
        }
    });
}

void Volume::panoramaColumn(int column, std::span<const core::Vec2> curvePoints,
                            std::span<const core::Vec2> curveNormals, int height, int samplesAcross,
                            std::optional<std::int32_t> fill, double pixelSizeMM, double slabOffsetMM,
                            std::span<std::int32_t> output, int outputWidth) const
{
    if (column < 0 || height <= 0 || column >= outputWidth || !isConsistent())
        return;
    const auto c = static_cast<std::size_t>(column);
    if (c >= curvePoints.size() || c >= curveNormals.size())
        return;
    if (output.size() < static_cast<std::size_t>(height) * static_cast<std::size_t>(outputWidth))
        return;
    const core::Vec2 point = curvePoints[c];
    const core::Vec2 normal = curveNormals[c];
    const int n = std::max(samplesAcross, 1);

    detail::withSampler(*this, data.data(), [&](const auto& sampler) {
        for (int i = 0; i < height; ++i) {
            // Samples at the centre of each output row, turned from millimetres into a slice
            // index: 0.4 mm pixels at 0.2 mm spacing put `i` = 0 at z = 1.
            const double z = pixelSizeMM * (i + 0.5) / voxelSpacing.z;
            std::int32_t maximum = kInt32Min;
            bool contributed = false;
            for (int j = 0; j < n; ++j) {
                // Several samples step along the normal by one pixel size, starting `slabOffsetMM`
                // behind the curve: 5 samples at 0.5 mm with offset 1 run from -1 to +1 mm. A
                // single sample stays on the curve and ignores the offset.
                const core::Vec2 p = n == 1 ? point : point + normal * (pixelSizeMM * j - slabOffsetMM);
                const double x = p.x / voxelSpacing.x;
                const double y = p.y / voxelSpacing.y;
                std::int32_t s = 0;
                if (sampler.inside(x, y, z))
                    s = detail::clampToInt32(sampler.interpolate(x, y, z));
                else if (fill)
                    continue;
                maximum = std::max(maximum, s);
                contributed = true;
            }
            const std::int32_t value = contributed ? maximum : fill.value_or(0);
            // Slice index grows with `i` while image rows grow downward, so `i` = 0 goes to the
            // last row.
            const auto outRow = static_cast<std::size_t>(height - 1 - i);
            output[outRow * static_cast<std::size_t>(outputWidth) + c] = value;
        }
    });
}

} // namespace quor::volume
