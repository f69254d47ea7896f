// SPDX-License-Identifier: LicenseRef-Quor
// The in-memory CBCT volume of one DICOM series.
#pragma once

#include "core/Vec2.h"
#include "core/Vec3.h"
#include "volume/DensityCalibration.h"
#include "volume/Mat3.h"
#include "volume/RescaleTransform.h"
#include "volume/Slice2D.h"
#include "volume/SliceRenderer.h"
#include "volume/VoxelBuffer.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <string>
#include <vector>

namespace quor::volume {

class VolumeWorkCancellation;

/// A dense grid of 16-bit stored values with its geometry, rescale, windows and
/// trust flags. Made by the volume builder, then read-only: copies share the
/// voxel buffer and every member function may run on any thread at once.
///
/// Voxel (x, y, z) is `data[z * rows * cols + y * cols + x]`. Its *common value*
/// v is the stored element read as signed or unsigned 16-bit (`pixelIsSigned`)
/// and, when `usesCalibratedVoxelDomain`, mapped through its slice's transform:
/// v = slope_z * s + intercept_z - rescaleIntercept. In every case
/// HU = rescaleIntercept + rescaleSlope * v. The buffer itself is never rescaled.
///
/// Invariants kept by the builder (`isConsistent`): `data` holds exactly
/// cols * rows * slices elements, `sliceRescaleTransforms` one finite entry per
/// slice, the columns of `voxelToLPS` are unit vectors.
struct Volume {
    int cols = 0;
    int rows = 0;
    int slices = 0;
    /// Millimetres between columns (x), rows (y) and slices (z); each positive.
    core::Vec3 voxelSpacing{1.0, 1.0, 1.0};
    VoxelBuffer data;
    bool pixelIsSigned = false;
    double rescaleSlope = 1.0;
    double rescaleIntercept = 0.0;
    std::vector<RescaleTransform> sliceRescaleTransforms;
    bool hasVariableRescale = false;
    bool usesCalibratedVoxelDomain = false;
    /// Window (HU) for first display.
    SliceRenderer::Window suggestedWindow{400.0, 1500.0};
    bool isMonochrome1 = false;
    /// Columns: unit LPS directions of voxel x, y and z; identity without orientation.
    Mat3 voxelToLPS = Mat3::identity();
    bool hasOrientation = false;
    bool hasReliablePixelSpacing = false;
    bool hasReliableSliceGeometry = false;
    /// Russian warning sentences about the geometry, joined by single spaces.
    std::optional<std::string> spacingWarning;
    std::optional<SliceRenderer::Window> fileWindow;
    std::optional<DensityCalibration> measuredDensity;

    /// cols * rows * slices (0 when any dimension is not positive).
    std::size_t voxelCount() const;
    std::size_t sliceSize() const;
    /// Whether the buffer and the per-slice transforms match the dimensions.
    /// Every sampler returns its "outside" result on an inconsistent volume.
    bool isConsistent() const;

    /// Common value of element `index` of `data` (no bounds check).
    double commonValue(std::size_t index) const;
    double huFromCommon(double value) const { return rescaleIntercept + rescaleSlope * value; }

    /// Trilinear sample at fractional voxel coordinates. 0 when any coordinate is
    /// negative, beyond cols - 1, rows - 1 or slices - 1 (the bounds are inside) or
    /// not a number. Otherwise the common values of the eight neighbours (the upper
    /// neighbour clamped to the last index, each mapped with its own slice's
    /// transform) are interpolated as a + (b - a) * f along x, then y, then z in
    /// doubles, clamped to the signed 32-bit range and truncated toward zero.
    /// Allocates nothing.
    std::int32_t sampleTrilinear(double x, double y, double z) const;
    /// The same with the voxel buffer given explicitly (it must hold `voxelCount`
    /// elements, else 0).
    std::int32_t sampleTrilinear(std::span<const std::uint16_t> voxels, double x, double y, double z) const;

    /// HU of the elements at 0, stride, 2 * stride, ... with stride = max(1, count / n),
    /// made odd when 2 or more. Empty for an empty volume or n < 1.
    std::vector<float> sampleHUValues(std::int64_t n) const;

    /// Whether the stored values are Hounsfield units: at least 1 % of the sampled voxels
    /// lie at or below -500 after rescale (a scan in HU shows air that low). Samples every
    /// (voxel count / 200,000)-th voxel from 200,000 voxels on, else every voxel. False for
    /// an empty or inconsistent volume.
    bool densityIsHU() const;

    /// "L", "R", "P", "A", "S" or "I": the patient direction that dominates the
    /// voxel-axis direction `direction` (ties go to x, then y); "?" without orientation.
    std::string orientationLabel(const core::Vec3& direction) const;

