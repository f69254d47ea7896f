// SPDX-License-Identifier: LicenseRef-Quor
#include "teeth/ModelToothNumbering.h"

#include "anatomy/AnatomyLog.h"
#include "anatomy/SegmentationResult.h"
#include "volume/Volume.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>

namespace quor::teeth {

namespace {

// Turns the segmentation's class grid into numbered teeth with positions in volume millimetres.
// ModelToothNumbering::numberTeeth checks that the grid fits the volume, takes the largest
// connected piece of each tooth class, drops pieces below a size limit, and has labelOf measure
// each remaining piece through GridToVolume. The label and its thinned section share one random
// id, and panoramaTeeth later uses that id to join them again in the panorama's own types.
// GridToVolume only refers to the segmentation and volume, so both must outlive it.
struct GridToVolume {
    const anatomy::SegmentationResult& segmentation;
    const volume::Volume& volume;

    /// Millimetres of grid cell (x, y, z) after undoing the network's turn.
    core::Vec3 millimetres(int x, int y, int z) const
    {
        const auto& turn = segmentation.turn;
        const auto& field = segmentation.field;
        // Flips mirror the cell index before the mask origin is added, so 0 becomes 255 in x and
        // y, and the last slice in z.
        const int xs = turn.flipX ? 255 - x : x;
        const int ys = turn.flipY ? 255 - y : y;
        const int zs = turn.flipZ ? volume.slices - 1 - z : z;
        const double column = field.originX + xs;
        const double row = field.originY + ys;
        const auto& spacing = volume.voxelSpacing;
        // The added half gives the centre of the cell, not its corner. With 512 columns of 0.3 mm
        // and a mask 256 wide, column 0 lies at 153.6 * 0.5 / 256 = 0.3 mm.
        return {(volume.cols * spacing.x) * ((column + 0.5) / field.maskWidth),
                (volume.rows * spacing.y) * ((row + 0.5) / field.maskHeight),
                (spacing.z * volume.slices) * ((zs + 0.5) / volume.slices)};
    }

