// SPDX-License-Identifier: LicenseRef-Quor
#include "planning/ToothRootMap.h"

#include "anatomy/AnatomyLog.h"
#include "core/FloatConversions.h"
#include "planning/DentalImplant.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>

namespace quor::planning {

using core::Float3;
namespace grid_ns = segmentation_grid;

namespace {

// Flood-fills the segmentation grid into connected blobs of tooth cells, drops small blobs and
// sorts the remaining cells into one point cloud per tooth class. A query then measures each cloud
// against the shortened implant cylinder and keeps the smallest gap. The build has to come first,
// since the query relies on its class order for ties, its boxes for skipping and its half step for
// the cell size. When the segmentation does not match the grid, the map holds no teeth and queries
// return nothing.
constexpr std::size_t kMinimumComponentCells = 50;

/// Grows the 6-connected component of tooth cells that starts at `seed`, with an
/// explicit stack; every cell pushed is marked visited.
void collectComponent(const std::vector<std::uint8_t>& classes, int slices, std::size_t seed,
                      std::vector<bool>& visited, std::vector<std::size_t>& component)
{
    component.clear();
    std::vector<std::size_t> stack{seed};
    // Cells are marked when pushed, not when popped, so a cell reached from several neighbours
    // enters the stack once and the component size is a true cell count.
    visited[seed] = true;
    const auto side = static_cast<std::size_t>(grid_ns::kSide);
    const auto push = [&](std::size_t cell) {
        if (!visited[cell] && grid_ns::isToothClass(classes[cell])) {
            visited[cell] = true;
            stack.push_back(cell);
        }
    };
    while (!stack.empty()) {
        const std::size_t cell = stack.back();
        stack.pop_back();
        component.push_back(cell);
        // Undoes the index z * kCellsPerSlice + y * kSide + x. The border tests below need these
        // coordinates: at x = 0, cell - 1 would be the last cell of the previous row, not a
        // neighbour.
        const std::size_t x = cell % side;
        const std::size_t y = (cell / side) % side;
        const std::size_t z = cell / grid_ns::kCellsPerSlice;
        if (x > 0)
            push(cell - 1);
        if (x + 1 < side)
            push(cell + 1);
        if (y > 0)
            push(cell - side);
        if (y + 1 < side)
            push(cell + side);
        if (z > 0)
            push(cell - grid_ns::kCellsPerSlice);
        if (z + 1 < static_cast<std::size_t>(slices))
            push(cell + grid_ns::kCellsPerSlice);
    }
}

} // namespace

ToothRootMap ToothRootMap::build(const anatomy::SegmentationResult& segmentation, const VolumeGrid& grid)
{
    ToothRootMap map;
    const std::vector<std::uint8_t>& classes = segmentation.classes;
    const bool usable = grid_ns::matches(segmentation, grid);
    std::map<int, std::vector<Float3>> pointsByClass;
    if (usable) {
        std::vector<bool> visited(classes.size(), false);
        std::vector<std::size_t> component;
        for (std::size_t cell = 0; cell < classes.size(); ++cell) {
            if (visited[cell] || !grid_ns::isToothClass(classes[cell]))
                continue;
            collectComponent(classes, grid.slices, cell, visited, component);
            // The size test covers the whole component, so a 10-cell patch of one class survives
            // when it touches a large tooth of another. Rejected cells stay visited and are not
            // grown again.
            if (component.size() < kMinimumComponentCells)
                continue;
            for (const std::size_t member : component)
                pointsByClass[classes[member]].push_back(core::toFloat3(grid_ns::cellPointMM(segmentation, member, grid)));
        }
    }
    // The ordered map yields ascending class codes. An entry exists once a point was added, so
    // front() has a point to start the box from.
    for (auto& [fdi, points] : pointsByClass) {
        Tooth tooth{fdi, std::move(points), {}, {}};
        tooth.boxMin = tooth.boxMax = tooth.points.front();
        for (const Float3& p : tooth.points) {
            tooth.boxMin = {std::min(tooth.boxMin.x, p.x), std::min(tooth.boxMin.y, p.y), std::min(tooth.boxMin.z, p.z)};
            tooth.boxMax = {std::max(tooth.boxMax.x, p.x), std::max(tooth.boxMax.y, p.y), std::max(tooth.boxMax.z, p.z)};
        }
        map.teeth.push_back(std::move(tooth));
    }
    if (segmentation.field.maskWidth > 0 && segmentation.field.maskHeight > 0) {
        // Volume width in mm divided by mask cells: 512 columns of 0.3 mm over a 256-cell mask
        // give 0.6 mm, so a half step of 0.3.
        const double stepX = grid.spacing.x * grid.columns / segmentation.field.maskWidth;
        const double stepY = grid.spacing.y * grid.rows / segmentation.field.maskHeight;
        map.halfStepMM = std::max(stepX, stepY) / 2.0;
    }
    anatomy::anatomyLog(map.logLine());
    return map;
}

std::string ToothRootMap::logLine() const
{
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "[Roots] зубов %zu, шаг %.2f мм", teeth.size(), 2.0 * halfStepMM);
    return buffer;
}