    /// Physical size in mm along patient L, P and S (returned as x, y, z): for each
    /// patient axis the extent of the voxel axis that runs most nearly along it.
    core::Vec3 patientExtentsMM() const;

    /// The common value of -1000 HU (air), rounded half away from zero and clamped to
    /// +-2,147,483,647; nothing for MONOCHROME1, a non-positive slope or a non-finite result.
    std::optional<std::int32_t> airFillValue() const;

    /// For patient axis `patientAxis` (0 = L, 1 = P, 2 = S): the voxel axis (0, 1, 2)
    /// whose `voxelToLPS` column has the largest absolute component along it (x before
    /// y on ties, z only when strictly larger than both).
    int voxelAxisAlong(int patientAxis) const;

    // CPU resampling. Positions are fractional voxel coordinates; every sample is
    // the trilinear sample above (0 outside), values are common values. Each
    // operation writes only its own row or column, so callers run them in
    // parallel; none allocates per sample. An inconsistent volume writes nothing.

    /// Maximum-intensity image along voxel z: width cols, height rows, pixel size
    /// (spacing.x, spacing.y), each pixel the largest common value (clamped to
    /// int32) of its column over the chosen slices. Slices: the middle 40 %
    /// (slices * 3 / 10 up to slices * 7 / 10, exclusive) by default; with
    /// `zRangeMM` (lower, upper millimetres from the first slice) and a positive
    /// z spacing, floor(lower / spacing.z) up to ceil(upper / spacing.z), limited
    /// to the volume. At least one slice is always used. Rows run in parallel.
    Slice2D axialMIP(std::optional<std::pair<double, double>> zRangeMM = std::nullopt) const;

    /// Fills row `row` (elements row * width ... row * width + width - 1) of
    /// `output` with an oblique slice or slab. Pixel (row, c) starts at
    /// origin + row * rowStep + c * columnStep. With n = 1 it is the sample there
    /// (`fill` outside when given). With n > 1 the n positions start + k * slabStep
    /// are combined: with `average` or a `fill`, outside positions are skipped
    /// when a fill is given, and the result is the mean (rounded half away from
    /// zero) or the maximum, or the fill (else 0) when nothing was sampled;
    /// otherwise it is the maximum with outside samples counting as 0.
    void obliqueSlabRow(int row, int width, int samplesPerPixel, std::optional<std::int32_t> fill, bool average,
                        const core::Vec3& origin, const core::Vec3& rowStep, const core::Vec3& columnStep,
                        const core::Vec3& slabStep, std::span<std::int32_t> output) const;

    /// Fills column `column` of a panoramic image of `height` rows in `output`
    /// (row-major, `outputWidth` wide). Curve points and normals are in mm of the
    /// axial plane (from `PanoramicCurve::resampleByArcLength`). Output row
    /// height - 1 - i shows voxel z = pixelSizeMM * (i + 0.5) / spacing.z, so the
    /// highest z is at the top. Across the curve, n samples at
    /// point + normal * (pixelSizeMM * j - slabOffsetMM) (the point itself for n = 1)
    /// give their maximum; outside samples are skipped with a `fill` and count as 0
    /// without one; with no sample the pixel is the fill (else 0).
    void panoramaColumn(int column, std::span<const core::Vec2> curvePoints, std::span<const core::Vec2> curveNormals,
                        int height, int samplesAcross, std::optional<std::int32_t> fill, double pixelSizeMM,
                        double slabOffsetMM, std::span<std::int32_t> output, int outputWidth) const;

    // Cephalometric projection.

    /// Lateral: rays along the patient's left-right axis, anterior-posterior across
    /// the image. Frontal: rays along anterior-posterior, left-right across.
    enum class CephAxis { lateral, frontal };
    enum class CephMode { xray, mip, mean };

    /// A projected image: width x height values, row-major, top row first, square
    /// pixels of `pixelSizeMM`. `xray` values are line integrals, `mip` and `mean`
    /// values are HU.
    struct CephProjection {
        std::vector<std::int32_t> values;
        int width = 0;
        int height = 0;
        double pixelSizeMM = 0.0;
    };

    /// Projects the whole head, or a central slab of `slabMM` (when 0 < slabMM <
    /// depth), after turning it by `yawDeg` about the vertical image axis and
    /// `rollDeg` about the (turned) horizontal one. The longer image side is at
    /// most max(maxPixels, 64) pixels and the step along each ray equals the pixel
    /// size. Rows run in parallel; a row that starts after `cancellation` was set
    /// stays 0. An inconsistent volume gives an empty projection.
    CephProjection cephProjection(CephAxis axis, CephMode mode, int maxPixels,
                                  const VolumeWorkCancellation* cancellation, double slabMM, double yawDeg,
                                  double rollDeg) const;
};

} // namespace quor::volume
