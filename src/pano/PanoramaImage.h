// SPDX-License-Identifier: LicenseRef-Quor
// The panoramic image along the arch curve: sampling, display mapping and the filter pass.
#pragma once

#include "core/GrayImage.h"
#include "core/Vec2.h"
#include "volume/PanoramicCurve.h"
#include "volume/Slice2D.h"
#include "volume/SliceRenderer.h"
#include "volume/Volume.h"
#include "volume/VolumeWorkCancellation.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace quor::pano {

/// The panorama grid step, along the arch and in height.
inline constexpr double panoramaStepMM = 0.3;

/// Bounds that keep a stored curve or a volume from asking for an unbounded image.
struct PanoramaLimits {
    static constexpr int maxColumns = 16384;
    static constexpr int maxRows = 8192;
    static constexpr int maxLayers = 512;
};

/// Rows of a panorama of a volume `heightMM` high: round(height / 0.3), at least 1.
int panoramaRows(double heightMM);
/// Layers across the curve for a layer thickness: round(t / 0.3) for t > 0, else 1.
int panoramaLayers(double thicknessMM);

/// The panoramic image of `curve` in stored values: one column per 0.3 mm of arc, one row per
/// 0.3 mm of height (the first slice in the bottom row), each pixel the largest of the layer
/// samples across the curve, air where none fell inside. An empty curve gives the empty slice
/// (pixel size 1); a curve longer than the column limit gives it too. Empty when cancelled.
volume::Slice2D samplePanorama(const volume::Volume& volume, const volume::PanoramicCurve& curve, double thicknessMM,
                               const volume::VolumeWorkCancellation* cancellation = nullptr);

/// The display image of stored values with the volume's rescale and MONOCHROME1 flag.
std::optional<core::GrayImage> grayImage(const volume::Slice2D& slice, const volume::Volume& volume,
                                         const volume::SliceRenderer::Window& window);

/// What one filter pass works on, captured when it is started.
struct TintRequest {
    volume::Slice2D slice;
    volume::SliceRenderer::Window window;
    double slope = 1.0;
    double intercept = 0.0;
    bool inverted = false;
    std::int32_t mode = 0;
    float strength = 0.5f;
};

/// The display image of the request passed through the GPU filter (unfiltered when the
/// GPU cannot filter); nothing for an empty image, a window not wider than 0 or a
/// cancellation seen before or after the filter.
std::optional<core::GrayImage> tintPanorama(const TintRequest& request,
                                            const volume::VolumeWorkCancellation* cancellation = nullptr);

} // namespace quor::pano
