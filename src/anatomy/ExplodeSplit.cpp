// SPDX-License-Identifier: LicenseRef-Quor
#include "anatomy/ExplodeSplit.h"

#include "anatomy/AnatomyLog.h"
#include "anatomy/LowerJawBone.h"
#include "anatomy/SliceResampling.h"
#include "core/LargeVector.h"
#include "volume/Volume.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace quor::anatomy::ExplodeSplit {
namespace {

// Divides a segmented volume into lower and upper jaw and writes the tooth labels on top. Classes
// are first reduced to groups: 1 and 3 are bone and teeth of the lower jaw, 2 and 4 those of the
// upper, 0 is neither. On a coarser grid `cut` then finds a height for each column, guided by a
// plane fitted where both rows of teeth are present. `splitJawsAndTeeth` spreads these heights
// over the mask grid as label 1 below and 2 above, and `ToothSegMask::make` packs the result.
// Heights count turned slices, with the lower jaw at low z; the z flip is applied when labels are
// stored.
std::uint8_t groupOf(std::uint8_t label)
{
    if (label == 1 || label == 3 || label == 4 || (label >= 49 && label <= 51))
        return 1;
    if (label == 2 || label == 5 || label == 6)
        return 2;
    if ((label >= 31 && label <= 38) || (label >= 41 && label <= 48))
        return 3;
    if ((label >= 11 && label <= 18) || (label >= 21 && label <= 28))
        return 4;
    return 0;
}

bool isLower(std::uint8_t group) { return group == 1 || group == 3; }
bool isUpper(std::uint8_t group) { return group == 2 || group == 4; }

std::size_t at(int x, int y, int z, int width, int height)
{
    return static_cast<std::size_t>(x) +
           static_cast<std::size_t>(width) * (static_cast<std::size_t>(y) + static_cast<std::size_t>(height) * static_cast<std::size_t>(z));
}

double planeAt(const std::array<double, 3>& plane, double x, double y)
{
    return plane[0] + plane[1] * x + plane[2] * y;
}

std::optional<std::array<double, 3>> cascade(std::span<const PlanePoint> points)
{
    // Tries ever simpler models: both slopes, x only, y only, then a constant height. If all
    // points share one x, both fits with an x slope are singular and the y-only fit is used. An
    // empty set yields nothing.
    for (const auto& [useX, useY] : {std::pair{true, true}, {true, false}, {false, true}, {false, false}})
        if (auto plane = fitPlane(points, useX, useY))
            return plane;
    return std::nullopt;
}

} // namespace

// Labels 8 to 10 do not say which jaw they belong to. Each such cell joins the jaw whose grouped
// cells come nearest in its own column, as group 3 or 4. Without such labels the plain groups are
// returned.
std::vector<std::uint8_t> jawGroups(std::span<const std::uint8_t> labels, int side, int slices)
{
    std::vector<std::uint8_t> groups;
    core::resizeLarge(groups, labels.size());
    bool anyCrown = false;
    double lowerSum = 0, upperSum = 0;
    std::size_t lowerCount = 0, upperCount = 0;
    const std::size_t plane = static_cast<std::size_t>(side) * static_cast<std::size_t>(side);
    for (std::size_t i = 0; i < labels.size(); ++i) {
        groups[i] = groupOf(labels[i]);
        anyCrown = anyCrown || (labels[i] >= 8 && labels[i] <= 10);
        const auto z = static_cast<double>(i / plane);
        if (isLower(groups[i])) {
            lowerSum += z;
            ++lowerCount;
        } else if (isUpper(groups[i])) {
            upperSum += z;
            ++upperCount;
        }
    }
    if (!anyCrown)
        return groups;
    // Halfway between the mean heights of the two jaws, used to break ties: means of 40 and 80
    // give 60. If either jaw is absent, half the slice count serves.
    const double mid = lowerCount == 0 || upperCount == 0
                           ? slices / 2.0
                           : (lowerSum / static_cast<double>(lowerCount) + upperSum / static_cast<double>(upperCount)) / 2.0;
    // Decisions go to a copy while distances are read from `groups`, so a cell decided earlier
    // cannot sway the next one.
    std::vector<std::uint8_t> decided = groups;
    constexpr int kFar = std::numeric_limits<int>::max();
    for (std::size_t column = 0; column < plane; ++column) {
        bool hasCrown = false;
        for (int z = 0; z < slices && !hasCrown; ++z)
            hasCrown = labels[column + plane * static_cast<std::size_t>(z)] >= 8 &&
                       labels[column + plane * static_cast<std::size_t>(z)] <= 10;
        if (!hasCrown)
            continue;
        for (int z = 0; z < slices; ++z) {
            const std::uint8_t label = labels[column + plane * static_cast<std::size_t>(z)];
            if (label < 8 || label > 10)
                continue;
            int dU = kFar, dL = kFar;
            for (int other = 0; other < slices; ++other) {
                const std::uint8_t g = groups[column + plane * static_cast<std::size_t>(other)];
                if (isUpper(g))
                    dU = std::min(dU, std::abs(other - z));
                if (isLower(g))
                    dL = std::min(dL, std::abs(other - z));
            }
            // A column without any grouped cell leaves both distances at the maximum and also
            // counts as a tie: with `mid` at 60, z 70 goes to the upper teeth and z 60 to the
            // lower.
            const bool upper = dU < dL || (dU == dL && z > mid);
            decided[column + plane * static_cast<std::size_t>(z)] = upper ? 4 : 3;
        }
    }
    return decided;
}