    // The size of one grid cell along each axis: in x and y the volume's extent is shared among
    // the mask cells, while in z a cell is one slice.
    std::array<double, 3> cellMM() const
    {
        const auto& spacing = volume.voxelSpacing;
        return {volume.cols * spacing.x / segmentation.field.maskWidth,
                volume.rows * spacing.y / segmentation.field.maskHeight, spacing.z};
    }
};

// Has to pass before GridToVolume is used, which divides by the mask size and slice count. The
// comparisons with zero also reject NaN spacings, and isfinite rejects infinite ones.
bool gridFitsVolume(const anatomy::SegmentationResult& segmentation, const volume::Volume& volume)
{
    const auto& spacing = volume.voxelSpacing;
    return volume.cols > 0 && volume.rows > 0 && volume.slices > 0 && segmentation.matches(volume.slices) &&
           segmentation.field.maskWidth > 0 && segmentation.field.maskHeight > 0 && spacing.x > 0.0 &&
           spacing.y > 0.0 && spacing.z > 0.0 && std::isfinite(spacing.x) && std::isfinite(spacing.y) &&
           std::isfinite(spacing.z);
}

/// The voxel index of a millimetre position, kept inside 0...size - 1 so that the box's
/// end (index + 1) never passes the volume.
std::int64_t voxelIndex(double mm, double spacing, int size)
{
    // Clamping comes before the integer conversion, so an out-of-range value is never converted.
    // At 200 mm with 0.5 mm spacing and size 400 the index 400 becomes 399.
    const double index = std::trunc(mm / spacing);
    return static_cast<std::int64_t>(std::clamp(index, 0.0, static_cast<double>(size - 1)));
}

// Measures one piece in a single pass and appends its thinned points to the caller's list. The
// piece must not be empty, because the centroid divides by its cell count.
ToothLabel labelOf(int fdi, const std::vector<std::uint32_t>& cells, std::size_t classTotal,
                   const GridToVolume& grid, std::vector<core::Float3>& points)
{
    core::Vec3 sum{0.0, 0.0, 0.0};
    // Infinite starting bounds let the first cell set both corners of the box.
    core::Vec3 low{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
                   std::numeric_limits<double>::infinity()};
    core::Vec3 high = -low;
    for (const std::uint32_t cell : cells) {
        // Undoes the index x + 256 * y + 65536 * z: cell 66051 is x 3, y 2, z 1.
        const int x = static_cast<int>(cell % 256);
        const int y = static_cast<int>((cell / 256) % 256);
        const int z = static_cast<int>(cell / 65536);
        const core::Vec3 mm = grid.millimetres(x, y, z);
        sum = sum + mm;
        low = {std::min(low.x, mm.x), std::min(low.y, mm.y), std::min(low.z, mm.z)};
        high = {std::max(high.x, mm.x), std::max(high.y, mm.y), std::max(high.z, mm.z)};
        // Keeps one cell in eight on a regular lattice. The centroid and box still use every cell,
        // and a piece without an all-even cell yields a label with no points.
        if (x % 2 == 0 && y % 2 == 0 && z % 2 == 0)
            points.push_back({static_cast<float>(mm.x), static_cast<float>(mm.y), static_cast<float>(mm.z)});
    }
    const auto count = static_cast<double>(cells.size());
    const auto& volume = grid.volume;
    const auto& spacing = volume.voxelSpacing;
    ToothLabel label;
    label.id = core::Uuid::random();
    label.fdi = fdi;
    label.centroidMM = {sum.x / count, sum.y / count, sum.z / count};
    // The lower corner is inclusive and the upper one exclusive, so a piece inside a single voxel
    // still has a box one voxel wide.
    label.bboxVoxel = {voxelIndex(low.x, spacing.x, volume.cols),      voxelIndex(low.y, spacing.y, volume.rows),
                       voxelIndex(low.z, spacing.z, volume.slices),    voxelIndex(high.x, spacing.x, volume.cols) + 1,
                       voxelIndex(high.y, spacing.y, volume.rows) + 1, voxelIndex(high.z, spacing.z, volume.slices) + 1};
    label.source = FindingSource::model;
    // The share of the class held by its largest piece: 900 of 1000 cells gives 0.9, and scattered
    // fragments lower it.
    label.confidence = count / static_cast<double>(classTotal);
    return label;
}

} // namespace

anatomy::ToothClassComponents ModelToothNumbering::largestComponents(std::span<const std::uint8_t> classes, int side,
                                                                     int depth)
{
    return anatomy::toothClassComponents(classes, side, depth);
}

ModelToothNumbering::Result ModelToothNumbering::numberTeeth(const anatomy::SegmentationResult& segmentation,
                                                             const volume::Volume& volume)
{
    const auto started = std::chrono::steady_clock::now();
    Result result;
    // A mismatch skips the work but not the log line, which then lists no teeth.
    if (gridFitsVolume(segmentation, volume)) {
        const GridToVolume grid{segmentation, volume};
        const auto components = largestComponents(segmentation.classes, static_cast<int>(gridSide), volume.slices);
        std::vector<std::size_t> pieceCells;
        for (const auto& [fdi, cells] : components.largest)
            pieceCells.push_back(cells.size());
        // The limit is worked out from the sizes of all pieces together with the cell size, so
        // they are collected before any piece is dropped.
        const std::size_t minimumCells = anatomy::fewestToothCells(std::move(pieceCells), grid.cellMM());
        for (const auto& [fdi, cells] : components.largest) {
            if (cells.size() < minimumCells)
                continue;
            std::vector<core::Float3> points;
            ToothLabel label = labelOf(fdi, cells, components.totals.at(fdi), grid, points);
            // The section must be stored before the next line moves the label away, since its id
            // is the key. The points are complete by now because labelOf has filled them.
            result.sections.emplace(label.id, ToothSection::fromPoints(std::move(points)));
            result.labels.push_back(std::move(label));
        }
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
    anatomy::anatomyLog(logLine(result.labels, elapsed.count()));
    return result;
}

std::string ModelToothNumbering::logLine(const std::vector<ToothLabel>& labels, double seconds)
{
    std::string numbers;
    for (const auto& label : labels)
        numbers += (numbers.empty() ? "" : ", ") + std::to_string(label.fdi);
    // The buffer is bounded: snprintf cuts a longer number short instead of writing past the end.
    char duration[32];
    std::snprintf(duration, sizeof duration, "%.2f", seconds);
    return "[Teeth] модель: [" + numbers + "] за " + duration + " с";
}

volume::NumberedTeeth ModelToothNumbering::panoramaTeeth(const Result& numbered)
{
    // Limits 64-bit box corners to the range of int, so an oversized value ends at the limit
    // instead of wrapping.
    const auto narrow = [](std::int64_t v) {
        return static_cast<int>(std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(),
                                                         std::numeric_limits<int>::max()));
    };
    volume::NumberedTeeth out;
    for (const ToothLabel& label : numbered.labels) {
        volume::ToothLabel converted;
        converted.id = label.id.toString();
        converted.fdi = static_cast<int>(label.fdi);
        converted.centroidMM = label.centroidMM;
        converted.bboxVoxel = {narrow(label.bboxVoxel.minX), narrow(label.bboxVoxel.minY), narrow(label.bboxVoxel.minZ),
                               narrow(label.bboxVoxel.maxX), narrow(label.bboxVoxel.maxY), narrow(label.bboxVoxel.maxZ)};
        std::vector<core::Vec3> points;
        // A label without a section still gets an entry in pointLists, with an empty list.
        if (const auto section = numbered.sections.find(label.id); section != numbered.sections.end())
            for (const core::Float3& point : section->second.points)
                points.push_back({point.x, point.y, point.z});
        // Uses the converted id as the key, so it has to run before the label is moved into the
        // output.
        out.pointLists.emplace(converted.id, std::move(points));
        out.labels.push_back(std::move(converted));
    }
    return out;
}

} // namespace quor::teeth
