// SPDX-License-Identifier: LicenseRef-Quor
// The MPR and panorama images drawn on the CPU when the GPU cannot draw them.
#pragma once

#include "core/GrayImage.h"
#include "render/MprRequest.h"

#include <QtGui/QImage>

#include <cstdint>
#include <optional>

namespace quor::volume {
struct Volume;
struct PanoramicCurve;
} // namespace quor::volume

namespace quor::render {

/// What a pane draws when there is no GPU context or the volume does not fit
/// the GPU (no `VolumeTexture`): the same images as `MprRenderer` and
/// `PanoramaRenderer`, made from the `Volume` with the volume engine's CPU
/// resampling and window/level, filtered with the CPU filters; a second study
/// is blended in only by the overload that is given its volume. Pure functions of their inputs, safe on any thread;
/// rows run in parallel.
class CpuFallbackRenderer {
public:
    /// The MPR image of `request` (QImage::Format_Grayscale8), or nothing when the
    /// request is not drawable or the volume is inconsistent or has a spacing that
    /// is not finite and positive. Samples sit where the
    /// GPU renderer puts them; outside the volume reads as stored value 0.
    static std::optional<QImage> mpr(const volume::Volume& volume, const MprRequest& request);

    /// The same image with `overlay` blended in as the GPU renderer blends the request's
    /// `overlay` (QImage::Format_RGB32): the overlay sampled at the request's sample points
    /// carried by the overlay matrix (edges clamped), windowed and tinted, mixed over the gray
    /// image or alone for `solo`. Gray only without an overlay record or volume.
    static std::optional<QImage> mpr(const volume::Volume& volume, const volume::Volume* overlay,
                                     const MprRequest& request);

    /// The panorama `PanoramaRenderer::render` would draw, or nothing for the same
    /// refusals (and images above 16384 pixels a side).
    static std::optional<core::GrayImage> panorama(const volume::Volume& volume, const volume::PanoramicCurve& curve,
                                                   std::int32_t filterMode, double pixelMM, double thicknessMM,
                                                   double windowCenter, double windowWidth, float filterStrength);
};

} // namespace quor::render