// Handles each jaw in its own pass. Bone and teeth of one jaw count as one material, joined
// through the six cell faces, so bone attached to a tooth belongs to the tooth's piece. An
// explicit stack replaces recursion, which could run very deep on a large jaw.
void removeJawFragments(std::vector<std::uint8_t>& groups, int width, int height, int depth)
{
    for (const auto& [bone, teeth] : {std::pair<std::uint8_t, std::uint8_t>{1, 3}, {2, 4}}) {
        std::vector<std::int32_t> piece(groups.size(), -1);
        std::vector<std::size_t> sizes;
        std::vector<bool> hasTooth;
        std::vector<std::size_t> stack;
        for (std::size_t start = 0; start < groups.size(); ++start) {
            if ((groups[start] != bone && groups[start] != teeth) || piece[start] >= 0)
                continue;
            const auto id = static_cast<std::int32_t>(sizes.size());
            sizes.push_back(0);
            hasTooth.push_back(false);
            stack.assign(1, start);
            piece[start] = id;
            while (!stack.empty()) {
                const std::size_t index = stack.back();
                stack.pop_back();
                ++sizes.back();
                if (groups[index] == teeth)
                    hasTooth.back() = true;
                const int x = static_cast<int>(index % static_cast<std::size_t>(width));
                const int y = static_cast<int>((index / static_cast<std::size_t>(width)) % static_cast<std::size_t>(height));
                const int z = static_cast<int>(index / (static_cast<std::size_t>(width) * static_cast<std::size_t>(height)));
                const std::array<std::array<int, 3>, 6> neighbours{
                    {{x - 1, y, z}, {x + 1, y, z}, {x, y - 1, z}, {x, y + 1, z}, {x, y, z - 1}, {x, y, z + 1}}};
                for (const auto& [nx, ny, nz] : neighbours) {
                    if (nx < 0 || ny < 0 || nz < 0 || nx >= width || ny >= height || nz >= depth)
                        continue;
                    const std::size_t n = at(nx, ny, nz, width, height);
                    if ((groups[n] == bone || groups[n] == teeth) && piece[n] < 0) {
                        // Marked when pushed, not when popped, so a cell enters the stack once and
                        // is counted once.
                        piece[n] = id;
                        stack.push_back(n);
                    }
                }
            }
        }
        const std::size_t largest = sizes.empty() ? 0 : *std::max_element(sizes.begin(), sizes.end());
        for (std::size_t i = 0; i < groups.size(); ++i) {
            if (piece[i] < 0)
                continue;
            const auto id = static_cast<std::size_t>(piece[i]);
            // A piece is cleared only if it holds no tooth cell and is smaller than a twentieth of
            // the jaw's largest piece. With a largest piece of 10000 cells, 499 are cleared and
            // 500 stay.
            if (!hasTooth[id] && 20 * sizes[id] < largest)
                groups[i] = 0;
        }
    }
}

