// SPDX-License-Identifier: LicenseRef-Quor
// Where the 2-D slice panes draw (on the GPU, or from their CPU renderers on a software GL) and
// how the 3-D panes show their frames (a GL widget, or an image read back on a software GL).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quor::desktop {

/// Whether an OpenGL renderer name (GL_RENDERER) names a software rasteriser: Mesa's
/// llvmpipe, softpipe or swrast, whatever the case. Such a "GPU" draws a slice slower than
/// the CPU renderer and composes every GL widget into the window on the CPU as well.
bool isSoftwareRenderer(std::string_view renderer);

/// Whether 2-D slice panes draw on the GPU (live GL widgets, GPU still images) for a
/// context of `renderer` and the QUOR_SLICE_PANES setting `setting`: "gpu" or "cpu" force
/// that path; anything else (unset) draws on the GPU unless the renderer is a software one.
bool slicePanesOnGpuFor(std::string_view renderer, std::string_view setting);

/// The program's choice for the shared GPU context and the environment. Before the context
/// exists (or without one) it answers for a hardware GPU: panes then have no texture anyway.
/// The 3-D views draw on the GPU whatever this says. Main thread.
bool slicePanesOnGpu();

/// `texture` when slice panes draw on the GPU, else none: what a 2-D slice pane is handed
/// so that on a software GL it draws from its CPU renderer and makes no GL widget.
template <class Texture>
std::shared_ptr<const Texture> slicePaneTexture(std::shared_ptr<const Texture> texture)
{
    return slicePanesOnGpu() ? std::move(texture) : nullptr;
}

/// Whether a 3-D pane shows its frames as images read back from the GPU thread, in a plain
/// widget, for a context of `renderer` and the QUOR_VOLUME_PANE setting `setting`: "image" or
/// "gl" force that path; anything else (unset) reads back on a software renderer only. A GL
/// widget makes Qt compose the whole window through GL, which on a software renderer holds a
/// context of its own, the window's picture as a texture and the pane's framebuffer in the
/// process (some 20 MB), while the pane's frame is drawn on the GPU thread either way.
bool volumePaneDrawsImagesFor(std::string_view renderer, std::string_view setting);

/// The program's choice for the shared GPU context (made here when it is not yet) and the
/// environment; without a context, no image path (the pane draws nothing then). Main thread.
bool volumePaneDrawsImages();

/// Tests: the renderer name `slicePanesOnGpu` and `volumePaneDrawsImages` read in place of the context's (none: the
/// context's again).
void setRendererNameForTesting(std::optional<std::string> renderer);

} // namespace quor::desktop
