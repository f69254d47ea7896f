// SPDX-License-Identifier: LicenseRef-Quor
#include "view3d/VolumeContent.h"

#include "volume/DensityCalibration.h"
#include "volume/Volume.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace quor::view3d {

// Finds the boxes that enclose bone and soft tissue in a volume, and turns a box into a camera
// framing. The scan samples voxels on a coarse grid and counts hits per column, row and slice in
// separate histograms; each histogram is then cut to its occupied range, and three ranges make one
// box in millimetres. Framings are plain values that can be blended and compared exactly. The
// functions here share no state.
std::optional<std::pair<int, int>> VolumeContent::occupiedRange(std::span<const int> counts)
{
    int peak = 0;
    for (int c : counts)
        peak = std::max(peak, c);
    // Past this check at least one count reaches the level, so first and last are both set below.
    if (peak == 0)
        return std::nullopt;
    // The level ignores stray hits in an otherwise busy axis: a peak of 1000 gives level 5, so {0,
    // 3, 1000, 4, 6} yields the range 2 to 4. Integer division would give 0 for a peak under 200,
    // and empty entries would then count as occupied. Gaps inside the range do not split it.
    const int level = peak < 200 ? 1 : peak / 200;
    int first = -1;
    int last = -1;
    for (std::size_t i = 0; i < counts.size(); ++i)
        if (counts[i] >= level) {
            if (first < 0)
                first = static_cast<int>(i);
            last = static_cast<int>(i);
        }
    return std::pair{first, last};
}

namespace {

struct Histograms {
    std::vector<int> columns;
    std::vector<int> rows;
    std::vector<int> slices;
};

// One empty axis is enough to drop the whole box. The spacing turns voxel indexes into
// millimetres.
std::optional<VolumeContentBox> boxOf(const Histograms& h, const volume::Volume& v)
{
    const auto x = VolumeContent::occupiedRange(h.columns);
    const auto y = VolumeContent::occupiedRange(h.rows);
    const auto z = VolumeContent::occupiedRange(h.slices);
    if (!x || !y || !z)
        return std::nullopt;
    const auto sx = static_cast<float>(v.voxelSpacing.x);
    const auto sy = static_cast<float>(v.voxelSpacing.y);
    const auto sz = static_cast<float>(v.voxelSpacing.z);
    VolumeContentBox box;
    box.min = {std::max(static_cast<float>(x->first) * sx - 3.0f, 0.0f),
               std::max(static_cast<float>(y->first) * sy - 3.0f, 0.0f),
               std::max(static_cast<float>(z->first) * sz - 3.0f, 0.0f)};
    // The last voxel is included up to its far face, hence the + 1. With 0.5 mm spacing, indexes
    // 10 to 19 cover 5 to 10 mm, and the margin widens that to 2 to 13 mm, cut off at the faces of
    // the volume.
    box.max = {std::min(static_cast<float>(x->second + 1) * sx + 3.0f, static_cast<float>(v.cols) * sx),
               std::min(static_cast<float>(y->second + 1) * sy + 3.0f, static_cast<float>(v.rows) * sy),
               std::min(static_cast<float>(z->second + 1) * sz + 3.0f, static_cast<float>(v.slices) * sz)};
    return box;
}

} // namespace