// Least-squares fit of z = a + b x + c y: the loop sums up the normal equations, and Cramer's rule
// solves them. The result holds a, b and c in that order, as `planeAt` expects.
std::optional<std::array<double, 3>> fitPlane(std::span<const PlanePoint> points, bool useX, bool useY)
{
    std::array<std::array<double, 3>, 3> m{};
    std::array<double, 3> r{};
    for (const PlanePoint& p : points) {
        const std::array<double, 3> row{1.0, p.x, p.y};
        for (std::size_t i = 0; i < 3; ++i) {
            r[i] += row[i] * p.z;
            for (std::size_t j = 0; j < 3; ++j)
                m[i][j] += row[i] * row[j];
        }
    }
    for (const auto& [used, term] : {std::pair{useX, std::size_t{1}}, {useY, std::size_t{2}}}) {
        if (used)
            continue;
        // Turning the row and column of an unused slope into those of the identity makes that
        // coefficient come out as 0 while the system stays 3 by 3.
        m[term] = {0.0, 0.0, 0.0};
        for (std::size_t i = 0; i < 3; ++i)
            m[i][term] = 0.0;
        m[term][term] = 1.0;
        r[term] = 0.0;
    }
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    const auto n = static_cast<double>(points.size());
    // Refuses a singular or nearly singular system, and as a negation also a NaN determinant. No
    // points give 0 > 0, which fails. With both slopes dropped the determinant equals the point
    // count, so a single point passes.
    if (!(std::abs(det) > n * n * 1e-6))
        return std::nullopt;
    std::array<double, 3> solution{};
    for (std::size_t column = 0; column < 3; ++column) {
        auto replaced = m;
        for (std::size_t i = 0; i < 3; ++i)
            replaced[i][column] = r[i];
        const double d = replaced[0][0] * (replaced[1][1] * replaced[2][2] - replaced[1][2] * replaced[2][1]) -
                         replaced[0][1] * (replaced[1][0] * replaced[2][2] - replaced[1][2] * replaced[2][0]) +
                         replaced[0][2] * (replaced[1][0] * replaced[2][1] - replaced[1][1] * replaced[2][0]);
        solution[column] = d / det;
    }
    return solution;
}

std::optional<std::array<double, 3>> robustPlane(std::span<const PlanePoint> points)
{
    // Fits once, drops the points far from that plane, and fits again. An empty input ends here,
    // so the median below has at least one residual to read.
    const auto first = cascade(points);
    if (!first)
        return std::nullopt;
    std::vector<double> residuals;
    residuals.reserve(points.size());
    for (const PlanePoint& p : points)
        residuals.push_back(std::abs(p.z - planeAt(*first, p.x, p.y)));
    // Sorted as a copy, because `residuals` must stay in step with `points` for the selection
    // below.
    std::vector<double> sorted = residuals;
    std::sort(sorted.begin(), sorted.end());
    // Three times the median residual, but never under 3 cells, so a very good first fit does not
    // throw out ordinary scatter. A median of 0.5 gives 3, a median of 2 gives 6.
    const double threshold = std::max(3.0 * sorted[sorted.size() / 2], 3.0);
    std::vector<PlanePoint> inliers;
    for (std::size_t i = 0; i < points.size(); ++i)
        if (residuals[i] <= threshold)
            inliers.push_back(points[i]);
    if (inliers.empty())
        return first;
    const auto refit = cascade(inliers);
    return refit ? refit : first;
}

std::vector<std::int32_t> medianFilter3x3(std::span<const std::int32_t> values, int width, int height)
{
    std::vector<std::int32_t> out(values.size());
    std::vector<std::int32_t> window;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            window.clear();
            // The window is clipped at the border instead of padded, so a corner sees four values.
            // For an even count the upper middle one is taken: 3, 5, 7, 9 gives 7.
            for (int v = std::max(y - 1, 0); v <= std::min(y + 1, height - 1); ++v)
                for (int u = std::max(x - 1, 0); u <= std::min(x + 1, width - 1); ++u)
                    window.push_back(values[static_cast<std::size_t>(v * width + u)]);
            std::sort(window.begin(), window.end());
            out[static_cast<std::size_t>(y * width + x)] = window[window.size() / 2];
        }
    return out;
}

