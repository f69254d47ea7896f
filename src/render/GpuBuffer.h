// SPDX-License-Identifier: LicenseRef-Quor
// Small helpers for the GL buffers and state of the mesh and volume renderers.
#pragma once

#include <QtCore/QByteArray>

#include <cstddef>
#include <span>

class QOpenGLFunctions_4_5_Core;

namespace quor::render::GpuBuffer {

/// An immutable buffer holding `bytes`, labelled; 0 when empty or when GL fails.
/// Call on the GPU thread.
unsigned int make(QOpenGLFunctions_4_5_Core& gl, std::span<const std::byte> bytes, const QByteArray& label);

/// A buffer of `size` bytes whose contents are replaced per draw (uniform blocks).
unsigned int makeDynamic(QOpenGLFunctions_4_5_Core& gl, std::size_t size, const QByteArray& label);

/// Replaces the contents of a dynamic buffer and binds it as uniform block `binding`.
void bindUniforms(QOpenGLFunctions_4_5_Core& gl, unsigned int buffer, unsigned int binding, const void* data,
                  std::size_t size);

void release(QOpenGLFunctions_4_5_Core& gl, unsigned int& buffer);

/// A sampler with the given filters and wrap on all three axes; its border colour is zero, so
/// "clamp to border" reads 0 outside a texture. 0 when GL gives none.
unsigned int makeSampler(QOpenGLFunctions_4_5_Core& gl, int minFilter, int magFilter, int wrap);
/// Deletes a texture (when there is one) and sets its name to 0.
void deleteTexture(QOpenGLFunctions_4_5_Core& gl, unsigned int& texture);
/// Leaves the shared GPU thread's context as GL's defaults have it for the other renderers:
/// samplers 0...10 unbound, no depth test (less, writes on), no blending or scissor, no
/// program, vertex array or framebuffer.
void restoreSharedState(QOpenGLFunctions_4_5_Core& gl);

/// Colour = source * alpha + destination * (1 - alpha); alpha = source + destination * (1 - alpha).
void setBlending(QOpenGLFunctions_4_5_Core& gl, bool on);

enum class DepthMode { lessEqualWrite, lessWrite, lessNoWrite, greaterNoWrite, alwaysNoWrite };
void setDepth(QOpenGLFunctions_4_5_Core& gl, DepthMode mode);

template <typename T>
std::span<const std::byte> bytesOf(std::span<const T> values)
{
    return std::as_bytes(values);
}

} // namespace quor::render::GpuBuffer
