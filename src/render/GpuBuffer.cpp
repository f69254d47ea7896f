// SPDX-License-Identifier: LicenseRef-Quor
#include "render/GpuBuffer.h"

#include <QtOpenGL/QOpenGLFunctions_4_5_Core>

#include <limits>

namespace quor::render::GpuBuffer {

// Wraps the GL 4.5 calls that create, fill and delete buffers, samplers and textures, and that
// switch blending and depth state. A buffer from makeDynamic goes to bindUniforms for each update
// and finally to release. A name of 0 stands for no object: the creating functions return it on
// failure and the deleting ones accept it. State set by setBlending and setDepth persists until
// changed again or reset by restoreSharedState.
unsigned int make(QOpenGLFunctions_4_5_Core& gl, std::span<const std::byte> bytes, const QByteArray& label)
{
    // Qt's entry points take the size as a GLsizei.
    if (bytes.empty() || bytes.size() > static_cast<std::size_t>(std::numeric_limits<GLsizei>::max()))
        return 0;
    GLuint buffer = 0;
    gl.glCreateBuffers(1, &buffer);
    if (!buffer)
        return 0;
    // With flags of 0 the storage cannot be rewritten through glNamedBufferSubData, so such a
    // buffer must not be passed to bindUniforms.
    gl.glNamedBufferStorage(buffer, static_cast<GLsizei>(bytes.size()), bytes.data(), 0);
    // The buffer name already exists when the allocation fails, so it is deleted here instead of
    // leaking.
    if (gl.glGetError() != GL_NO_ERROR) {
        gl.glDeleteBuffers(1, &buffer);
        return 0;
    }
    if (!label.isEmpty())
        gl.glObjectLabel(GL_BUFFER, buffer, static_cast<GLsizei>(label.size()), label.constData());
    return buffer;
}

unsigned int makeDynamic(QOpenGLFunctions_4_5_Core& gl, std::size_t size, const QByteArray& label)
{
    GLuint buffer = 0;
    gl.glCreateBuffers(1, &buffer);
    if (!buffer)
        return 0;
    // A null pointer allocates without filling; the contents are undefined until bindUniforms
    // writes them.
    gl.glNamedBufferData(buffer, static_cast<GLsizei>(size), nullptr, GL_STREAM_DRAW);
    gl.glObjectLabel(GL_BUFFER, buffer, static_cast<GLsizei>(label.size()), label.constData());
    return buffer;
}

void bindUniforms(QOpenGLFunctions_4_5_Core& gl, unsigned int buffer, unsigned int binding, const void* data,
                  std::size_t size)
{
    // `size` must fit the size given to makeDynamic. GL keeps command order, so draws issued
    // earlier still see the old contents.
    gl.glNamedBufferSubData(buffer, 0, static_cast<GLsizei>(size), data);
    gl.glBindBufferRange(GL_UNIFORM_BUFFER, binding, buffer, 0, static_cast<GLsizeiptr>(size));
}

void release(QOpenGLFunctions_4_5_Core& gl, unsigned int& buffer)
{
    if (buffer)
        gl.glDeleteBuffers(1, &buffer);
    // Clearing the caller's name makes a second release do nothing.
    buffer = 0;
}

void setBlending(QOpenGLFunctions_4_5_Core& gl, bool on)
{
    if (!on) {
        gl.glDisable(GL_BLEND);
        return;
    }
    gl.glEnable(GL_BLEND);
    gl.glBlendEquation(GL_FUNC_ADD);
    // Alpha uses GL_ONE for the source so that coverage accumulates: 0.5 over 0.5 gives 0.75,
    // where the colour factors would give 0.5.
    gl.glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

void setDepth(QOpenGLFunctions_4_5_Core& gl, DepthMode mode)
{
    // The test stays enabled in every mode; alwaysNoWrite passes all fragments through its compare
    // function instead.
    gl.glEnable(GL_DEPTH_TEST);
    switch (mode) {
    case DepthMode::lessEqualWrite:
        gl.glDepthFunc(GL_LEQUAL);
        gl.glDepthMask(GL_TRUE);
        break;
    case DepthMode::lessWrite:
        gl.glDepthFunc(GL_LESS);
        gl.glDepthMask(GL_TRUE);
        break;
    case DepthMode::lessNoWrite:
        gl.glDepthFunc(GL_LESS);
        gl.glDepthMask(GL_FALSE);
        break;
    case DepthMode::greaterNoWrite:
        gl.glDepthFunc(GL_GREATER);
        gl.glDepthMask(GL_FALSE);
        break;
    case DepthMode::alwaysNoWrite:
        gl.glDepthFunc(GL_ALWAYS);
        gl.glDepthMask(GL_FALSE);
        break;
    }
}

unsigned int makeSampler(QOpenGLFunctions_4_5_Core& gl, int minFilter, int magFilter, int wrap)
{
    GLuint sampler = 0;
    gl.glCreateSamplers(1, &sampler);
    if (!sampler)
        return 0;
    gl.glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, minFilter);
    gl.glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, magFilter);
    for (GLenum axis : {GLenum{GL_TEXTURE_WRAP_S}, GLenum{GL_TEXTURE_WRAP_T}, GLenum{GL_TEXTURE_WRAP_R}})
        gl.glSamplerParameteri(sampler, axis, wrap);
    const GLfloat zero[4] = {0, 0, 0, 0};
    gl.glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, zero);
    return sampler;
}

void deleteTexture(QOpenGLFunctions_4_5_Core& gl, unsigned int& texture)
{
    if (texture)
        gl.glDeleteTextures(1, &texture);
    texture = 0;
}

void restoreSharedState(QOpenGLFunctions_4_5_Core& gl)
{
    // Covers units 0 to 10 only; a sampler bound to a higher unit would stay bound.
    gl.glBindSamplers(0, 11, nullptr);
    gl.glDisable(GL_DEPTH_TEST);
    gl.glDepthFunc(GL_LESS);
    gl.glDepthMask(GL_TRUE);
    gl.glDisable(GL_BLEND);
    gl.glDisable(GL_SCISSOR_TEST);
    gl.glUseProgram(0);
    gl.glBindVertexArray(0);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

} // namespace quor::render::GpuBuffer
