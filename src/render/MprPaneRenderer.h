// SPDX-License-Identifier: LicenseRef-Quor
// The drawing coordinator of one live MPR pane.
#pragma once

#include "render/MprLiveParams.h"
#include "render/RenderTarget.h"

#include <QtCore/QSize>

#include <memory>
#include <optional>

class QOpenGLFunctions_4_5_Core;

namespace quor::render {

class VolumeTexture;

/// Holds what a live pane last drew from and decides, on every change of its
/// inputs, whether and how the pane redraws; then draws one frame on the pane's
/// context. Main thread only. The decision logic needs no GL, so it is driven
/// directly by tests; `draw` needs the pane's context current.
class MprPaneRenderer {
public:
    /// The inputs of one update of the pane.
    struct Inputs {
        bool viewerActive = true; ///< whether the enclosing viewer is active
        std::shared_ptr<const VolumeTexture> volume;
        std::shared_ptr<const VolumeTexture> overlayVolume;
        MprLiveParams params;
        bool active = true; ///< whether the pane follows changes of its inputs
    };

    enum class Outcome {
        detached,        ///< the viewer is inactive: the pane holds nothing and draws nothing
        ignored,         ///< an inactive pane with no draw owed keeps its last image
        unchanged,       ///< nothing that the image depends on changed
        redrawOnDisplay, ///< an active pane redraws on the next display cycle
        drawNow,         ///< an inactive pane owed a draw draws at once
    };

    /// Applies an update. `gpuAvailable` says whether a GPU context exists (the pane
    /// attaches to it); `drawableWidthPx` is the pane's current drawable width.
    Outcome update(const Inputs& inputs, bool gpuAvailable, int drawableWidthPx);
    /// The drawable changed size: a draw is owed.
    void drawableSizeChanged() { m_pendingInitialDraw = true; }
    /// Drops the inputs (the offscreen target is released by `releaseGpu`); a draw is owed.
    void reset();

    bool isAttached() const { return m_attached; }
    bool pendingInitialDraw() const { return m_pendingInitialDraw; }
    const std::optional<MprLiveParams>& params() const { return m_params; }
    const std::shared_ptr<const VolumeTexture>& volume() const { return m_volume; }

    /// Draws one frame into `framebuffer` of `drawable` pixels: the MPR pass, and
    /// when a filter mode is set, the filter pass through an offscreen target. The
    /// frame is black without inputs or without the live pipelines.
    void draw(QOpenGLFunctions_4_5_Core& gl, unsigned int framebuffer, QSize drawable, unsigned int vertexArray);
    /// Releases the offscreen target; call with the pane's context current.
    void releaseGpu(QOpenGLFunctions_4_5_Core& gl);

private:
    std::shared_ptr<const VolumeTexture> m_volume;
    std::shared_ptr<const VolumeTexture> m_overlayVolume;
    std::optional<MprLiveParams> m_params;
    bool m_pendingInitialDraw = true;
    bool m_attached = false;
    std::optional<RenderTarget> m_offscreen;
    unsigned int m_uniformBuffer = 0;
    unsigned int m_filterBuffer = 0;
};

} // namespace quor::render
