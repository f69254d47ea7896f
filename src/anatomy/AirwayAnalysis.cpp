// SPDX-License-Identifier: LicenseRef-Quor
#include "anatomy/AirwayAnalysis.h"

#include "core/Parallel.h"
#include "volume/DensityCalibration.h"
#include "volume/Volume.h"

#include <algorithm>
#include <cmath>
#include <bit>
#include <limits>
#include <map>

namespace quor::anatomy::AirwayAnalysis {
namespace {

using core::Vec3;

// Millimetres along the volume's own axes, measured from the outer corner of voxel 0. With 0.3 mm
// spacing, x = 10 gives 3.15. voxelAt is the way back, since voxel 10 spans 3.0 to 3.3.
Vec3 centreOf(const Vec3& spacing, int x, int y, int z)
{
    return {(x + 0.5) * spacing.x, (y + 0.5) * spacing.y, (z + 0.5) * spacing.z};
}

// Rounds down for negative values too. A plain cast would put -0.5 and 0.5 into one bin, and
// heights are negative where an axis points against the voxel order.
int floorInt(double value)
{
    return static_cast<int>(std::floor(value));
}

// Indices are not checked, so callers pass voxels inside the volume. Each factor is widened before
// multiplying, so a large volume does not overflow int.
double huOf(const volume::Volume& volume, int x, int y, int z)
{
    const std::size_t index = static_cast<std::size_t>(x) +
                              static_cast<std::size_t>(volume.cols) * (static_cast<std::size_t>(y) +
                                                                       static_cast<std::size_t>(volume.rows) * static_cast<std::size_t>(z));
    return volume.huFromCommon(volume.commonValue(index));
}

/// The eight corner voxels of a box.
std::array<std::array<int, 3>, 8> boxCorners(const std::array<int, 3>& origin, const std::array<int, 3>& size)
{
    // Bit `axis` of c picks the low or the high end: corner 5 (binary 101) is high x, low y, high
    // z. A projection on an axis reaches its extremes at corners, so callers size their tables
    // from these eight voxels alone.
    std::array<std::array<int, 3>, 8> corners{};
    for (std::size_t c = 0; c < 8; ++c)
        for (std::size_t axis = 0; axis < 3; ++axis)
            corners[c][axis] = origin[axis] + (((c >> axis) & 1U) != 0 ? size[axis] - 1 : 0);
    return corners;
}

// Tells whether a point lies in front of the palate and so outside the measured airway. Depth
// grows towards the back. The first test is one flat cut above a height; the second uses the soft
// palate's own limit for the 1 mm level the point is in.
bool excluded(const Rules& rules, const Vec3& up, const Vec3& p)
{
    const double h = up.dot(p);
    const double d = rules.back.dot(p);
    if (h > rules.levelLimit && d < rules.posteriorLimit)
        return true;
    // Must use the same whole-millimetre levels as softPalateBackLimits. Heights outside the table
    // exclude nothing, nor do levels without a limit, which hold minus infinity.
    const long level = static_cast<long>(std::floor(h)) - rules.soft.firstLevel;
    return level >= 0 && level < static_cast<long>(rules.soft.limits.size()) &&
           d < rules.soft.limits[static_cast<std::size_t>(level)];
}

/// The outside-field stored value: the four equal corner voxels of the middle slice, when darker than the threshold.
std::optional<std::uint16_t> outsideFieldValue(const volume::Volume& volume, float thresholdHU)
{
    const int z = volume.slices / 2;
    const auto stored = [&](int x, int y) {
        return volume.data[static_cast<std::size_t>(x) +
                           static_cast<std::size_t>(volume.cols) * (static_cast<std::size_t>(y) +
                                                                    static_cast<std::size_t>(volume.rows) * static_cast<std::size_t>(z))];
    };
    const std::uint16_t value = stored(0, 0);
    if (stored(volume.cols - 1, 0) != value || stored(0, volume.rows - 1) != value ||
        stored(volume.cols - 1, volume.rows - 1) != value)
        return std::nullopt;
    // Written as a negation so that a NaN on either side also gives no value. openBackShare then
    // counts only leaving the volume as the end of the field.
    if (!(thresholdHU > static_cast<float>(huOf(volume, 0, 0, z))))
        return std::nullopt;
    return value;
}

// Share, from 0 to 1, of airway columns with no tissue behind them. A column is one height bin by
// one lateral millimetre; its rearmost mask voxel is found first, then a ray goes back from it.
// The profile's box, mask, spacing, bins and top must already be set.
double openBackShare(const volume::Volume& volume, const Profile& profile, const Axes& axes, float thresholdHU)
{
    const auto corners = boxCorners(profile.boxOrigin, profile.boxSize);
    int lo = std::numeric_limits<int>::max();
    int hi = std::numeric_limits<int>::min();
    for (const auto& c : corners) {
        const int lateral = floorInt(axes.lateral.dot(centreOf(profile.spacing, c[0], c[1], c[2])));
        lo = std::min(lo, lateral);
        hi = std::max(hi, lateral);
    }
    const auto lateralCells = static_cast<std::size_t>(hi - lo + 1);
    const std::size_t columnCount = lateralCells * static_cast<std::size_t>(profile.top + 1);
    // A first index of -1 marks a column that no mask voxel falls in; such columns are left out of
    // the share.
    std::vector<std::array<int, 3>> deepest(columnCount, {-1, -1, -1});
    std::vector<double> depth(columnCount, -std::numeric_limits<double>::infinity());
    const auto [bx, by, bz] = profile.boxSize;
    for (int z = 0; z < bz; ++z)
        for (int y = 0; y < by; ++y)
            for (int x = 0; x < bx; ++x) {
                if (!profile.mask[static_cast<std::size_t>(x + bx * (y + by * z))])
                    continue;
                const int vx = x + profile.boxOrigin[0], vy = y + profile.boxOrigin[1], vz = z + profile.boxOrigin[2];
                const int bin = profile.binIndex(vx, vy, vz);
                if (bin < 0 || bin > profile.top)
                    continue;
                const Vec3 p = centreOf(profile.spacing, vx, vy, vz);
                // The clamp keeps a rounding difference from the corner values from indexing
                // outside the table.
                const int lateral = std::clamp(floorInt(axes.lateral.dot(p)), lo, hi) - lo;
                const std::size_t column = static_cast<std::size_t>(bin) * lateralCells + static_cast<std::size_t>(lateral);
                const double d = axes.back.dot(p);
                if (d > depth[column]) {
                    depth[column] = d;
                    deepest[column] = {vx, vy, vz};
                }
            }
    const auto outside = outsideFieldValue(volume, thresholdHU);
    // The smallest spacing, so that a ray along the unit-length back axis does not jump over a
    // voxel.
    const double step = std::min({profile.spacing.x, profile.spacing.y, profile.spacing.z});
    const auto inMask = [&](const std::array<int, 3>& v) {
        std::array<int, 3> b{};
        for (std::size_t axis = 0; axis < 3; ++axis) {
            b[axis] = v[axis] - profile.boxOrigin[axis];
            if (b[axis] < 0 || b[axis] >= profile.boxSize[axis])
                return false;
        }
        return static_cast<bool>(profile.mask[static_cast<std::size_t>(b[0] + bx * (b[1] + by * b[2]))]);
    };
    std::size_t withVoxel = 0;
    std::size_t open = 0;
    for (const auto& voxel : deepest) {
        if (voxel[0] < 0)
            continue;
        ++withVoxel;
        const Vec3 centre = centreOf(profile.spacing, voxel[0], voxel[1], voxel[2]);
        bool isOpen = false;
        int samples = 0;
        int tissue = 0;
        // The ray looks 6 mm back for the end of the field; the tiny excess keeps a last step that
        // rounding puts just past 6. With 0.3 mm voxels that is 20 steps, of which the first 6 (up
        // to 1.8 mm) can also be sampled for tissue.
        for (int n = 1; n * step <= 6.000000001; ++n) {
            const double d = n * step;
            const auto v = voxelAt(volume, centre + axes.back * d);
            if (!v || (outside && volume.data[static_cast<std::size_t>((*v)[0]) +
                                              static_cast<std::size_t>(volume.cols) *
                                                  (static_cast<std::size_t>((*v)[1]) +
                                                   static_cast<std::size_t>(volume.rows) * static_cast<std::size_t>((*v)[2]))] ==
                                  *outside)) {
                isOpen = true;
                break;
            }
            // Beyond 2 mm only the field's end matters. Mask voxels are airway already, so they
            // count neither for nor against a wall.
            if (d > 2.000000001 || inMask(*v))
                continue;
            ++samples;
            tissue += static_cast<float>(huOf(volume, (*v)[0], (*v)[1], (*v)[2])) >= thresholdHU ? 1 : 0;
        }
        // A wall needs more than half of the samples to be tissue: of 6 samples, 4 close the
        // column and 3 leave it open. A column without samples is open as well.
        open += isOpen || tissue * 2 <= samples ? 1 : 0;
    }
    return withVoxel == 0 ? 0.0 : static_cast<double>(open) / static_cast<double>(withVoxel);
}

/// Keeps the largest 6-connected component of the box mask (the first found on ties).
bool keepLargestComponent(std::vector<bool>& mask, const std::array<int, 3>& size)
{
    const auto [bx, by, bz] = size;
    // -1 means not reached yet. Labels are given out in scan order, one per component.
    std::vector<std::int32_t> labels(mask.size(), -1);
    // An explicit stack, since a component can hold far more voxels than recursion has room for.
    std::vector<std::size_t> stack;
    std::int32_t best = -1;
    std::size_t bestSize = 0;
    std::int32_t next = 0;
    const auto plane = static_cast<std::size_t>(bx) * static_cast<std::size_t>(by);
    for (std::size_t start = 0; start < mask.size(); ++start) {
        if (!mask[start] || labels[start] >= 0)
            continue;
        const std::int32_t label = next++;
        std::size_t count = 0;
        labels[start] = label;
        stack.assign(1, start);
        while (!stack.empty()) {
            const std::size_t index = stack.back();
            stack.pop_back();
            ++count;
            // Undoes index = x + bx * (y + by * z). With bx = 10 and by = 5, index 73 gives x = 3,
            // y = 2, z = 1.
            const int x = static_cast<int>(index % static_cast<std::size_t>(bx));
            const int y = static_cast<int>((index / static_cast<std::size_t>(bx)) % static_cast<std::size_t>(by));
            const int z = static_cast<int>(index / plane);
            // `inside` has to be tested first: at a border, n may have wrapped round or belong to
            // another row. Labelling on push, not on pop, keeps a voxel from being stacked and
            // counted twice.
            const auto visit = [&](bool inside, std::size_t n) {
                if (inside && mask[n] && labels[n] < 0) {
                    labels[n] = label;
                    stack.push_back(n);
                }
            };
            visit(x > 0, index - 1);
            visit(x + 1 < bx, index + 1);
            visit(y > 0, index - static_cast<std::size_t>(bx));
            visit(y + 1 < by, index + static_cast<std::size_t>(bx));
            visit(z > 0, index - plane);
            visit(z + 1 < bz, index + plane);
        }
        if (count > bestSize) {
            bestSize = count;
            best = label;
        }
    }
    for (std::size_t i = 0; i < mask.size(); ++i)
        mask[i] = labels[i] == best && best >= 0;
    // False means the mask was empty; buildProfile then gives up.
    return best >= 0;
}

} // namespace

// The patient's directions in voxel axes. In LPS the third coordinate grows towards the head and
// the second towards the back, so those rows give up and back. With an identity matrix lateral
// comes out as (-1, 0, 0); its sign does not matter, as it only sorts voxels into side-by-side
// cells.
Axes axesOf(const volume::Volume& volume)
{
    if (!volume.hasOrientation)
        return {};
    Axes axes;
    axes.up = volume.voxelToLPS.row(2).normalized();
    axes.back = volume.voxelToLPS.row(1).normalized();
    axes.lateral = axes.up.cross(axes.back).normalized();
    return axes;
}

// Counted from the lowest bin with airway in it. With binMM 1 and firstBin 12, a height of 15.4 is
// bin 3. Voxels outside the airway can give a negative or too large number, so callers check the
// range.
int Profile::binIndex(int x, int y, int z) const
{
    return floorInt(up.dot(centreOf(spacing, x, y, z)) / binMM) - firstBin;
}

std::array<int, 3> Profile::voxelIndex(const core::Vec3& pointMM) const
{
    return {static_cast<int>(std::lround(pointMM.x / spacing.x)), static_cast<int>(std::lround(pointMM.y / spacing.y)),
            static_cast<int>(std::lround(pointMM.z / spacing.z))};
}

bool Profile::containsVoxel(int x, int y, int z) const
{
    const std::array<int, 3> v{x - boxOrigin[0], y - boxOrigin[1], z - boxOrigin[2]};
    for (std::size_t axis = 0; axis < 3; ++axis)
        if (v[axis] < 0 || v[axis] >= boxSize[axis])
            return false;
    const auto index = static_cast<std::size_t>(v[0] + boxSize[0] * (v[1] + boxSize[1] * v[2]));
    if (index >= mask.size() || !mask[index])
        return false;
    // The mask keeps its full extent when withRange narrows the profile, so the bin must be
    // checked as well.
    const int bin = binIndex(x, y, z);
    return bin >= bottom && bin <= top;
}

// True when the airway touches the volume's border within about 1 mm of the bottom, above or below
// it. Bins of 0.3 mm allow 4 bins of difference, bins of 1.5 mm allow 1. Without any border voxel
// it is false.
bool Profile::bottomAtFieldEdge() const
{
    return lowestEdgeBin && std::abs(*lowestEdgeBin - bottom) <= static_cast<int>(std::ceil(1.0 / binMM));
}

// Measures the same airway over another range of bins. The mask, id, openBackShare and
// lowestEdgeBin are copied as they are, so openBackShare still describes the range it was computed
// for. Needs at least one bin, as buildProfile's results have.
Profile Profile::withRange(int newTop, int newBottom) const
{
    Profile profile = *this;
    const int count = static_cast<int>(areaMM2.size());
    // Bottom is settled first because top is clamped against it. A reversed request shrinks to one
    // bin: with 100 bins, top 20 and bottom 40 become 40 and 40.
    profile.bottom = std::min(std::max(newBottom, 0), count - 1);
    profile.top = std::min(std::max(newTop, profile.bottom), count - 1);
    const RangeMeasure measure = measureRange(areaMM2, profile.top, profile.bottom, binMM);
    profile.narrowest = measure.narrowest;
    profile.volumeMM3 = measure.volumeMM3;
    profile.lengthMM = measure.lengthMM;
    profile.minAreaMM2 = areaMM2[static_cast<std::size_t>(measure.narrowest)];
    return profile;
}

// Averages the cross-section area over the coarse InteriorAir cells, two bytes per cell: whether
// airway lies there, then the scaled area.
Profile::AreaTexture Profile::areaTexture(const volume::Volume& volume) const
{
    const std::array<double, 3> spacingMM{volume.voxelSpacing.x, volume.voxelSpacing.y, volume.voxelSpacing.z};
    const auto steps = InteriorAir::cellStep(spacingMM);
    AreaTexture texture;
    texture.width = std::max(1, volume.cols / steps[0]);
    texture.height = std::max(1, volume.rows / steps[1]);
    texture.depth = std::max(1, volume.slices / steps[2]);
    const std::size_t cells = static_cast<std::size_t>(texture.width) * static_cast<std::size_t>(texture.height) *
                              static_cast<std::size_t>(texture.depth);
    std::vector<double> sum(cells, 0.0);
    std::vector<std::int32_t> count(cells, 0);
    for (int z = 0; z < boxSize[2]; ++z)
        for (int y = 0; y < boxSize[1]; ++y)
            for (int x = 0; x < boxSize[0]; ++x) {
                if (!mask[static_cast<std::size_t>(x + boxSize[0] * (y + boxSize[1] * z))])
                    continue;
                const int vx = x + boxOrigin[0], vy = y + boxOrigin[1], vz = z + boxOrigin[2];
                const int bin = binIndex(vx, vy, vz);
                if (bin < bottom || bin > top)
                    continue;
                // The division above drops a remainder, so leftover voxels join the last cell: 101
                // columns in steps of 4 make 25 cells, and column 100 goes to cell 24.
                const std::size_t cell = static_cast<std::size_t>(std::min(vx / steps[0], texture.width - 1)) +
                                         static_cast<std::size_t>(texture.width) *
                                             (static_cast<std::size_t>(std::min(vy / steps[1], texture.height - 1)) +
                                              static_cast<std::size_t>(texture.height) *
                                                  static_cast<std::size_t>(std::min(vz / steps[2], texture.depth - 1)));
                // 50 mm² and less maps to 0, 300 mm² and more to 1. An area of 175 gives 0.5,
                // stored as 128.
                sum[cell] += std::clamp((areaMM2[static_cast<std::size_t>(bin)] - 50.0) / 250.0, 0.0, 1.0);
                ++count[cell];
            }
    // Cells without airway stay 0, 0. The first byte is needed to tell them from a narrow airway,
    // whose second byte is also 0.
    texture.bytes.assign(2 * cells, 0);
    for (std::size_t cell = 0; cell < cells; ++cell)
        if (count[cell] >= 1) {
            texture.bytes[2 * cell] = 255;
            texture.bytes[2 * cell + 1] = static_cast<std::uint8_t>(std::lround(sum[cell] / count[cell] * 255.0));
        }
    return texture;
}

// Centres of the hard or the soft palate's voxels in millimetres, in the same frame as centreOf. A
// result that does not match this volume's slices gives no points, which run reports as no
// pharynx.
std::vector<core::Vec3> palatePoints(const SegmentationResult& result, const volume::Volume& volume, bool hard)
{
    std::vector<core::Vec3> points;
    if (!result.matches(volume.slices))
        return points;
    const SegmentationField& f = result.field;
    // Each pass clears the lowest set bit, so only marked voxels are visited. Bit 5 of word 2 is
    // voxel 133.
    for (std::size_t word = 0; word < result.palate.words.size(); ++word)
        for (std::uint64_t bits = result.palate.words[word]; bits != 0; bits &= bits - 1) {
            const std::size_t k = word * 64 + static_cast<std::size_t>(std::countr_zero(bits));
            // Class 2 is the hard palate; marked voxels of other classes count as soft.
            if (k >= result.classes.size() || (result.classes[k] == 2) != hard)
                continue;
            // Slices are 256 × 256, so k = 199,175 is x = 7, y = 10, z = 3.
            int x = static_cast<int>(k % 256);
            int y = static_cast<int>((k / 256) % 256);
            int z = static_cast<int>(k / 65536);
            // Flips act inside the 256-wide field, so they are undone before its origin is added
            // below. z is mirrored over the volume's own slices.
            x = result.turn.flipX ? 255 - x : x;
            y = result.turn.flipY ? 255 - y : y;
            z = result.turn.flipZ ? volume.slices - 1 - z : z;
            // Spacing times cols is the volume's width in millimetres; divided by maskWidth it is
            // the width of one mask pixel, which may differ from a voxel.
            points.push_back({(f.originX + x + 0.5) * volume.voxelSpacing.x * volume.cols / f.maskWidth,
                              (f.originY + y + 0.5) * volume.voxelSpacing.y * volume.rows / f.maskHeight,
                              (z + 0.5) * volume.voxelSpacing.z});
        }
    return points;
}

// Returns the depth of the hard palate's back edge, then the height there; run relies on that
// order. The points are taken by value because they get sorted. Fewer than 20 are too few to judge
// by.
std::optional<std::pair<double, double>> hardPalateLimit(std::vector<core::Vec3> points, const Axes& axes)
{
    const std::size_t n = points.size();
    if (n < 20)
        return std::nullopt;
    std::sort(points.begin(), points.end(),
              [&](const Vec3& a, const Vec3& b) { return axes.back.dot(a) < axes.back.dot(b); });
    // The 95th percentile rather than the maximum, so a few stray points behind the palate do not
    // move the edge. For 100 points this is index 95.
    const double posterior = axes.back.dot(points[n * 95 / 100]);
    // The rear fifth, but at least 5 points: 100 points give 20, 24 give 5. Their median height is
    // less moved by outliers than a mean.
    const std::size_t k = n > 24 ? n / 5 : 5;
    std::vector<double> heights;
    for (std::size_t i = n - k; i < n; ++i)
        heights.push_back(axes.up.dot(points[i]));
    std::sort(heights.begin(), heights.end());
    return std::pair{posterior, heights[k / 2]};
}

// For each whole millimetre of height, how far back the soft palate reaches. excluded looks the
// levels up, so both must use the same axes.
SoftPalateLimits softPalateBackLimits(std::span<const core::Vec3> points, const core::Vec3& levelAxis,
                                      const core::Vec3& depthAxis)
{
    std::map<int, std::vector<double>> levels;
    for (const Vec3& p : points)
        levels[floorInt(p.dot(levelAxis))].push_back(p.dot(depthAxis));
    // One or two points do not make a level; such a level sets no limit.
    std::erase_if(levels, [](const auto& entry) { return entry.second.size() < 3; });
    if (levels.empty())
        return {};
    SoftPalateLimits limits;
    limits.firstLevel = levels.begin()->first;
    // The table runs without gaps from the lowest to the highest level left. Levels in between
    // without enough points keep minus infinity, which excludes nothing.
    limits.limits.assign(static_cast<std::size_t>(levels.rbegin()->first - limits.firstLevel + 1),
                         -std::numeric_limits<double>::infinity());
    for (auto& [level, values] : levels) {
        std::sort(values.begin(), values.end());
        // Near the 90th percentile: of 20 values the one at index 18, of 3 the largest.
        limits.limits[static_cast<std::size_t>(level - limits.firstLevel)] =
            values[std::min(values.size() * 9 / 10, values.size() - 1)];
    }
    return limits;
}

// Volume and length cover the whole range, but the narrowest bin is sought at least 2 mm inside
// both ends. Needs 0 <= bottom <= top < areas.size().
RangeMeasure measureRange(std::span<const double> areas, int top, int bottom, double binMM)
{
    const int margin = static_cast<int>(std::lround(2.0 / binMM));
    int lo = bottom + margin;
    int hi = top - margin;
    // A range too short for the margins is searched whole. With 0.5 mm bins the margin is 4 bins:
    // 0 to 40 is searched from 4 to 36, while 0 to 7 would leave 4 to 3.
    if (lo > hi) {
        lo = bottom;
        hi = top;
    }
    RangeMeasure measure;
    measure.narrowest = lo;
    for (int i = lo + 1; i <= hi; ++i)
        if (areas[static_cast<std::size_t>(i)] < areas[static_cast<std::size_t>(measure.narrowest)])
            measure.narrowest = i;
    double sum = 0.0;
    for (int i = bottom; i <= top; ++i)
        sum += areas[static_cast<std::size_t>(i)];
    measure.volumeMM3 = binMM * sum;
    measure.lengthMM = binMM * (top - bottom + 1);
    return measure;
}

std::optional<std::array<int, 3>> voxelAt(const volume::Volume& volume, const core::Vec3& pointMM)
{
    const double x = std::floor(pointMM.x / volume.voxelSpacing.x);
    const double y = std::floor(pointMM.y / volume.voxelSpacing.y);
    const double z = std::floor(pointMM.z / volume.voxelSpacing.z);
    // Compared as doubles before any cast, because a huge value does not fit an int. The negated
    // form also turns NaN away.
    if (!(x >= 0 && x < volume.cols && y >= 0 && y < volume.rows && z >= 0 && z < volume.slices))
        return std::nullopt;
    return std::array{static_cast<int>(x), static_cast<int>(y), static_cast<int>(z)};
}

// Turns coarse pharynx cells into a voxel mask and its areas by height. The cells pick the region,
// threshold and rules pick voxels, the largest connected piece stays, and its voxels are counted
// per bin. Gives nothing when no airway is left or it is too small.
std::optional<Profile> buildProfile(const volume::Volume& volume, std::span<const InteriorAir::Cell> cells,
                                    std::optional<double> topHeight, const Rules& rules, float thresholdHU)
{
    const std::array<double, 3> spacingMM{volume.voxelSpacing.x, volume.voxelSpacing.y, volume.voxelSpacing.z};
    const auto steps = InteriorAir::cellStep(spacingMM);
    const std::array<int, 3> dims{volume.cols, volume.rows, volume.slices};
    const std::array<int, 3> grid{std::max(1, dims[0] / steps[0]), std::max(1, dims[1] / steps[1]),
                                  std::max(1, dims[2] / steps[2])};
    if (cells.empty())
        return std::nullopt;
    const auto gridIndex = [&](int x, int y, int z) {
        return static_cast<std::size_t>(x) +
               static_cast<std::size_t>(grid[0]) * (static_cast<std::size_t>(y) + static_cast<std::size_t>(grid[1]) * static_cast<std::size_t>(z));
    };
    std::vector<bool> region(static_cast<std::size_t>(grid[0]) * static_cast<std::size_t>(grid[1]) *
                             static_cast<std::size_t>(grid[2]), false);
    // Started inside out so that the first cell sets both ends; hi still at -1 means no cell fell
    // inside the grid.
    std::array<int, 3> lo{grid}, hi{-1, -1, -1};
    // Each cell also brings its neighbours, so air at the rim of the coarse cells is not lost. The
    // voxel test further down trims the walls back out.
    for (const auto& cell : cells)
        for (int dz = -1; dz <= 1; ++dz)
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const std::array<int, 3> c{cell[0] + dx, cell[1] + dy, cell[2] + dz};
                    if (c[0] < 0 || c[1] < 0 || c[2] < 0 || c[0] >= grid[0] || c[1] >= grid[1] || c[2] >= grid[2])
                        continue;
                    region[gridIndex(c[0], c[1], c[2])] = true;
                    for (std::size_t axis = 0; axis < 3; ++axis) {
                        lo[axis] = std::min(lo[axis], c[axis]);
                        hi[axis] = std::max(hi[axis], c[axis]);
                    }
                }
    if (hi[0] < 0)
        return std::nullopt;
    Profile profile;
    for (std::size_t axis = 0; axis < 3; ++axis) {
        profile.boxOrigin[axis] = lo[axis] * steps[axis];
        // The last cell also owns the remainder: with 101 columns and steps of 4, a box reaching
        // cell 24 ends at 101, not at 100.
        const int end = hi[axis] == grid[axis] - 1 ? dims[axis] : (hi[axis] + 1) * steps[axis];
        profile.boxSize[axis] = end - profile.boxOrigin[axis];
    }
    const Axes axes = axesOf(volume);
    profile.up = axes.up;
    profile.spacing = volume.voxelSpacing;
    const auto [bx, by, bz] = profile.boxSize;
    // One byte per voxel while filling in parallel (vector<bool> shares words).
    std::vector<std::uint8_t> filled(static_cast<std::size_t>(bx) * static_cast<std::size_t>(by) *
                                     static_cast<std::size_t>(bz), 0);
    // Each task writes only the bytes of its own slice, so the tasks need no lock.
    core::parallelFor(0, static_cast<std::size_t>(bz), [&](std::size_t zi) {
        const int z = static_cast<int>(zi) + profile.boxOrigin[2];
        for (int y = profile.boxOrigin[1]; y < profile.boxOrigin[1] + by; ++y)
            for (int x = profile.boxOrigin[0]; x < profile.boxOrigin[0] + bx; ++x) {
                if (!region[gridIndex(std::min(x / steps[0], grid[0] - 1), std::min(y / steps[1], grid[1] - 1),
                                      std::min(z / steps[2], grid[2] - 1))])
                    continue;
                if (excluded(rules, axes.up, centreOf(profile.spacing, x, y, z)))
                    continue;
                if (!(static_cast<float>(huOf(volume, x, y, z)) < thresholdHU))
                    continue;
                filled[static_cast<std::size_t>((x - profile.boxOrigin[0]) +
                                                bx * ((y - profile.boxOrigin[1]) + by * static_cast<int>(zi)))] = 1;
            }
    });
    profile.mask.assign(filled.begin(), filled.end());
    // Runs after the exclusion, so air joined to the pharynx only through the excluded space
    // becomes a separate piece and drops out.
    if (!keepLargestComponent(profile.mask, profile.boxSize))
        return std::nullopt;