VolumeContent VolumeContent::detect(const volume::Volume& v, std::span<const float> sliceWeights)
{
    if (v.cols < 3 || v.rows < 3 || v.slices < 3 || !v.isConsistent())
        return {};
    const double count = static_cast<double>(v.cols) * v.rows * v.slices;
    // Up to 2e7 voxels give a stride of 1; 512 x 512 x 400 gives 3, so indexes 0, 3, 6 and so on
    // are visited along each axis. Skipped indexes keep a zero count.
    const int s = std::max(1, static_cast<int>(std::ceil(std::sqrt(count / 2e7))));
    // Stays in force when no density levels can be estimated. Levels of -1000 and 40 would move it
    // to -480.
    float threshold = -500.0f;
    if (const auto levels = volume::DensityCalibration::estimate(v.sampleHUValues(2'000'000)))
        threshold = (levels->air + levels->soft) / 2.0f;

    Histograms tissue{std::vector<int>(static_cast<std::size_t>(v.cols)), std::vector<int>(static_cast<std::size_t>(v.rows)),
                      std::vector<int>(static_cast<std::size_t>(v.slices))};
    Histograms bone = tissue;
    const std::size_t sliceSize = static_cast<std::size_t>(v.cols) * static_cast<std::size_t>(v.rows);
    for (int z = 0; z < v.slices; z += s) {
        const auto zi = static_cast<std::size_t>(z);
        const bool flagged = zi < sliceWeights.size() && sliceWeights[zi] > 0.3f;
        for (int y = 0; y < v.rows; y += s) {
            const auto yi = static_cast<std::size_t>(y);
            for (int x = 0; x < v.cols; x += s) {
                const auto xi = static_cast<std::size_t>(x);
                // commonValue applies the signedness and the per-slice transform.
                const double hu = v.huFromCommon(v.commonValue(zi * sliceSize + yi * static_cast<std::size_t>(v.cols) + xi));
                // Written as a negated comparison so that a NaN is skipped as well.
                if (!(hu > threshold))
                    continue;
                ++tissue.columns[xi];
                ++tissue.rows[yi];
                ++tissue.slices[zi];
                if (!(hu > 400.0))
                    continue;
                ++bone.slices[zi];
                // A flagged slice still counts along z, but its bright voxels must not widen the
                // box sideways. If bone shows up in flagged slices alone, the columns and rows
                // stay empty and there is no bone box.
                if (!flagged) {
                    ++bone.columns[xi];
                    ++bone.rows[yi];
                }
            }
        }
    }
    return {boxOf(bone, v), boxOf(tissue, v)};
}

VolumeFraming enclosingFraming(Float3 min, Float3 max, Float3 upAxis)
{
    const Float3 a = upAxis.length() > 1e-6f ? upAxis.normalized() : Float3{0, 0, 1};
    const Float3 centre = (min + max) / 2.0f;
    float halfVertical = 0.0f;
    float radius = 0.0f;
    // Each corner is split into its part along the axis and the rest at right angles to it. A box
    // of 100 x 60 x 200 about z gives a half height of 100 and a radius of about 58.3, the length
    // of (50, 30).
    for (int i = 0; i < 8; ++i) {
        // The three low bits of i choose max or min for x, y and z, which runs through the eight
        // corners.
        const Float3 corner{(i & 1) ? max.x : min.x, (i & 2) ? max.y : min.y, (i & 4) ? max.z : min.z};
        const Float3 v = corner - centre;
        const float t = a.dot(v);
        halfVertical = std::max(halfVertical, std::abs(t));
        radius = std::max(radius, (v - a * t).length());
    }
    return {centre, halfVertical, radius};
}

// The factor is not clamped here, so a value outside 0...1 extrapolates past the framings.
VolumeFraming interpolateFraming(const VolumeFraming& s, const VolumeFraming& g, float e)
{
    return {s.center + (g.center - s.center) * e, s.halfVertical + (g.halfVertical - s.halfVertical) * e,
            s.radiusHorizontal + (g.radiusHorizontal - s.radiusHorizontal) * e};
}

bool sameFraming(const VolumeFraming& a, const VolumeFraming& b)
{
    return a.center == b.center && a.halfVertical == b.halfVertical && a.radiusHorizontal == b.radiusHorizontal;
}

bool sameFraming(const std::optional<VolumeFraming>& a, const std::optional<VolumeFraming>& b)
{
    if (a.has_value() != b.has_value())
        return false;
    // Both sides are empty or both are set at this point; two empty framings count as the same,
    // and the values are read only when present.
    return !a || sameFraming(*a, *b);
}

} // namespace quor::view3d
