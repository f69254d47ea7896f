// SPDX-License-Identifier: LicenseRef-Quor
#include "render/CpuFallbackRenderer.h"

#include "core/GrayImageFilter.h"
#include "render/MprUniforms.h"
#include "render/PanoramaUniforms.h"
#include "volume/PanoramicCurve.h"
#include "volume/Volume.h"
#include "volume/WindowedSlice.h"

// oneTBB names a member "emit", which Qt defines as a keyword macro.
#pragma push_macro("emit")
#undef emit
#include "core/Parallel.h"
#pragma pop_macro("emit")

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace quor::render {

namespace {

// Draws slice and panorama images on the CPU by resampling a volume, windowing the samples to
// 8-bit gray and then applying the optional image filter. The slice path turns a request in
// millimetres into a voxel origin and steps, with a one-pass shortcut for a single layer without
// density remapping. The overlay variant first makes that gray picture, then samples the second
// volume at the same millimetre points and mixes its tinted level in. Rows, or columns for the
// panorama, are computed in parallel into separate parts of a shared buffer. Refused input gives
// an empty optional. This constant caps the picture sides.
constexpr int kMaximumSide = 16384;

// Two straight lines that meet at the pivot m[0], where the result is m[3]; m[1] is the slope
// below it and m[2] the slope from it upwards. With {100, 0.5, 2, 50}, 80 HU gives 50 - 20 * 0.5 =
// 40 and 110 HU gives 50 + 10 * 2 = 70.
float remap(double hu, const DensityMap& m)
{
    const double scale = hu < static_cast<double>(m[0]) ? static_cast<double>(m[1]) : static_cast<double>(m[2]);
    return static_cast<float>(static_cast<double>(m[3]) + (hu - static_cast<double>(m[0])) * scale);
}

// Must hold before toVoxel() is used, which divides by each component.
bool hasUsableSpacing(const volume::Volume& volume)
{
    const core::Vec3& s = volume.voxelSpacing;
    return s.isFinite() && s.x > 0.0 && s.y > 0.0 && s.z > 0.0;
}

bool isIdentity(const DensityMap& m)
{
    return m == kIdentityDensityMap;
}

// Works for points and for step vectors alike, since it is a pure scaling without an offset. On
// unequal spacing a step of constant length in millimetres has a different voxel length in each
// direction.
core::Vec3 toVoxel(const core::Vec3& mm, const core::Vec3& spacing)
{
    return {mm.x / spacing.x, mm.y / spacing.y, mm.z / spacing.z};
}

/// The shader's window: at or below the lower edge 0, at or above the upper edge 1, in
/// between truncated to 255 levels.
double windowedLevel(double hu, double centre, double width, bool monochrome1)
{
    // Mirrors the value about the window centre, which inverts the picture: with centre 300, 400
    // HU is treated as 200.
    if (monochrome1)
        hu = 2.0 * centre - hu;
    const double t = std::clamp((hu - (centre - 0.5 * width)) / width, 0.0, 1.0);
    // The small addend keeps a product that rounding left just below a whole level from dropping
    // to the level beneath. For centre 300 and width 1000, 50 HU gives t = 0.25, then 63.75, and
    // so level 63 / 255.
    return std::floor(t * 255.0 + 1e-4) / 255.0;
}

/// The weight that the GPU's linear filter gives the voxels inside along one axis at voxel
/// coordinate `x`: 1 between the first and the last voxel centre, falling to 0 one voxel past
/// them, where the sampler's zero border is all it reads.
double insideWeight(double x, int count)
{
    // With 10 voxels, x = -0.25 and x = 9.25 both weigh 0.75, while x = -1 and x = 10 weigh 0.
    if (x < 0.0)
        return std::max(0.0, x + 1.0);
    if (x > count - 1.0)
        return std::max(0.0, count - x);
    return 1.0;
}

/// The overlay's HU at a main-volume point: the column-major matrix gives normalised texture
/// coordinates, read as the GPU reads the linearly filtered texture through its sampler, which
/// reads 0 outside the volume. Read up to the edge voxels instead, the second study's edge was
/// drawn smeared across everything beyond its field of view.
double overlayHU(const volume::Volume& overlay, const MprOverlayParams& o, const core::Vec3& p)
{
    const auto& m = o.matrix;
    const auto row = [&](int r) {
        return static_cast<double>(m[static_cast<std::size_t>(r)]) * p.x +
               static_cast<double>(m[static_cast<std::size_t>(4 + r)]) * p.y +
               static_cast<double>(m[static_cast<std::size_t>(8 + r)]) * p.z +
               static_cast<double>(m[static_cast<std::size_t>(12 + r)]);
    };
    // Texture coordinates put the centre of voxel 0 at 0.5 / cols, so the half is taken off to
    // make whole numbers fall on voxel centres. With 100 columns, 0.005 becomes 0.
    const double x = row(0) * overlay.cols - 0.5;
    const double y = row(1) * overlay.rows - 0.5;
    const double z = row(2) * overlay.slices - 0.5;
    // The product of the three axis weights equals trilinear blending with a zero border, because
    // the clamped sample below supplies the edge value that fades out.
    const double weight =
        insideWeight(x, overlay.cols) * insideWeight(y, overlay.rows) * insideWeight(z, overlay.slices);
    const auto clamped = [](double coordinate, int count) {
        return std::clamp(coordinate, 0.0, static_cast<double>(count - 1));
    };
    const double value = weight > 0.0
                             ? weight * overlay.sampleTrilinear(clamped(x, overlay.cols), clamped(y, overlay.rows),
                                                                clamped(z, overlay.slices))
                             : 0.0;
    // The rescale comes after the weighting, so the border counts as stored value 0 and a point
    // far outside yields the intercept, not 0 HU.
    return value * static_cast<double>(o.rescaleSlope) + static_cast<double>(o.rescaleIntercept);
}

std::optional<QImage> toImage(const core::GrayImage& gray)
{
    QImage image(gray.width(), gray.height(), QImage::Format_Grayscale8);
    if (image.isNull())
        return std::nullopt;
    // Copied row by row because QImage pads its scan lines to 4 bytes: a picture 5 pixels wide has
    // 8 bytes per line.
    for (int y = 0; y < gray.height(); ++y)
        std::memcpy(image.scanLine(y), gray.row(y).data(), static_cast<std::size_t>(gray.width()));
    return image;
}

/// `image` (single-channel) through the pane's image filter.
std::optional<QImage> filtered(const QImage& image, std::int32_t mode, float strength)
{
    // The filter's input is packed without the scan line padding, so row y starts at y * width
    // here and not at a multiple of bytesPerLine().
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(image.width()) * static_cast<std::size_t>(image.height()));
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(bytes.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width()),
                    image.constScanLine(y), static_cast<std::size_t>(image.width()));
    return toImage(core::filterGrayImage(core::GrayImage(image.width(), image.height(), std::move(bytes)), mode, strength));
}

} // namespace