// Takes the groups by value because fragments are cleared in them. A height k means that cells
// below k go to the lower jaw and cells from k on to the upper; k runs from 0 to `depth`
// inclusive.
std::optional<Cut> cut(std::vector<std::uint8_t> groups, int width, int height, int depth, double cellHeight)
{
    removeJawFragments(groups, width, height, depth);
    const auto columns = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    std::vector<int> lower(columns, 0), upper(columns, 0), lowerTeeth(columns, 0), upperTeeth(columns, 0);
    for (int z = 0; z < depth; ++z)
        for (std::size_t c = 0; c < columns; ++c) {
            const std::uint8_t g = groups[c + columns * static_cast<std::size_t>(z)];
            lower[c] += isLower(g) ? 1 : 0;
            upper[c] += isUpper(g) ? 1 : 0;
            lowerTeeth[c] += g == 3 ? 1 : 0;
            upperTeeth[c] += g == 4 ? 1 : 0;
        }
    const auto costs = [&](std::size_t c) {
        std::vector<int> cost(static_cast<std::size_t>(depth) + 1);
        // The cost is the number of cells on the wrong side. At height 0 that is every lower cell;
        // each step up puts one cell right or wrong. A column of lower, lower, none, upper from
        // the bottom gives 2, 1, 0, 0, 1.
        cost[0] = lower[c];
        for (int k = 1; k <= depth; ++k) {
            const std::uint8_t g = groups[c + columns * static_cast<std::size_t>(k - 1)];
            cost[static_cast<std::size_t>(k)] = cost[static_cast<std::size_t>(k - 1)] - (isLower(g) ? 1 : 0) +
                                                (isUpper(g) ? 1 : 0);
        }
        return cost;
    };
    std::size_t reliable = 0;
    std::vector<PlanePoint> points;
    for (std::size_t c = 0; c < columns; ++c) {
        // A column helps to place the plane only if both rows of teeth are tall enough in it. With
        // a cell height of 1 that takes 5 cells of each, with 1.5 it takes 3.
        if (lowerTeeth[c] * cellHeight <= 4.0 || upperTeeth[c] * cellHeight <= 4.0)
            continue;
        ++reliable;
        const std::vector<int> cost = costs(c);
        std::size_t first = 0;
        for (std::size_t k = 1; k < cost.size(); ++k)
            if (cost[k] < cost[first])
                first = k;
        // A best height of 0 does not part the jaws, so the column gives no point, though it has
        // been counted as reliable.
        if (first == 0)
            continue;
        // Equal costs next to the minimum mean a gap between the jaws, and the point goes to its
        // middle. In the example above, heights 2 and 3 both cost 0, which gives 2.5.
        std::size_t last = first;
        while (last + 1 < cost.size() && cost[last + 1] == cost[first])
            ++last;
        points.push_back({static_cast<double>(c % static_cast<std::size_t>(width)),
                          static_cast<double>(c / static_cast<std::size_t>(width)),
                          static_cast<double>(first + last) / 2.0});
    }
    // Too few columns with both rows of teeth: the caller gets nothing rather than a plane resting
    // on a handful of points.
    if (reliable < 50)
        return std::nullopt;
    const auto plane = robustPlane(points);
    if (!plane)
        return std::nullopt;
    std::vector<std::int32_t> heights(columns, 0);
    for (std::size_t c = 0; c < columns; ++c) {
        const std::vector<int> cost = costs(c);
        const double p = planeAt(*plane, static_cast<double>(c % static_cast<std::size_t>(width)),
                                 static_cast<double>(c / static_cast<std::size_t>(width)));
        double best = std::numeric_limits<double>::infinity();
        for (std::size_t k = 0; k < cost.size(); ++k) {
            // Ten cells away from the plane weigh as much as one misplaced cell. A column without
            // groups costs 0 throughout and so follows the plane: at 60.4 it takes height 60.
            // Equal scores keep the lower height.
            const double score = cost[k] + 0.1 * std::abs(static_cast<double>(k) - p);
            if (score < best) {
                best = score;
                heights[c] = static_cast<std::int32_t>(k);
            }
        }
    }
    // The median removes the spike of a single column that its neighbours do not share.
    return Cut{width, height, medianFilter3x3(heights, width, height), *plane};
}

std::array<std::size_t, 3> labelCounts(std::span<const std::uint8_t> labels)
{
    std::array<std::size_t, 3> counts{};
    for (const std::uint8_t value : labels)
        if (value < 3)
            ++counts[value];
    return counts;
}

