// SPDX-License-Identifier: LicenseRef-Quor
// What the MPR and panorama renderers share on the GPU: a quad drawn into a pooled
// target, the optional image-filter pass over it and the objects both passes use.
#pragma once

#include "desktop/GpuContext.h"
#include "desktop/ImageFilterGpu.h"
#include "render/RenderTarget.h"
#include "render/SizeKeyedPool.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtGui/qopengl.h>

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

class QOpenGLFunctions_4_5_Core;

namespace quor::render {

/// The objects of one renderer's quad passes besides its own programs: the volume sampler,
/// the image filter's program, sampler and parameter buffer, the vertex array and a uniform
/// buffer of the renderer's uniform block. Built and released inside GPU jobs.
struct QuadPassGpu {
    GLuint filterProgram = 0;
    GLuint sampler = 0;
    GLuint filterSampler = 0;
    GLuint vertexArray = 0;
    GLuint uniformBuffer = 0;
    GLuint filterBuffer = 0;
    GLint maximumTextureSize = 0;

    bool isComplete() const;
    /// `uniformBytes` is the size of the renderer's uniform block; `filterLabel` names the filter
    /// program in the shader log.
    void build(QOpenGLFunctions_4_5_Core& gl, std::size_t uniformBytes, const QString& filterLabel);
    void release(QOpenGLFunctions_4_5_Core& gl);

    /// A target of `pool` of that size, made with `format` and `label` on a miss; a target the
    /// pool drops goes to `retired`, released by the caller once the draw has used it.
    static std::optional<RenderTarget> acquire(QOpenGLFunctions_4_5_Core& gl, SizeKeyedPool<RenderTarget>& pool,
                                               int width, int height, GLenum format, const QByteArray& label,
                                               std::vector<RenderTarget>& retired);
    /// Clears `target` to black and binds `uniforms` (the renderer's block) at uniform binding 0.
    void begin(QOpenGLFunctions_4_5_Core& gl, const RenderTarget& target, const void* uniforms,
               std::size_t uniformBytes) const;
    /// Draws the quad with `program` into `framebuffer`.
    void drawQuad(QOpenGLFunctions_4_5_Core& gl, GLuint framebuffer, int width, int height, GLuint program) const;
    /// Runs the image filter over `source` into a target of `pool`; `source` itself when no
    /// target can be made.
    RenderTarget filter(QOpenGLFunctions_4_5_Core& gl, SizeKeyedPool<RenderTarget>& pool, const RenderTarget& source,
                        GLenum format, const QByteArray& label, const desktop::ImageFilterParams& params,
                        std::vector<RenderTarget>& retired) const;
    /// Unbinds the vertex array, program, framebuffer and the texture `units`, then releases
    /// the `retired` targets.
    static void finish(QOpenGLFunctions_4_5_Core& gl, std::initializer_list<GLuint> units,
                       const std::vector<RenderTarget>& retired);
};

/// A renderer's GPU objects built on the shared context; nothing without one.
template <typename Gpu>
std::unique_ptr<Gpu> buildOnSharedContext()
{
    desktop::GpuContext* context = desktop::GpuContext::shared();
    if (!context)
        return nullptr;
    auto gpu = std::make_unique<Gpu>();
    context->run([&](QOpenGLFunctions_4_5_Core& gl) { gpu->build(gl); });
    return gpu;
}

/// Releases what `buildOnSharedContext` made, on the shared context.
template <typename Gpu>
void releaseOnSharedContext(const std::unique_ptr<Gpu>& gpu)
{
    desktop::GpuContext* context = desktop::GpuContext::shared();
    if (!context || !gpu)
        return;
    context->run([&gpu](QOpenGLFunctions_4_5_Core& gl) { gpu->release(gl); });
}

} // namespace quor::render