std::optional<QImage> CpuFallbackRenderer::mpr(const volume::Volume& volume, const MprRequest& r)
{
    if (!r.isDrawable() || !volume.isConsistent() || !hasUsableSpacing(volume) || r.widthPx > kMaximumSide ||
        r.heightPx > kMaximumSide)
        return std::nullopt;
    const core::Vec3 spacing = volume.voxelSpacing;
    const std::array<float, 3> spacingF{static_cast<float>(spacing.x), static_cast<float>(spacing.y),
                                        static_cast<float>(spacing.z)};
    const int samples = MprUniforms::slabSamplesFor(r.thicknessMM, r.pixelMM, spacingF);
    const int w = r.widthPx;
    const int h = r.heightPx;

    // Steps back from the centre to the middle of the first pixel, not to the picture's corner.
    // With 4 pixels of 0.5 mm the shift is 0.75 mm, and the pixel centres lie at -0.75, -0.25,
    // 0.25 and 0.75 mm.
    core::Vec3 originMM = r.centerMM - r.uMM * (r.pixelMM * (w / 2.0 - 0.5)) - r.vMM * (r.pixelMM * (h / 2.0 - 0.5));
    const double t = r.thicknessMM;
    // Moves to the middle of the first of the equal sub-layers. A slab of 8 mm with 4 samples
    // starts at -4 + 1 = -3 mm and, with the 2 mm step below, reads -3, -1, 1 and 3. A single
    // sample stays on the plane itself.
    if (samples > 1)
        originMM += r.nMM * (-t / 2.0 + t / (2.0 * samples));
    const core::Vec3 origin = toVoxel(originMM, spacing);
    const core::Vec3 columnStep = toVoxel(r.uMM * r.pixelMM, spacing);
    const core::Vec3 rowStep = toVoxel(r.vMM * r.pixelMM, spacing);
    const core::Vec3 slabStep = toVoxel(r.nMM * (samples > 1 ? t / samples : 0.0), spacing);

    // A single layer at the volume's own densities (every pane on a software GL) is sampled
    // and windowed in one pass, straight into the picture: the same bytes as below.
    if (samples == 1 && isIdentity(r.densityMap)) {
        QImage image(w, h, QImage::Format_Grayscale8);
        if (image.isNull())
            return std::nullopt;
        const volume::SliceGrid grid{origin, rowStep, columnStep, w, h};
        // If this call returns false, the image is dropped and the general path below draws the
        // same request.
        if (volume::renderWindowedSlice(volume, grid, r.window,
                                        {image.bits(), static_cast<std::size_t>(image.sizeInBytes())},
                                        static_cast<std::size_t>(image.bytesPerLine()))) {
            if (r.filterMode == 0)
                return image;
            return filtered(image, r.filterMode, r.filterStrength);
        }
    }

    std::vector<std::int32_t> values(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    std::vector<std::uint8_t> bytes(values.size());
    // Each row fills its own range of width w in both buffers, starting at first, so the rows need
    // no locking.
    core::parallelFor(0, static_cast<std::size_t>(h), [&](std::size_t rowIndex) {
        const int row = static_cast<int>(rowIndex);
        const std::size_t first = rowIndex * static_cast<std::size_t>(w);
        // obliqueSlabRow() is told just whether to average, so the minimum is projected here. With
        // one sample there is nothing to project, and the common path serves all modes.
        if (r.slabMode == MprSlabMode::minip && samples > 1) {
            for (int c = 0; c < w; ++c) {
                std::int32_t lowest = std::numeric_limits<std::int32_t>::max();
                const core::Vec3 start = origin + rowStep * row + columnStep * c;
                for (int k = 0; k < samples; ++k) {
                    const core::Vec3 p = start + slabStep * k;
                    lowest = std::min(lowest, volume.sampleTrilinear(p.x, p.y, p.z));
                }
                values[first + static_cast<std::size_t>(c)] = lowest;
            }
        } else {
            volume.obliqueSlabRow(row, w, samples, std::nullopt, r.slabMode == MprSlabMode::average, origin, rowStep,
                                  columnStep, slabStep, values);
        }
        // Remapped samples are already in HU, so they are windowed with slope 1 and intercept 0.
        // Passing the volume's own rescale there would apply it twice. Samples that are not
        // remapped are still stored values and need it.
        const bool remapped = !isIdentity(r.densityMap);
        for (std::size_t i = first; i < first + static_cast<std::size_t>(w); ++i)
            bytes[i] = remapped ? volume::SliceRenderer::mapSample(remap(volume.huFromCommon(values[i]), r.densityMap),
                                                                   1.0, 0.0, volume.isMonochrome1, r.window)
                                : volume::SliceRenderer::mapSample(values[i], volume.rescaleSlope,
                                                                   volume.rescaleIntercept, volume.isMonochrome1,
                                                                   r.window);
    });

    core::GrayImage gray(w, h, std::move(bytes));
    // Filtering follows windowing, so it works on the 8-bit levels and not on densities.
    if (r.filterMode != 0)
        gray = core::filterGrayImage(gray, r.filterMode, r.filterStrength);
    return toImage(gray);
}

std::optional<QImage> CpuFallbackRenderer::mpr(const volume::Volume& volume, const volume::Volume* overlay,
                                               const MprRequest& r)
{
    // The gray picture arrives already filtered; the overlay mixed in below is not filtered.
    std::optional<QImage> gray = mpr(volume, r);
    // These cases return the gray picture in its Grayscale8 format, or nothing if it could not be
    // made, so a caller must be ready for either pixel format.
    if (!gray || !overlay || !r.overlay || !overlay->isConsistent() || !r.overlay->isFinite())
        return gray;
    const MprOverlayParams& o = *r.overlay;
    const core::Vec3 spacing = volume.voxelSpacing;
    const std::array<float, 3> spacingF{static_cast<float>(spacing.x), static_cast<float>(spacing.y),
                                        static_cast<float>(spacing.z)};
    // Uses the same inputs as the gray picture, which keeps both studies on the same sample points
    // through the slab.
    const int samples = MprUniforms::slabSamplesFor(r.thicknessMM, r.pixelMM, spacingF);
    const int w = r.widthPx;
    const int h = r.heightPx;
    // Stays in millimetres, unlike the gray path, because the overlay matrix is applied to
    // millimetre points and itself leads to the overlay's texture coordinates.
    const core::Vec3 firstPixel =
        r.centerMM - r.uMM * (r.pixelMM * (w / 2.0 - 0.5)) - r.vMM * (r.pixelMM * (h / 2.0 - 0.5));
    const double t = r.thicknessMM;
    QImage image(w, h, QImage::Format_RGB32);
    if (image.isNull())
        return std::nullopt;
    const double opacity = std::clamp(static_cast<double>(o.opacity), 0.0, 1.0);
    const std::array<double, 3> tint{o.tint[0], o.tint[1], o.tint[2]};
    core::parallelFor(0, static_cast<std::size_t>(h), [&](std::size_t rowIndex) {
        const int row = static_cast<int>(rowIndex);
        const uchar* grayRow = gray->constScanLine(row);
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(row));
        for (int c = 0; c < w; ++c) {
            const core::Vec3 position = firstPixel + r.uMM * (r.pixelMM * c) + r.vMM * (r.pixelMM * row);
            // The starting values lie far beyond any density, so the first sample replaces them in
            // the maximum and minimum modes; the average mode sums from 0.
            double value = r.slabMode == MprSlabMode::mip ? -3.0e38 : (r.slabMode == MprSlabMode::minip ? 3.0e38 : 0.0);
            for (int k = 0; k < samples; ++k) {
                // Gives the gray path's offsets: for 8 mm and 4 samples, k = 0 yields (0.125 -
                // 0.5) * 8 = -3 mm.
                const double offset = samples == 1 ? 0.0 : ((k + 0.5) / samples - 0.5) * t;
                const double hu = overlayHU(*overlay, o, position + r.nMM * offset);
                value = r.slabMode == MprSlabMode::mip     ? std::max(value, hu)
                        : r.slabMode == MprSlabMode::minip ? std::min(value, hu)
                                                           : value + hu;
            }
            if (r.slabMode == MprSlabMode::average)
                value /= samples;
            // The projection is finished in HU first; density map and window are applied once to
            // its result, as in the gray path.
            const double level =
                windowedLevel(remap(value, o.densityMap), o.windowCenter, o.windowWidth, o.isMonochrome1);
            const double g = grayRow[c] / 255.0;
            std::array<int, 3> rgb{};
            for (std::size_t i = 0; i < 3; ++i) {
                // Moves the gray towards the tint by opacity * level, so a level of 0 leaves the
                // gray untouched. Gray 0.4, tint 1, opacity 0.5 and level 0.5 give 0.4 + 0.6 *
                // 0.25 = 0.55, stored as 140. In solo mode neither the gray nor the opacity
                // counts.
                const double channel = o.solo ? tint[i] * level : g + (tint[i] - g) * opacity * level;
                rgb[i] = static_cast<int>(std::lround(std::clamp(channel, 0.0, 1.0) * 255.0));
            }
            out[c] = qRgb(rgb[0], rgb[1], rgb[2]);
        }
    });
    return image;
}

