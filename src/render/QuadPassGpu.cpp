// SPDX-License-Identifier: LicenseRef-Quor
#include "render/QuadPassGpu.h"

#include "desktop/ShaderLibrary.h"

#include <QtOpenGL/QOpenGLFunctions_4_5_Core>

namespace quor::render {

// Draws a renderer's picture as one quad into a pooled target and can run a filter quad over the
// result. A frame goes through acquire, then begin, which uploads the uniforms, then drawQuad with
// the renderer's program, optionally filter, and last finish. The order matters because begin and
// filter both use uniform binding 0, so the filter pass displaces the renderer's block. Targets
// the pool evicts on the way gather in the retired list and are deleted only in finish.
bool QuadPassGpu::isComplete() const
{
    return filterProgram && sampler && filterSampler && vertexArray && uniformBuffer && filterBuffer;
}

void QuadPassGpu::build(QOpenGLFunctions_4_5_Core& gl, std::size_t uniformBytes, const QString& filterLabel)
{
    filterProgram = desktop::ShaderLibrary::makeProgram(gl, QStringLiteral("vs_quad"), QStringLiteral("fs_imageFilter"),
                                                        filterLabel);
    sampler = RenderTarget::makeClampToZeroSampler(gl);
    filterSampler = RenderTarget::makeEdgeSampler(gl);
    gl.glCreateVertexArrays(1, &vertexArray);
    gl.glCreateBuffers(1, &uniformBuffer);
    gl.glCreateBuffers(1, &filterBuffer);
    // The storage is immutable, so the size given here bounds every later upload in begin; the
    // dynamic bit is what lets glNamedBufferSubData write to it.
    if (uniformBuffer)
        gl.glNamedBufferStorage(uniformBuffer, static_cast<GLsizei>(uniformBytes), nullptr, GL_DYNAMIC_STORAGE_BIT);
    if (filterBuffer)
        gl.glNamedBufferStorage(filterBuffer, sizeof(desktop::ImageFilterParams), nullptr, GL_DYNAMIC_STORAGE_BIT);
    gl.glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maximumTextureSize);
}

// GL ignores zero names, so a partly failed build can be released too. The fields keep their old
// names afterwards, so nothing may draw with them until build has run again.
void QuadPassGpu::release(QOpenGLFunctions_4_5_Core& gl)
{
    gl.glDeleteProgram(filterProgram);
    gl.glDeleteSamplers(1, &sampler);
    gl.glDeleteSamplers(1, &filterSampler);
    gl.glDeleteVertexArrays(1, &vertexArray);
    gl.glDeleteBuffers(1, &uniformBuffer);
    gl.glDeleteBuffers(1, &filterBuffer);
}

std::optional<RenderTarget> QuadPassGpu::acquire(QOpenGLFunctions_4_5_Core& gl, SizeKeyedPool<RenderTarget>& pool,
                                                 int width, int height, GLenum format, const QByteArray& label,
                                                 std::vector<RenderTarget>& retired)
{
    const auto acquired =
        pool.acquire(width, height, [&]() { return RenderTarget::make(gl, width, height, format, label); });
    if (!acquired)
        return std::nullopt;
    // A pass of this frame may still read the evicted target, so it is handed on instead of being
    // deleted here.
    if (acquired->evicted)
        retired.push_back(*acquired->evicted);
    return acquired->target;
}

void QuadPassGpu::begin(QOpenGLFunctions_4_5_Core& gl, const RenderTarget& target, const void* uniforms,
                        std::size_t uniformBytes) const
{
    gl.glNamedBufferSubData(uniformBuffer, 0, static_cast<GLsizei>(uniformBytes), uniforms);
    const GLfloat black[4] = {0.0F, 0.0F, 0.0F, 1.0F};
    gl.glClearNamedFramebufferfv(target.framebuffer, GL_COLOR, 0, black);
    gl.glBindBufferBase(GL_UNIFORM_BUFFER, 0, uniformBuffer);
}

void QuadPassGpu::drawQuad(QOpenGLFunctions_4_5_Core& gl, GLuint framebuffer, int width, int height,
                           GLuint program) const
{
    gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl.glViewport(0, 0, width, height);
    gl.glDisable(GL_BLEND);
    gl.glDisable(GL_DEPTH_TEST);
    gl.glDisable(GL_SCISSOR_TEST);
    gl.glUseProgram(program);
    // The core profile refuses to draw without a vertex array, even though no attributes are set
    // up here; the four strip vertices give the quad's two triangles.
    gl.glBindVertexArray(vertexArray);
    gl.glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

RenderTarget QuadPassGpu::filter(QOpenGLFunctions_4_5_Core& gl, SizeKeyedPool<RenderTarget>& pool,
                                 const RenderTarget& source, GLenum format, const QByteArray& label,
                                 const desktop::ImageFilterParams& params, std::vector<RenderTarget>& retired) const
{
    const auto filtered = acquire(gl, pool, source.width, source.height, format, label, retired);
    if (!filtered)
        return source;
    gl.glNamedBufferSubData(filterBuffer, 0, sizeof params, &params);
    gl.glBindBufferBase(GL_UNIFORM_BUFFER, 0, filterBuffer);
    gl.glBindTextureUnit(0, source.texture);
    gl.glBindSampler(0, filterSampler);
    drawQuad(gl, filtered->framebuffer, source.width, source.height, filterProgram);
    return *filtered;
}

void QuadPassGpu::finish(QOpenGLFunctions_4_5_Core& gl, std::initializer_list<GLuint> units,
                         const std::vector<RenderTarget>& retired)
{
    gl.glBindVertexArray(0);
    gl.glUseProgram(0);
    // A bound sampler overrides the texture's own parameters, so one left on a unit would change
    // how later draws read it. After filter the list has to include unit 0.
    for (GLuint unit : units) {
        gl.glBindSampler(unit, 0);
        gl.glBindTextureUnit(unit, 0);
    }
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    for (const RenderTarget& target : retired)
        target.release(gl);
}

} // namespace quor::render