    // When up lies within about 2.6 degrees of the slice axis, a bin is exactly one slice.
    // Otherwise bins are at least 1 mm and at least the coarsest spacing thick.
    profile.binMM = std::abs(axes.up.z) > 0.999 ? spacingMM[2]
                                                 : std::max(std::max({spacingMM[0], spacingMM[1], spacingMM[2]}), 1.0);
    int first = std::numeric_limits<int>::max();
    int last = std::numeric_limits<int>::min();
    for (const auto& c : boxCorners(profile.boxOrigin, profile.boxSize)) {
        const int bin = floorInt(axes.up.dot(centreOf(profile.spacing, c[0], c[1], c[2])) / profile.binMM);
        first = std::min(first, bin);
        last = std::max(last, bin);
    }
    std::vector<std::size_t> counts(static_cast<std::size_t>(last - first + 1), 0);
    std::vector<int> edges;
    for (int z = 0; z < bz; ++z)
        for (int y = 0; y < by; ++y)
            for (int x = 0; x < bx; ++x) {
                if (!profile.mask[static_cast<std::size_t>(x + bx * (y + by * z))])
                    continue;
                const int vx = x + profile.boxOrigin[0], vy = y + profile.boxOrigin[1], vz = z + profile.boxOrigin[2];
                const int bin = std::clamp(
                    floorInt(axes.up.dot(centreOf(profile.spacing, vx, vy, vz)) / profile.binMM), first, last);
                ++counts[static_cast<std::size_t>(bin - first)];
                // A voxel on the volume's border means the airway may go on outside the scan;
                // bottomAtFieldEdge uses the lowest such bin.
                if (vx == 0 || vy == 0 || vz == 0 || vx == dims[0] - 1 || vy == dims[1] - 1 || vz == dims[2] - 1)
                    edges.push_back(bin);
            }
    const auto nonZero = [](std::size_t c) { return c > 0; };
    const auto firstUsed = std::find_if(counts.begin(), counts.end(), nonZero);
    if (firstUsed == counts.end())
        return std::nullopt;
    // base() of the reverse search is one past the last used bin, so the loop below includes that
    // bin.
    const auto lastUsed = std::find_if(counts.rbegin(), counts.rend(), nonZero).base();
    profile.firstBin = first + static_cast<int>(firstUsed - counts.begin());
    // Area is the bin's air volume divided by its thickness: 1,000 voxels of 0.3 mm in a 0.3 mm
    // bin make 27 mm³ / 0.3 = 90 mm².
    const double voxelVolume = spacingMM[0] * spacingMM[1] * spacingMM[2];
    for (auto it = firstUsed; it != lastUsed; ++it)
        profile.areaMM2.push_back(static_cast<double>(*it) * voxelVolume / profile.binMM);
    const int count = static_cast<int>(profile.areaMM2.size());
    profile.top = count - 1;
    // A height in millimetres becomes a bin counted from firstBin: 45.2 with 0.5 mm bins is 90,
    // less a firstBin of 30 is 60. Heights beyond the airway are clamped to its ends.
    if (topHeight)
        profile.top = std::max(0, std::min(floorInt(*topHeight / profile.binMM) - profile.firstBin, count - 1));
    profile.bottom = 0;
    const RangeMeasure measure = measureRange(profile.areaMM2, profile.top, profile.bottom, profile.binMM);
    // An airway shorter than 20 mm or smaller than 2,000 mm³ is not reported.
    if (!(measure.lengthMM >= 20.0 && measure.volumeMM3 >= 2000.0))
        return std::nullopt;
    profile.narrowest = measure.narrowest;
    profile.volumeMM3 = measure.volumeMM3;
    profile.lengthMM = measure.lengthMM;
    // Has to follow firstBin and top, which it reads from the profile.
    profile.openBackShare = openBackShare(volume, profile, axes, thresholdHU);
    if (!edges.empty())
        profile.lowestEdgeBin = *std::min_element(edges.begin(), edges.end()) - profile.firstBin;
    profile.minAreaMM2 = profile.areaMM2[static_cast<std::size_t>(profile.narrowest)];
    profile.id = core::Uuid::random();
    return profile;
}

