// SPDX-License-Identifier: LicenseRef-Quor
// An offscreen colour target: a 2-D texture with its framebuffer.
#pragma once

#include <QtCore/QByteArray>

#include <optional>

class QOpenGLFunctions_4_5_Core;

namespace quor::render {

/// A texture of one colour format attached to its own framebuffer. Plain handle:
/// made and released explicitly on the context that owns the framebuffer (the
/// GPU thread for offscreen renderers, a pane's context for that pane).
struct RenderTarget {
    unsigned int texture = 0;
    unsigned int framebuffer = 0;
    int width = 0;
    int height = 0;

    /// A complete target of `internalFormat` (GL_R8 or GL_RGBA8) labelled
    /// "<labelPrefix><width>×<height>"; nothing when GL cannot make it.
    static std::optional<RenderTarget> make(QOpenGLFunctions_4_5_Core& gl, int width, int height,
                                            unsigned int internalFormat, const QByteArray& labelPrefix);
    void release(QOpenGLFunctions_4_5_Core& gl) const;

    /// Sampler that reads 0 outside the texture (clamp to a zero border), linear,
    /// no mipmaps: sampling a volume outside its box gives stored value 0.
    static unsigned int makeClampToZeroSampler(QOpenGLFunctions_4_5_Core& gl);
    /// Linear sampler clamped to the edge, for the filter pass.
    static unsigned int makeEdgeSampler(QOpenGLFunctions_4_5_Core& gl);
};

} // namespace quor::render