std::optional<ToothRootMap::Nearest> ToothRootMap::nearestRoot(const DentalImplant& implant, double coronalMarginMM,
                                                               double searchMM) const
{
    const double axisLength = implant.axisDirection.length();
    const core::Vec3 axisD = axisLength > 1e-9 ? implant.axisDirection / axisLength : core::Vec3{0, 0, 1};
    if (teeth.empty())
        return std::nullopt;
    const Float3 axis = core::toFloat3(axisD);
    // Cutting the margin off the +axis end moves the middle back by half of it. With length 10 and
    // margin 2, the span -5...5 becomes -5...3: centre at -1, half length 4.
    const Float3 centre = core::toFloat3(implant.centerMM - axisD * (coronalMarginMM / 2.0));
    const auto radius = static_cast<float>(implant.diameter / 2.0);
    const auto halfLength = static_cast<float>((implant.length - coronalMarginMM) / 2.0);
    const auto halfStep = static_cast<float>(halfStepMM);
    const auto search = static_cast<float>(searchMM);
    // No point of the cylinder lies farther from its centre than halfLength + radius, so a box
    // beyond this reach cannot hold a point within the search distance.
    const float reach = halfLength + radius + search + halfStep;

    std::optional<Nearest> best;
    float bestValue = 0.0F;
    for (const Tooth& tooth : teeth) {
        const Float3 clamped{std::clamp(centre.x, tooth.boxMin.x, tooth.boxMax.x),
                             std::clamp(centre.y, tooth.boxMin.y, tooth.boxMax.y),
                             std::clamp(centre.z, tooth.boxMin.z, tooth.boxMax.z)};
        if ((clamped - centre).length() > reach || tooth.points.empty())
            continue;
        float nearest = std::numeric_limits<float>::infinity();
        for (const Float3& p : tooth.points) {
            const Float3 offset = p - centre;
            const float t = axis.dot(offset);
            // e is how far the point lies outside the side wall, k how far past the end. With
            // radius 2 and half length 4, t = 7 at 6 mm from the axis gives k = 3, e = 4 and a
            // distance of 5 to the rim. Alongside the body e alone counts, and is negative inside
            // it.
            const float e = (offset - axis * t).length() - radius;
            const float k = std::abs(t) - halfLength;
            float d = 0.0F;
            if (k <= 0.0F)
                d = e;
            else if (e <= 0.0F)
                d = k;
            else
                d = std::sqrt(k * k + e * e);
            nearest = std::min(nearest, d);
        }
        const float value = nearest - halfStep;
        if (value > search)
            continue;
        // The strict comparison keeps the earlier tooth on equal values, which is the lower code
        // because teeth are in ascending order.
        if (!best || value < bestValue) {
            bestValue = value;
            best = Nearest{static_cast<double>(value), tooth.fdi};
        }
    }
    return best;
}

} // namespace quor::planning
