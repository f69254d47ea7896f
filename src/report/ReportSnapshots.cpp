// SPDX-License-Identifier: LicenseRef-Quor
#include "report/ReportSnapshots.h"

#include "render/GrayQImage.h"
#include "render/MprRenderer.h"
#include "render/VolumeTexture.h"
#include "volume/PanoramicCurve.h"
#include "volume/Volume.h"
#include "volume/WindowedSlice.h"

// oneTBB names a member "emit", which Qt defines as a keyword macro.
#pragma push_macro("emit")
#undef emit
#include "core/Parallel.h"
#pragma pop_macro("emit")

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace quor::report {

namespace {

// Used both along the curve and down the volume, so panorama pixels are square.
constexpr double kPanoramaStepMM = 0.2;

core::Vec3 toVoxel(const core::Vec3& mm, const core::Vec3& spacing)
{
    // Scales without any offset, so it serves for positions and for step vectors alike. It divides
    // unchecked; callers must have ruled out zero spacing.
    return {mm.x / spacing.x, mm.y / spacing.y, mm.z / spacing.z};
}

std::optional<QImage> windowed(const std::vector<std::int32_t>& values, int width, int height,
                               const volume::Volume& volume, const volume::SliceRenderer::Window& window)
{
    // Slabs are already combined when they get here, so the rescale values and window are applied
    // once per pixel, to the finished average, maximum or minimum.
    const auto gray = volume::SliceRenderer::renderSlice(values, width, height, volume.rescaleSlope,
                                                        volume.rescaleIntercept, volume.isMonochrome1, window);
    if (!gray)
        return std::nullopt;
    QImage image = render::toQImage(*gray);
    if (image.isNull())
        return std::nullopt;
    return image;
}

} // namespace

std::optional<double> reportSnapshotPixelMM(const volume::Volume& volume, int side)
{
    const core::Vec3 s = volume.voxelSpacing;
    const double extent = std::max({volume.cols * s.x, volume.rows * s.y, volume.slices * s.z});
    // Written as a negated comparison so that NaN is refused too; the test on side also prevents a
    // division by zero.
    if (!(extent > 0.0) || side < 1)
        return std::nullopt;
    // The longest edge of the volume fills the picture: 400 columns of 0.3 mm make 120 mm, which
    // at 600 pixels is 0.2 mm each. The same scale then serves every plane, whatever its
    // direction.
    return extent / side;
}

std::optional<QImage> reportMPRSnapshot(const volume::Volume& volume, const render::VolumeTexture* texture,
                                        const planning::PlaneAxes& axes, const core::Vec3& centerMM, int side,
                                        const SnapshotLook& look)
{
    const auto pixelMM = reportSnapshotPixelMM(volume, side);
    if (!pixelMM)
        return std::nullopt;
    return reportSlice(volume, texture, axes, centerMM, side, *pixelMM, look);
}

std::optional<QImage> reportSlice(const volume::Volume& volume, const render::VolumeTexture* texture,
                                  const planning::PlaneAxes& axes, const core::Vec3& centerMM, int side,
                                  double pixelMM, const SnapshotLook& look)
{
    // Without a texture the slice is computed on the CPU from the same plane, scale, window and
    // slab. The filter settings in the look are read only by the renderer request below.
    if (!texture)
        return reportCpuSlice(volume, axes, centerMM, side, pixelMM, look);
    render::MprRequest request;
    request.centerMM = centerMM;
    request.uMM = axes.u;
    request.vMM = axes.v;
    request.nMM = axes.n;
    request.widthPx = side;
    request.heightPx = side;
    request.pixelMM = pixelMM;
    request.thicknessMM = look.slabMM;
    request.slabMode = look.slabMode;
    request.window = look.window;
    request.filterMode = look.filterMode;
    request.filterStrength = look.filterStrength;
    request.densityMap = render::kIdentityDensityMap;
    return render::MprRenderer::shared().render(*texture, nullptr, request);
}

std::optional<QImage> reportCpuSlice(const volume::Volume& volume, const planning::PlaneAxes& axes,
                                     const core::Vec3& centerMM, int side, double pixelMM, const SnapshotLook& look)
{
    const core::Vec3 spacing = volume.voxelSpacing;
    // The negated comparisons refuse NaN as well as zero and negative values. Spacing has to be
    // checked before toVoxel() divides by it.
    if (side < 1 || !(pixelMM > 0.0) || !(look.window.width > 0.0) || !volume.isConsistent() || !(spacing.x > 0.0) ||
        !(spacing.y > 0.0) || !(spacing.z > 0.0))
        return std::nullopt;
    int layers = 1;
    if (look.slabMM > 0.0) {
        // Layers lie one pixel apart: 10 mm at 0.2 mm gives 50. A slab under 1.5 pixels stays a
        // single layer. The cap is applied while the number is still a double, so a huge thickness
        // cannot overflow the int.
        const double rounded = std::round(look.slabMM / pixelMM);
        if (rounded >= 2.0)
            layers = static_cast<int>(std::min(rounded, 4096.0));
    }
    // Distance in pixels from the picture's centre to the centre of its first pixel. For a side of
    // 4 it is 1.5, putting pixels at -1.5, -0.5, 0.5 and 1.5.
    const double half = side / 2.0 - 0.5;
    // The origin is the first pixel of the first layer. Layers are centred in depth as well: with
    // 5 of them the first lies 2 steps before the plane.
    const core::Vec3 originMM =
        centerMM - axes.u * (pixelMM * half) - axes.v * (pixelMM * half) - axes.n * (pixelMM * (layers - 1) / 2.0);
    // From here on everything is in voxel units. Each axis is divided by its own spacing, so steps
    // equal in millimetres stay correct when voxels are not cubes.
    const core::Vec3 origin = toVoxel(originMM, spacing);
    const core::Vec3 columnStep = toVoxel(axes.u * pixelMM, spacing);
    const core::Vec3 rowStep = toVoxel(axes.v * pixelMM, spacing);
    const core::Vec3 layerStep = toVoxel(axes.n * pixelMM, spacing);
    if (layers == 1) {
        // One layer is sampled and windowed in one pass, straight into the picture.
        QImage image(side, side, QImage::Format_Grayscale8);
        if (image.isNull())
            return std::nullopt;
        // The row step comes before the column step. Both have the same type, so swapping them
        // would still compile and would transpose the picture.
        const volume::SliceGrid grid{origin, rowStep, columnStep, side, side};
        // The line length is passed separately because QImage pads each row to a multiple of 4
        // bytes: 301 pixels take 304.
        if (!volume::renderWindowedSlice(volume, grid, look.window,
                                         {image.bits(), static_cast<std::size_t>(image.sizeInBytes())},
                                         static_cast<std::size_t>(image.bytesPerLine())))
            return std::nullopt;
        return image;
    }
    const auto n = static_cast<std::size_t>(side);
    std::vector<std::int32_t> values(n * n);
    // Rows are independent, and the loop below writes only its own row's n values, so it needs no
    // lock.
    core::parallelFor(0, n, [&](std::size_t rowIndex) {
        const int row = static_cast<int>(rowIndex);
        // Only the minimum is computed here. Other modes go to obliqueSlabRow(), whose flag is
        // true just for the average.
        if (look.slabMode != render::MprSlabMode::minip) {
            volume.obliqueSlabRow(row, side, layers, std::nullopt, look.slabMode == render::MprSlabMode::average,
                                  origin, rowStep, columnStep, layerStep, values);
            return;
        }
        // The lowest sample of the slab; outside the volume counts as 0, as on the GPU.
        for (int c = 0; c < side; ++c) {
            // Each position is worked out from the origin and not by adding to the previous one,
            // so rounding errors do not build up across the row.
            const core::Vec3 start = origin + rowStep * row + columnStep * c;
            // Starts at the largest value so that the first sample replaces it; at least two
            // layers are guaranteed at this point.
            std::int32_t lowest = std::numeric_limits<std::int32_t>::max();
            for (int k = 0; k < layers; ++k) {
                const core::Vec3 p = start + layerStep * k;
                lowest = std::min(lowest, volume.sampleTrilinear(p.x, p.y, p.z));
            }
            values[rowIndex * n + static_cast<std::size_t>(c)] = lowest;
        }
    });
    return windowed(values, side, side, volume, look.window);
}

std::optional<QImage> reportPanoramaSnapshot(const volume::Volume& volume, const volume::PanoramicCurve& curve,
                                             double thicknessMM, const volume::SliceRenderer::Window& window)
{
    if (!(window.width > 0.0) || !volume.isConsistent() || !(volume.voxelSpacing.z > 0.0))
        return std::nullopt;
    const volume::PanoramicCurve::Samples samples = curve.resampleByArcLength(kPanoramaStepMM);
    // Every column needs a point and a direction, so unequal lists are refused along with an empty
    // curve.
    if (samples.points.empty() || samples.directions.size() != samples.points.size())
        return std::nullopt;
    const int width = static_cast<int>(samples.points.size());
    // 400 slices of 0.25 mm make 100 mm and so 500 rows. A volume thinner than half a step still
    // gets one row.
    const int height =
        std::max(1, static_cast<int>(std::lround(volume.slices * volume.voxelSpacing.z / kPanoramaStepMM)));
    int layers = 1;
    // 5 mm gives 25 layers, and a thickness below half a step gives one. Capping before rounding
    // keeps the conversion in range.
    if (thicknessMM > 0.0)
        layers = std::max(1, static_cast<int>(std::lround(std::min(thicknessMM / kPanoramaStepMM, 4096.0))));
    std::vector<std::int32_t> values(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    // One task per point of the curve. The last distance is half the slab's depth, so the layers
    // centre on the curve: 25 layers span 4.8 mm and give 2.4.
    core::parallelFor(0, static_cast<std::size_t>(width), [&](std::size_t column) {
        volume.panoramaColumn(static_cast<int>(column), samples.points, samples.directions, height, layers,
                              std::nullopt, kPanoramaStepMM, kPanoramaStepMM * (layers - 1) / 2.0, values, width);
    });
    return windowed(values, width, height, volume, window);
}

} // namespace quor::report
