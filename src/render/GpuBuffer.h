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
