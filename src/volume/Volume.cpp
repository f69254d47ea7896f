// SPDX-License-Identifier: LicenseRef-Quor
#include "volume/Volume.h"

#include "core/LargeVector.h"
#include "core/Parallel.h"
#include "volume/VoxelSampler.h"

#include <cmath>

namespace quor::volume {

// Answers questions about a voxel grid: its size, its values in the common domain or in HU, and
// how its axes lie in the patient. The consistency check is the gate for reading voxels, because
// the single-voxel read indexes the data and the slice transforms unchecked; the bulk readers run
// it once before their loops. Stored 16-bit elements become common values first and HU second.
std::size_t Volume::voxelCount() const
{
    if (cols <= 0 || rows <= 0 || slices <= 0)
        return 0;
    return static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows) * static_cast<std::size_t>(slices);
}

std::size_t Volume::sliceSize() const
{
    if (cols <= 0 || rows <= 0)
        return 0;
    return static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows);
}

bool Volume::isConsistent() const
{
    const std::size_t count = voxelCount();
    if (count == 0 || data.size() != count)
        return false;
    // Each slice needs its own transform, since values are looked up by slice number. An empty
    // grid has already failed above.
    return !usesCalibratedVoxelDomain || sliceRescaleTransforms.size() >= static_cast<std::size_t>(slices);
}

double Volume::commonValue(std::size_t index) const
{
    // The index must lie inside the data of a consistent volume.
    const std::uint16_t element = data[index];
    const double s = pixelIsSigned ? static_cast<double>(static_cast<std::int16_t>(element))
                                   : static_cast<double>(element);
    if (!usesCalibratedVoxelDomain)
        return s;
    // Voxels are stored slice after slice, so the quotient is the slice number: with 512 x 512
    // slices, index 600,000 lies in slice 2.
    const RescaleTransform& t = sliceRescaleTransforms[index / sliceSize()];
    // The slice's HU less the volume's intercept: slope 2, intercept -1000 and element 600 give
    // 200 HU, which with a volume intercept of -1024 becomes 1224.
    return t.slope * s + t.intercept - rescaleIntercept;
}

std::int32_t Volume::sampleTrilinear(double x, double y, double z) const
{
    return sampleTrilinear(data.span(), x, y, z);
}

std::int32_t Volume::sampleTrilinear(std::span<const std::uint16_t> voxels, double x, double y, double z) const
{
    // The sampler receives a bare pointer, so voxels from elsewhere must match this grid's size
    // exactly. The 0 returned otherwise can also be a real value.
    if (!isConsistent() || voxels.size() != voxelCount())
        return 0;
    return detail::withSampler(*this, voxels.data(), [&](const auto& sampler) { return sampler.sample(x, y, z); });
}

std::vector<float> Volume::sampleHUValues(std::int64_t n) const
{
    if (data.empty() || n < 1 || !isConsistent())
        return {};
    const std::size_t count = data.size();
    std::size_t stride = std::max<std::size_t>(1, count / static_cast<std::size_t>(n));
    // An even stride would keep meeting the same columns of an even-width grid. Making it odd can
    // return fewer than n values: 1000 voxels with n = 250 go from stride 4 to 5 and give 200.
    if (stride >= 2)
        stride |= 1;
    // Spread over the processors: two million samples reach across the whole volume. Their
    // 8 MB are fresh memory in a new build: on large pages the zeroing meets a few faults
    // instead of two thousand, all on this thread.
    std::vector<float> values;
    // The size is rounded up so that the last index read, (size - 1) * stride, stays below count.
    core::resizeLarge(values, (count - 1) / stride + 1);
    core::parallelForRange(
        0, values.size(),
        [&](std::size_t first, std::size_t last) {
            for (std::size_t k = first; k < last; ++k)
                values[k] = static_cast<float>(huFromCommon(commonValue(k * stride)));
        },
        16384);
    return values;
}

bool Volume::densityIsHU() const
{
    if (data.empty() || !isConsistent())
        return false;
    const std::size_t count = voxelCount();
    const std::size_t stride = count >= 200'000 ? count / 200'000 : 1;
    std::size_t samples = 0;
    std::size_t low = 0;
    for (std::size_t index = 0; index < count; index += stride) {
        ++samples;
        if (huFromCommon(commonValue(index)) <= -500.0)
            ++low;
    }
    // At least 1 % of the samples must be as low as air, tested in integers: 2,000 of 200,000 are
    // enough.
    return samples > 0 && low * 100 >= samples;
}

std::string Volume::orientationLabel(const core::Vec3& direction) const
{
    if (!hasOrientation)
        return "?";
    // In LPS coordinates +x points to the patient's left, +y to the back and +z to the head. Only
    // the largest component counts, so the direction need not be a unit vector.
    const core::Vec3 d = voxelToLPS * direction;
    const double ax = std::abs(d.x);
    const double ay = std::abs(d.y);
    const double az = std::abs(d.z);
    if (ax >= ay && ax >= az)
        return d.x >= 0.0 ? "L" : "R";
    if (ay >= az)
        return d.y >= 0.0 ? "P" : "A";
    return d.z >= 0.0 ? "S" : "I";
}

int Volume::voxelAxisAlong(int patientAxis) const
{
    const auto axis = static_cast<std::size_t>(patientAxis);
    const double ax = std::abs(Mat3::component(voxelToLPS.column(0), axis));
    const double ay = std::abs(Mat3::component(voxelToLPS.column(1), axis));
    const double az = std::abs(Mat3::component(voxelToLPS.column(2), axis));
    // The strict comparisons settle ties in favour of the lower voxel axis.
    if (az > ax && az > ay)
        return 2;
    return ay > ax ? 1 : 0;
}

core::Vec3 Volume::patientExtentsMM() const
{
    const double extents[3] = {cols * voxelSpacing.x, rows * voxelSpacing.y, slices * voxelSpacing.z};
    // The extents are reordered, not rotated: if the slice axis runs along patient x, the first
    // result is slices * voxelSpacing.z.
    return {extents[voxelAxisAlong(0)], extents[voxelAxisAlong(1)], extents[voxelAxisAlong(2)]};
}

std::optional<std::int32_t> Volume::airFillValue() const
{
    if (isMonochrome1 || !(rescaleSlope > 0.0))
        return std::nullopt;
    // The stored value that reads as -1000 HU: slope 1 and intercept -1024 give 24.
    const double value = (-1000.0 - rescaleIntercept) / rescaleSlope;
    if (!std::isfinite(value))
        return std::nullopt;
    const double rounded = std::round(value);
    // Limited before the cast, because converting a double outside the int32 range is undefined.
    if (rounded >= 2147483647.0)
        return 2147483647;
    if (rounded <= -2147483647.0)
        return -2147483647;
    return static_cast<std::int32_t>(rounded);
}

} // namespace quor::volume
