// SPDX-License-Identifier: LicenseRef-Quor
#include "render/RenderTarget.h"

#include <QtOpenGL/QOpenGLFunctions_4_5_Core>

namespace quor::render {

// Makes and frees a texture paired with its framebuffer, and makes the two samplers that differ in
// what a read outside the texture returns. make creates both names, gives the texture its storage,
// attaches it and checks the result. On failure it releases what exists and returns nothing, so a
// returned target is ready to draw into.
std::optional<RenderTarget> RenderTarget::make(QOpenGLFunctions_4_5_Core& gl, int width, int height,
                                               unsigned int internalFormat, const QByteArray& labelPrefix)
{
    // GL keeps errors until they are read, so older ones are drained first; otherwise the check
    // below would blame this target for them.
    while (gl.glGetError() != GL_NO_ERROR) {
    }
    RenderTarget target;
    target.width = width;
    target.height = height;
    gl.glCreateTextures(GL_TEXTURE_2D, 1, &target.texture);
    gl.glCreateFramebuffers(1, &target.framebuffer);
    if (!target.texture || !target.framebuffer) {
        target.release(gl);
        return std::nullopt;
    }
    gl.glTextureStorage2D(target.texture, 1, internalFormat, width, height);
    gl.glNamedFramebufferTexture(target.framebuffer, GL_COLOR_ATTACHMENT0, target.texture, 0);
    if (gl.glGetError() != GL_NO_ERROR ||
        gl.glCheckNamedFramebufferStatus(target.framebuffer, GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        target.release(gl);
        return std::nullopt;
    }
    const QByteArray label = labelPrefix + QByteArray::number(width) + "×" + QByteArray::number(height);
    gl.glObjectLabel(GL_TEXTURE, target.texture, static_cast<GLsizei>(label.size()), label.constData());
    return target;
}

// Copies of the handle share the same GL names and the fields are not cleared, so only one copy
// may be released, and only once.
void RenderTarget::release(QOpenGLFunctions_4_5_Core& gl) const
{
    if (framebuffer)
        gl.glDeleteFramebuffers(1, &framebuffer);
    if (texture)
        gl.glDeleteTextures(1, &texture);
}

unsigned int RenderTarget::makeClampToZeroSampler(QOpenGLFunctions_4_5_Core& gl)
{
    GLuint sampler = 0;
    gl.glCreateSamplers(1, &sampler);
    if (!sampler)
        return 0;
    const GLfloat zero[4] = {0.0F, 0.0F, 0.0F, 0.0F};
    gl.glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Linear filtering blends into the border: a sample exactly on the volume's face, halfway
    // between an edge texel of 100 and the border's 0, gives 50.
    gl.glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
    gl.glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
    gl.glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_BORDER);
    gl.glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, zero);
    return sampler;
}

unsigned int RenderTarget::makeEdgeSampler(QOpenGLFunctions_4_5_Core& gl)
{
    GLuint sampler = 0;
    gl.glCreateSamplers(1, &sampler);
    if (!sampler)
        return 0;
    gl.glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Here the edge texel is repeated instead, so a 100 at the rim stays 100 rather than fading
    // towards 0.
    gl.glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return sampler;
}

} // namespace quor::render