std::optional<core::GrayImage> CpuFallbackRenderer::panorama(const volume::Volume& volume,
                                                             const volume::PanoramicCurve& curve,
                                                             std::int32_t filterMode, double pixelMM,
                                                             double thicknessMM, double windowCenter,
                                                             double windowWidth, float filterStrength)
{
    // The comparisons are written as negated "greater than" so that NaN is refused too.
    if (!(pixelMM > 0.0) || !std::isfinite(pixelMM) || !std::isfinite(thicknessMM) || !std::isfinite(windowCenter) ||
        !std::isfinite(windowWidth) || !(windowWidth > 0.0) || !std::isfinite(filterStrength) ||
        !volume.isConsistent() || !hasUsableSpacing(volume))
        return std::nullopt;
    // Tested before resampling, so a tiny pixel size cannot ask for a huge number of points. At
    // 0.01 mm the curve may be 163.82 mm long. A NaN length also fails.
    if (!(curve.length() / pixelMM <= kMaximumSide - 2.0))
        return std::nullopt;
    const volume::PanoramicCurve::Samples samples = curve.resampleByArcLength(pixelMM);
    const auto width = static_cast<int>(samples.points.size());
    // Points and directions are read in pairs, one pair for each image column, so their counts
    // must agree.
    if (width == 0 || width > kMaximumSide || samples.directions.size() != samples.points.size())
        return std::nullopt;
    // The height covers the volume's full extent along z at the same pixel size as the width.
    const auto height = PanoramaUniforms::rowCount(volume.voxelSpacing.z * volume.slices, pixelMM, kMaximumSide);
    if (!height)
        return std::nullopt;
    const int k = PanoramaUniforms::slabSamplesFor(thicknessMM, pixelMM);
    std::vector<std::int32_t> values(static_cast<std::size_t>(width) * static_cast<std::size_t>(*height));
    // Runs over columns, not rows, because one point of the curve and its direction serve a whole
    // image column.
    core::parallelFor(0, static_cast<std::size_t>(width), [&](std::size_t column) {
        // The length before the buffer is half the span of k samples one pixel size apart: for k =
        // 5 and 0.2 mm it is 0.4 mm, which centres the slab on the curve.
        volume.panoramaColumn(static_cast<int>(column), samples.points, samples.directions, *height, k, std::nullopt,
                              pixelMM, pixelMM * (k - 1) / 2.0, values, width);
    });
    auto image = volume::SliceRenderer::renderSlice(values, width, *height, volume.rescaleSlope,
                                                    volume.rescaleIntercept, volume.isMonochrome1,
                                                    {windowCenter, windowWidth});
    if (!image)
        return std::nullopt;
    if (filterMode != 0)
        return core::filterGrayImage(*image, filterMode, filterStrength);
    return image;
}

} // namespace quor::render
