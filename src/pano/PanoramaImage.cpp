// SPDX-License-Identifier: LicenseRef-Quor
#include "pano/PanoramaImage.h"

#include "desktop/ImageFilterGpu.h"

// oneTBB names a member "emit", which Qt defines as a keyword macro.
#pragma push_macro("emit")
#undef emit
#include "core/Parallel.h"
#pragma pop_macro("emit")

#include <algorithm>
#include <cmath>

namespace quor::pano {

// Samples a panorama along the arch curve into stored values and turns such a slice into a display
// image. The grid size is worked out first from millimetres and the shared step, then the columns
// are filled in parallel into one buffer. Window, rescale and filter work on the finished slice,
// so changing them needs no new sampling. Cancellation is polled between stages and yields an
// empty result.
int panoramaRows(double heightMM)
{
    const double rows = std::round(heightMM / panoramaStepMM);
    if (!(rows >= 1.0))
        return 1;
    return static_cast<int>(std::min(rows, static_cast<double>(PanoramaLimits::maxRows)));
}

int panoramaLayers(double thicknessMM)
{
    // The negated comparison also catches NaN, which must not reach the integer cast below.
    if (!(thicknessMM > 0.0))
        return 1;
    const double layers = std::round(thicknessMM / panoramaStepMM);
    if (!(layers >= 1.0))
        return 1;
    // The limit is applied while the value is still a double, because casting one beyond the range
    // of int is undefined.
    return static_cast<int>(std::min(layers, static_cast<double>(PanoramaLimits::maxLayers)));
}

volume::Slice2D samplePanorama(const volume::Volume& volume, const volume::PanoramicCurve& curve, double thicknessMM,
                               const volume::VolumeWorkCancellation* cancellation)
{
    const double length = curve.length();
    // Tested before resampling, so an overlong curve never asks for its points; 16384 columns of
    // 0.3 mm are about 4915 mm of arc.
    if (!std::isfinite(length) || length / panoramaStepMM > PanoramaLimits::maxColumns)
        return {};
    const volume::PanoramicCurve::Samples along = curve.resampleByArcLength(panoramaStepMM);
    const std::size_t columns = along.points.size();
    if (columns == 0 || (cancellation && cancellation->isCancelled()))
        return {};
    const int rows = panoramaRows(volume.slices * volume.voxelSpacing.z);
    const int layers = panoramaLayers(thicknessMM);
    // Half the distance between the outermost layers: 25 mm gives 83 layers and 82 * 0.3 / 2 =
    // 12.3 mm, while a single layer gives 0.
    const double halfSpan = (layers - 1) * panoramaStepMM * 0.5;
    const std::optional<std::int32_t> air = volume.airFillValue();

    volume::Slice2D slice;
    slice.width = static_cast<int>(columns);
    slice.height = rows;
    slice.pixelSize = {panoramaStepMM, panoramaStepMM};
    slice.data.assign(columns * static_cast<std::size_t>(rows), 0);
    std::span<std::int32_t> output(slice.data);
    core::parallelFor(0, columns, [&](std::size_t column) {
        volume.panoramaColumn(static_cast<int>(column), along.points, along.directions, rows, layers, air,
                              panoramaStepMM, halfSpan, output, slice.width);
    }, 8);
    // The loop does not look at the flag, so a cancellation during sampling is noticed only here
    // and the filled slice is dropped.
    if (cancellation && cancellation->isCancelled())
        return {};
    return slice;
}

std::optional<core::GrayImage> grayImage(const volume::Slice2D& slice, const volume::Volume& volume,
                                         const volume::SliceRenderer::Window& window)
{
    return volume::SliceRenderer::renderSlice(slice.data, slice.width, slice.height, volume.rescaleSlope,
                                              volume.rescaleIntercept, volume.isMonochrome1, window);
}

std::optional<core::GrayImage> tintPanorama(const TintRequest& request,
                                            const volume::VolumeWorkCancellation* cancellation)
{
    const volume::Slice2D& slice = request.slice;
    std::optional<core::GrayImage> image =
        volume::SliceRenderer::renderSlice(slice.data, slice.width, slice.height, request.slope, request.intercept,
                                           request.inverted, request.window);
    if (!image || (cancellation && cancellation->isCancelled()))
        return std::nullopt;
    // The filter is not handed the cancellation, hence one check before this call and another
    // after it.
    core::GrayImage filtered = desktop::ImageFilterGpu::apply(*image, request.mode, request.strength);
    if (cancellation && cancellation->isCancelled())
        return std::nullopt;
    return filtered;
}

} // namespace quor::pano
