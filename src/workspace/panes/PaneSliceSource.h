// SPDX-License-Identifier: LicenseRef-Quor
// The slice image, the live parameters and the density probe of one slice pane.
#pragma once

#include "core/Vec3.h"
#include "render/MprLiveParams.h"
#include "render/MprRequest.h"
#include "volume/SliceRenderer.h"

#include <QtCore/QPointF>
#include <QtCore/QSizeF>
#include <QtGui/QImage>

#include <cstdint>
#include <memory>
#include <optional>

namespace quor::volume {
struct Volume;
}
namespace quor::render {
class VolumeTexture;
}

namespace quor::workspace {

/// The values a pane's image and probe are made from, captured when the pane is built:
/// the plane (centre and unit axes, volume millimetres), its scale, the display window,
/// slab and filter. `renderImage` draws on the GPU with the shared MPR renderer when a
/// volume texture exists, else on the CPU with the fallback renderer (the same image the
/// GPU would draw). Main thread.
struct PaneSliceSource {
    core::Vec3 center;
    core::Vec3 u{1, 0, 0};
    core::Vec3 v{0, 1, 0};
    core::Vec3 n{0, 0, 1};
    double pixelMMperPt = 1.0;
    std::shared_ptr<const render::VolumeTexture> texture;
    std::shared_ptr<const volume::Volume> volume;
    volume::SliceRenderer::Window window{400.0, 1500.0};
    double slabMM = 0.0;
    render::MprSlabMode slabMode = render::MprSlabMode::mip;
    std::int32_t filterMode = 0;
    float filterStrength = 0.5F;
    /// A second study blended over the slice (its texture and how it is laid over).
    std::shared_ptr<const render::VolumeTexture> overlayTexture;
    std::optional<render::MprOverlayParams> overlay;
    /// Brings this volume's densities to another study's scale; identity by default.
    render::DensityMap densityMap = render::kIdentityDensityMap;

    /// Equal sources (the same volume and textures, not equal copies) draw the same images.
    bool operator==(const PaneSliceSource&) const = default;

    /// The request of a pane of `size` points at `scale` pixels per point: pixel counts
    /// rounded half away from zero and at least 1, pixel size `pixelMMperPt / scale`.
    render::MprRequest request(QSizeF size, double scale) const;
    /// The still slice image, or none (no volume, a window width not above 0, a GPU failure).
    std::optional<QImage> renderImage(QSizeF size, double scale) const;
    /// Starts the image of `renderImage(size, scale)` off the main thread: on the GPU
    /// thread with a volume texture, else on the task pool (`CpuSliceStills`).
    void prefetchImage(QSizeF size, double scale) const;
    /// The live pane's parameters for a pane of `size` points.
    render::MprLiveParams liveParams(QSizeF size) const;
    /// HU under a normalised pane point of a pane `widthMM` x `heightMM`: none outside
    /// the volume box (its faces are inside) or when the value is not finite.
    std::optional<int> huForPoint(QPointF point, double widthMM, double heightMM) const;
};

} // namespace quor::workspace
