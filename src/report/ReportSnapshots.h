// SPDX-License-Identifier: LicenseRef-Quor
// The slice and panorama pictures of a study report.
#pragma once

#include "core/Vec3.h"
#include "planning/Measurement.h"
#include "render/MprRequest.h"
#include "volume/SliceRenderer.h"

#include <QtGui/QImage>

#include <cstdint>
#include <optional>

namespace quor::volume {
struct Volume;
struct PanoramicCurve;
} // namespace quor::volume
namespace quor::render {
class VolumeTexture;
}

namespace quor::report {

/// How the workspace shows its slices: window, slab and the MPR filter.
struct SnapshotLook {
    volume::SliceRenderer::Window window{400.0, 1500.0};
    double slabMM = 0.0;
    render::MprSlabMode slabMode = render::MprSlabMode::mip;
    std::int32_t filterMode = 0;
    float filterStrength = 0.0F;
};

/// Side in pixels of the report's slice snapshots.
inline constexpr int kReportSnapshotSide = 760;

/// The pixel size (mm) of a snapshot of `side` pixels spanning the volume's largest
/// extent; nothing when that extent is not positive.
std::optional<double> reportSnapshotPixelMM(const volume::Volume& volume, int side);

/// A square slice of `side` pixels through `centerMM` on the plane `axes` (u right,
/// v down, n normal, volume mm) spanning the volume's largest extent. On the GPU with
/// the shared MPR renderer when `texture` is given (with the filter), else on the CPU
/// (`reportCpuSlice`). Nothing when it cannot be made. Main thread for the GPU path.
std::optional<QImage> reportMPRSnapshot(const volume::Volume& volume, const render::VolumeTexture* texture,
                                        const planning::PlaneAxes& axes, const core::Vec3& centerMM, int side,
                                        const SnapshotLook& look);

/// A square slice of `side` pixels `pixelMM` apart through `centerMM` on the plane
/// `axes`: on the GPU with the shared MPR renderer when `texture` is given (slab mode,
/// window and filter of `look`), else on the CPU (`reportCpuSlice`). Main thread for
/// the GPU path.
std::optional<QImage> reportSlice(const volume::Volume& volume, const render::VolumeTexture* texture,
                                  const planning::PlaneAxes& axes, const core::Vec3& centerMM, int side,
                                  double pixelMM, const SnapshotLook& look);

/// The CPU slice: `side` x `side` pixel centres one pixel apart along u and v around
/// `centerMM`; with a slab of at least two pixels, round(slab / pixel) layers one
/// pixel apart along n, centred on the plane, merged by the slab mode (mean, maximum
/// or minimum; outside the volume reads 0); then the window. No filter. Rows run in
/// parallel. Nothing for a non-positive window width or pixel size.
std::optional<QImage> reportCpuSlice(const volume::Volume& volume, const planning::PlaneAxes& axes,
                                     const core::Vec3& centerMM, int side, double pixelMM, const SnapshotLook& look);

/// The panorama along `curve` at 0.2 mm in both directions, the top row at the highest
/// slice; `thicknessMM` > 0 merges round(thickness / 0.2) layers across the curve by
/// their maximum. Nothing for a curve without samples or a non-positive window width.
std::optional<QImage> reportPanoramaSnapshot(const volume::Volume& volume, const volume::PanoramicCurve& curve,
                                             double thicknessMM, const volume::SliceRenderer::Window& window);

} // namespace quor::report