namespace {

/// How many of the network's slices one stored slice spans; slices closer than the pixels
/// keep the stored count, as they always did.
double networkSlicesPerStored(const volume::Volume& volume)
{
    const SliceResampling slices = sliceResamplingOf(volume);
    // Fewer than two stored slices have no interval between them, and the division below would be
    // by zero.
    if (slices.storedSlices < 2 || slices.networkSlices <= slices.storedSlices)
        return 1.0;
    // Compares intervals, not slices, as both stacks run from first to last slice: 298 network
    // slices over 100 stored ones give 297 / 99 = 3.
    return static_cast<double>(slices.networkSlices - 1) / static_cast<double>(slices.storedSlices - 1);
}

} // namespace

std::optional<Split> splitJawsAndTeeth(const volume::Volume& volume, const SegmentationResult& result)
{
    const int n = volume.slices;
    if (!result.matches(n))
        return std::nullopt;
    const auto start = std::chrono::steady_clock::now();
    const std::vector<std::uint8_t> groups = jawGroups(result.classes, 256, n);
    // Every second slice halves the grid's height only where the slices are as close as the
    // network's: thicker ones already are as far apart, and halving them would keep too few.
    const double perStored = networkSlicesPerStored(volume);
    // A ratio of 1 takes every second slice and a cell height of 1; a ratio of 3 keeps every slice
    // and gives 1.5.
    const int zStep = perStored >= 1.5 ? 1 : 2;
    // Rounded up so that an odd last slice is kept: 101 slices at step 2 give 51, and the last one
    // reads slice 100.
    const int depth = (n + zStep - 1) / zStep;
    std::vector<std::uint8_t> half(128 * 128 * static_cast<std::size_t>(depth));
    for (int z = 0; z < depth; ++z)
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 128; ++x)
                half[at(x, y, z, 128, 128)] = groups[at(2 * x, 2 * y, zStep * z, 256, 256)];
    // Divided by 2 because a coarse cell is two network pixels wide, so its height is given
    // relative to that width. `groups` itself stays at full resolution for the bone step below.
    const auto bite = cut(std::move(half), 128, 128, depth, zStep * perStored / 2.0);
    if (!bite) {
        anatomyLog("[Seg] обеих челюстей не видно — ИИ-разрыв не строится");
        return std::nullopt;
    }
    const SegmentationField& field = result.field;
    const SegmentationTurn& turn = result.turn;
    const auto width = static_cast<std::size_t>(field.maskWidth);
    const auto height = static_cast<std::size_t>(field.maskHeight);
    std::vector<std::uint8_t> labels(width * height * static_cast<std::size_t>(n), 1);
    // One bucket more than there are slices: a cut at `n` is valid and leaves its whole column
    // with label 1.
    std::vector<std::vector<std::size_t>> byCut(static_cast<std::size_t>(n) + 1);
    std::vector<std::int32_t> cuts(width * height);
    for (std::size_t i = 0; i < height; ++i)
        for (std::size_t j = 0; j < width; ++j) {
            // Brings the mask cell into the turned 256 window, where the cut heights were found:
            // origin off first, then the mirror.
            int x = static_cast<int>(j) - field.originX;
            int y = static_cast<int>(i) - field.originY;
            x = turn.flipX ? 255 - x : x;
            y = turn.flipY ? 255 - y : y;
            double h = 0.0;
            if (x >= 0 && x <= 255 && y >= 0 && y <= 255)
                h = bite->heights[static_cast<std::size_t>(x / 2 + 128 * (y / 2))];
            else
                h = std::round(planeAt(bite->bite, static_cast<double>(x / 2), static_cast<double>(y / 2)));
            // Back from coarse cells to slices. The clamp keeps the bucket index valid, as the
            // extended plane or a rounded-up depth can overshoot: height 51 at step 2 is 102,
            // which becomes 101 for 101 slices.
            const double cutSlices = std::clamp(zStep * h, 0.0, static_cast<double>(n));
            byCut[static_cast<std::size_t>(cutSlices)].push_back(j + width * i);
            cuts[j + width * i] = static_cast<std::int32_t>(cutSlices);
        }
    // Turned slice t is 2 from each cell's cut on; cells are bucketed by cut height.
    std::vector<std::uint8_t> sliceMask(width * height, 1);
    // The mask carries over from slice to slice, so a cell changes once, at its cut, and stays 2
    // above it.
    for (int t = 0; t < n; ++t) {
        for (const std::size_t cell : byCut[static_cast<std::size_t>(t)])
            sliceMask[cell] = 2;
        // The only place where the z flip enters the labels: of 100 slices, turned slice 0 is
        // stored as slice 99.
        const int stored = turn.flipZ ? n - 1 - t : t;
        std::copy(sliceMask.begin(), sliceMask.end(),
                  labels.begin() + static_cast<std::ptrdiff_t>(width * height * static_cast<std::size_t>(stored)));
    }
    // The bite alone would give the rami and condyles to the upper jaw: they rise above it.
    const std::size_t joined = joinLowerJawBone(labels, volume, result, groups, cuts);
    anatomyLog("[Seg] кость нижней челюсти над прикусом: " + std::to_string(joined));
    const std::array<double, 3> extents{volume.voxelSpacing.x * volume.cols, volume.voxelSpacing.y * volume.rows,
                                        volume.voxelSpacing.z * n};
    // Comes last because it writes tooth labels into `labels`; the bone step before it still finds
    // only 1 and 2 there.
    std::vector<ExplodeTooth> teeth = labelToothComponents(result.classes, n, turn, field, extents, labels);
    char elapsed[64];
    std::snprintf(elapsed, sizeof elapsed, "%.3f с",
                  std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    anatomyLog(std::string("[Seg] разрез и зубы: ") + elapsed);
    return Split{std::move(labels), turn, field, std::move(teeth)};
}

} // namespace quor::anatomy::ExplodeSplit

