// SPDX-License-Identifier: LicenseRef-Quor
// The fourth pane's panoramic picture, drawn again only when what it is drawn from changed.
#pragma once

#include "volume/PanoramicCurve.h"
#include "volume/SliceRenderer.h"

#include <QtGui/QImage>

#include <memory>
#include <optional>

namespace quor::volume {
struct Volume;
}

namespace quor::render {
class VolumeTexture;
}

namespace quor::workspace {

/// Keeps the last panorama with what it was drawn from. The panes are rebuilt on every
/// change of the workspace (each step of a crosshair drag) and a panorama, above all one
/// drawn on the CPU, takes far longer than a frame: it is drawn only when its source
/// changed. The volume and texture are held weakly, so a dropped volume is not kept
/// alive here. Main thread only (the GPU renderer is).
class PanoramaPicture {
public:
    struct Source {
        std::weak_ptr<const volume::Volume> volume;
        std::weak_ptr<const render::VolumeTexture> texture;
        volume::PanoramicCurve curve;
        int filterMode = 0;
        double pixelMM = 0.3;
        double slabMM = 0.0;
        volume::SliceRenderer::Window window;
        float filterStrength = 0.0F;

        /// The same volume and texture objects (or both absent) and equal values.
        bool operator==(const Source& other) const;
    };

    /// The picture of `source`, the same QImage as last time while `source` is unchanged:
    /// drawn on the GPU, or on the CPU when there is no volume texture. Nothing for an arch
    /// of fewer than two points, a volume that is gone, or an image the renderer refused.
    std::optional<QImage> of(const Source& source);

private:
    static std::optional<QImage> draw(const Source& source);

    std::optional<Source> m_source;
    std::optional<QImage> m_picture;
};

} // namespace quor::workspace