// Measures the airway from the hard palate's height down. Each stage needs the one before:
// orientation, model, air threshold, pharynx cells, palate limits, profile. The first that fails
// decides the outcome, so a tilted volume is notAxial even without a model.
Outcome run(const volume::Volume& volume, const SegmentationResult* segmentation)
{
    const Axes axes = axesOf(volume);
    // 0.9 is the cosine of about 26 degrees, the largest tilt accepted between the slice axis and
    // up.
    if (std::abs(axes.up.z) < 0.9)
        return {Outcome::Kind::notAxial, std::nullopt};
    if (!segmentation)
        return {Outcome::Kind::noModel, std::nullopt};
    const std::vector<float> samples = volume.sampleHUValues(2'000'000);
    const auto calibration = volume::DensityCalibration::estimate(samples);
    // Halfway between air and soft tissue: -1000 and 40 give -480. Without an estimate, -500
    // stands in.
    const float threshold = calibration ? (calibration->air + calibration->soft) * 0.5F : -500.0F;
    const auto mask = InteriorAir::mask(volume, threshold);
    if (!mask)
        return {Outcome::Kind::noModel, std::nullopt};
    const std::vector<InteriorAir::Cell> cells = InteriorAir::pharynxAirCells(*segmentation, volume, *mask);
    const auto cell = InteriorAir::cellSize({volume.voxelSpacing.x, volume.voxelSpacing.y, volume.voxelSpacing.z});
    // Cells times cell volume; less than 1,000 mm³ of air is not taken for a pharynx.
    if (static_cast<double>(cells.size()) * cell[0] * cell[1] * cell[2] < 1000.0)
        return {Outcome::Kind::noPharynx, std::nullopt};
    const auto hard = hardPalateLimit(palatePoints(*segmentation, volume, true), axes);
    if (!hard)
        return {Outcome::Kind::noPharynx, std::nullopt};
    const std::vector<Vec3> softPoints = palatePoints(*segmentation, volume, false);
    // The flat cut reaches to 5 mm in front of the hard palate's back edge and down to 30 mm below
    // its height. With the edge at depth 120 and height 80, points above 50 and in front of 115
    // are left out.
    const Rules rules{axes.back, hard->first - 5.0, hard->second - 30.0,
                      softPalateBackLimits(softPoints, axes.up, axes.back)};
    auto profile = buildProfile(volume, cells, hard->second, rules, threshold);
    if (!profile)
        return {Outcome::Kind::noPharynx, std::nullopt};
    // When more than a tenth of the columns are open behind, the field probably cuts the airway.
    // The profile is still returned, so the caller must look at the kind before trusting its
    // areas.
    const auto kind = profile->openBackShare > 0.1 ? Outcome::Kind::cutByField : Outcome::Kind::measured;
    return {kind, std::move(profile)};
}

} // namespace quor::anatomy::AirwayAnalysis