namespace quor::anatomy {
namespace {

const char* sourceName(SegmentationTurn::Source source)
{
    switch (source) {
    case SegmentationTurn::Source::tags: return "tags";
    case SegmentationTurn::Source::anatomy: return "anatomy";
    case SegmentationTurn::Source::asStored: return "asStored";
    }
    return "";
}

} // namespace

std::optional<ToothSegMask> ToothSegMask::make(const volume::Volume& volume, const SegmentationResult& result)
{
    auto split = ExplodeSplit::splitJawsAndTeeth(volume, result);
    if (!split)
        return std::nullopt;
    const SegmentationField& f = split->field;
    const SegmentationTurn& t = split->turn;
    const int n = volume.slices;
    // Each side must lie between 1 and 2048; otherwise no mask is made, even though the split
    // itself succeeded.
    for (const int side : {f.maskWidth, f.maskHeight, n})
        if (side < 1 || side > 2048)
            return std::nullopt;
    // Counted before the labels are moved into the mask below. Cells taken over by teeth are not
    // part of either jaw's count.
    const auto counts = ExplodeSplit::labelCounts(split->labels);
    const auto flag = [](bool value) { return value ? "true" : "false"; };
    anatomyLog("[Seg] готово: " + std::to_string(n) + " срезов, разворот SegmentationTurn(flipX: " + flag(t.flipX) +
               ", flipY: " + flag(t.flipY) + ", flipZ: " + flag(t.flipZ) + ", source: " + sourceName(t.source) +
               "), окно SegmentationField(maskWidth: " + std::to_string(f.maskWidth) + ", maskHeight: " +
               std::to_string(f.maskHeight) + ", originX: " + std::to_string(f.originX) + ", originY: " +
               std::to_string(f.originY) + ", slices: " + std::to_string(f.sliceBegin) + "..<" +
               std::to_string(f.sliceEnd) + "), низ=" + std::to_string(counts[1]) + " верх=" +
               std::to_string(counts[2]) + ", зубов " + std::to_string(split->teeth.size()));
    ToothSegMask mask;
    mask.size = f.maskWidth;
    mask.height = f.maskHeight;
    mask.depth = n;
    mask.labels = std::move(split->labels);
    mask.teeth = std::move(split->teeth);
    // Turned slices run from the lower jaw to the upper, so with a z flip the upper jaw lies
    // towards -z in stored order.
    mask.up = t.flipZ ? std::array{0.0F, 0.0F, -1.0F} : std::array{0.0F, 0.0F, 1.0F};
    return mask;
}

} // namespace quor::anatomy
