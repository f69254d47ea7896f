// SPDX-License-Identifier: LicenseRef-Quor
// The jaw split of the explode view: which side of the bite every cell lies on.
#pragma once

#include "anatomy/SegmentationResult.h"
#include "anatomy/ToothComponents.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quor::volume {
struct Volume;
}

namespace quor::anatomy {

/// The routines of the jaw split. Groups: 1 lower jaw bone, 2 upper jaw bone,
/// 3 lower teeth, 4 upper teeth, 0 anything else.
namespace ExplodeSplit {

/// The bite per column of a half-resolution grid: `heights` (width x height, in
/// half-resolution slice steps) and the plane z = a + b x + c y through it.
struct Cut {
    int width = 128;
    int height = 128;
    std::vector<std::int32_t> heights;
    std::array<double, 3> bite{};
};

struct PlanePoint {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

/// Jaw groups of network labels (side x side x slices); crown classes 8...10 join
/// the nearer jaw's teeth in their column, ties by the jaws' mean heights.
std::vector<std::uint8_t> jawGroups(std::span<const std::uint8_t> labels, int side, int slices);
/// Drops pieces of each jaw that hold no tooth cell and are under 1/20 of its largest.
void removeJawFragments(std::vector<std::uint8_t>& groups, int width, int height, int depth);
/// Least squares z = a + b x + c y (terms left out come out 0); nothing when singular.
std::optional<std::array<double, 3>> fitPlane(std::span<const PlanePoint> points, bool useX, bool useY);
/// `fitPlane` with a fallback cascade, refitted once without outliers.
std::optional<std::array<double, 3>> robustPlane(std::span<const PlanePoint> points);
/// Upper median of each cell's 3 x 3 neighbourhood (clipped at the borders).
std::vector<std::int32_t> medianFilter3x3(std::span<const std::int32_t> values, int width, int height);
/// The bite of a half-resolution group grid; nothing with fewer than 50 reliable columns.
/// A column is reliable where the teeth of each jaw in it rise more than four half-resolution
/// slices of the height the network read; one cell of `groups` is `cellHeight` of them tall
/// (1 on slices as close as the pixels, 1.5 on stored slices three pixels apart).
std::optional<Cut> cut(std::vector<std::uint8_t> groups, int width, int height, int depth, double cellHeight = 1.0);
/// Counts of the values 0, 1 and 2.
std::array<std::size_t, 3> labelCounts(std::span<const std::uint8_t> labels);

/// The label volume of the explode view (mask width x height x the volume's
/// slices, volume slice order): 1 below the bite, 2 above, tooth labels over it.
struct Split {
    std::vector<std::uint8_t> labels;
    SegmentationTurn turn;
    SegmentationField field;
    std::vector<ExplodeTooth> teeth;
};
std::optional<Split> splitJawsAndTeeth(const volume::Volume& volume, const SegmentationResult& result);

} // namespace ExplodeSplit

/// The explode view's label volume ready for upload: `size` x field mask height
/// x `depth` cells, the teeth and the direction from the lower to the upper jaw.
struct ToothSegMask {
    int size = 0;
    int height = 0;
    int depth = 0;
    std::vector<std::uint8_t> labels;
    std::vector<ExplodeTooth> teeth;
    std::array<float, 3> up{0.0F, 0.0F, 1.0F};

    /// Nothing without a bite or when a side is 0 or above 2048. Logs a summary.
    static std::optional<ToothSegMask> make(const volume::Volume& volume, const SegmentationResult& result);
};

} // namespace quor::anatomy
