// SPDX-License-Identifier: LicenseRef-Quor
#include "desktop/ImageFilterGpu.h"

#include "desktop/GpuContext.h"
#include "desktop/ShaderLibrary.h"

#include <QtOpenGL/QOpenGLFunctions_4_5_Core>

#include <mutex>

namespace quor::desktop {

namespace {

// The program, sampler and empty vertex array, made once on the GPU thread and
// kept for the run. All zero when any of them could not be made.
struct FilterPipeline {
    GLuint program = 0;
    GLuint sampler = 0;
    GLuint vertexArray = 0;
    // Zero is GL's name for no object, so one missing part makes the whole pipeline unusable.
    bool isComplete() const { return program && sampler && vertexArray; }
};

// Makes the pipeline on the first call, which needs the context current, and hands out the same
// objects afterwards. A failed attempt is not repeated: call_once has run, and later calls get the
// zeros.
const FilterPipeline& filterPipeline(QOpenGLFunctions_4_5_Core& gl)
{
    static FilterPipeline pipeline;
    static std::once_flag once;
    std::call_once(once, [&gl] {
        FilterPipeline made;
        made.program = ShaderLibrary::makeProgram(gl, QStringLiteral("vs_quad"), QStringLiteral("fs_imageFilter"),
                                                  QStringLiteral("ImageFilterGPU"));
        gl.glCreateSamplers(1, &made.sampler);
        if (made.sampler) {
            // Reads between texel centres are blended, and reads past the border repeat the edge
            // pixel, so the filter gets no foreign values at the image's rim.
            gl.glSamplerParameteri(made.sampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            gl.glSamplerParameteri(made.sampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            gl.glSamplerParameteri(made.sampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            gl.glSamplerParameteri(made.sampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        }
        // A core profile refuses to draw without a bound vertex array, even when the draw has no
        // vertex attributes.
        gl.glCreateVertexArrays(1, &made.vertexArray);
        if (made.isComplete())
            pipeline = made;
    });
    return pipeline;
}

// Runs the pass; returns the packed result or nothing when a step fails.
std::optional<std::vector<std::uint8_t>> runFilterPass(QOpenGLFunctions_4_5_Core& gl, const FilterPipeline& pipeline,
                                                       const std::vector<std::uint8_t>& packed, int width, int height,
                                                       const ImageFilterParams& params)
{
    // Texture 0 holds the input and texture 1 receives the output, since a pass must not read the
    // texture it draws into.
    GLuint textures[2] = {0, 0};
    GLuint framebuffer = 0;
    GLuint uniforms = 0;
    gl.glCreateTextures(GL_TEXTURE_2D, 2, textures);
    gl.glCreateFramebuffers(1, &framebuffer);
    gl.glCreateBuffers(1, &uniforms);
    // Both ways out below call this, so the objects of one pass do not pile up in the long-lived
    // context. GL ignores names that are zero.
    auto release = [&] {
        gl.glDeleteBuffers(1, &uniforms);
        gl.glDeleteFramebuffers(1, &framebuffer);
        gl.glDeleteTextures(2, textures);
    };

    gl.glTextureStorage2D(textures[0], 1, GL_R8, width, height);
    gl.glTextureStorage2D(textures[1], 1, GL_R8, width, height);
    // The rows carry no padding. With GL's default alignment of 4, a row 5 pixels wide would be
    // read as 8 bytes and the image would come out slanted.
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.glTextureSubImage2D(textures[0], 0, 0, 0, width, height, GL_RED, GL_UNSIGNED_BYTE, packed.data());
    gl.glNamedFramebufferTexture(framebuffer, GL_COLOR_ATTACHMENT0, textures[1], 0);
    // This also catches an output texture that got no storage, before anything is drawn into it.
    if (gl.glCheckNamedFramebufferStatus(framebuffer, GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        release();
        return std::nullopt;
    }
    gl.glNamedBufferData(uniforms, sizeof params, &params, GL_STREAM_DRAW);

    gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl.glViewport(0, 0, width, height);
    // Blending or a depth test left on by an earlier job would alter or drop the filtered pixels.
    gl.glDisable(GL_BLEND);
    gl.glDisable(GL_DEPTH_TEST);
    gl.glUseProgram(pipeline.program);
    gl.glBindBufferBase(GL_UNIFORM_BUFFER, 0, uniforms);
    gl.glBindTextureUnit(0, textures[0]);
    gl.glBindSampler(0, pipeline.sampler);
    gl.glBindVertexArray(pipeline.vertexArray);
    // Four vertices make two triangles; no vertex buffer is set up, so the vertex shader gets no
    // attributes.
    gl.glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);

    std::vector<std::uint8_t> result(packed.size());
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Reading back into client memory waits until the draw is finished. The size passed makes GL
    // raise an error rather than write past the end of the vector.
    gl.glGetTextureImage(textures[1], 0, GL_RED, GL_UNSIGNED_BYTE, static_cast<GLsizei>(result.size()), result.data());

    // The context is shared by all jobs, so the bindings go back to zero before the objects behind
    // them are deleted.
    gl.glBindVertexArray(0);
    gl.glBindSampler(0, 0);
    gl.glBindTextureUnit(0, 0);
    gl.glUseProgram(0);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    const bool failed = gl.glGetError() != GL_NO_ERROR;
    release();
    if (failed)
        return std::nullopt;
    return result;
}

} // namespace

core::GrayImage ImageFilterGpu::apply(const core::GrayImage& image, std::int32_t mode, float strength)
{
    // Tested before the context is asked for, so a call with nothing to filter does not cause one
    // to be made. It also keeps zero sizes out of the divisions below.
    if (mode == 0 || image.isEmpty())
        return image;
    GpuContext* context = GpuContext::shared();
    if (!context)
        return image;

    const int width = image.width();
    const int height = image.height();
    const std::vector<std::uint8_t> packed = image.packedPixels();
    // An image of 500 x 250 pixels gives steps of 0.002 and 0.004, the distance to the next pixel
    // in texture coordinates.
    const ImageFilterParams params{1.0f / static_cast<float>(width), 1.0f / static_cast<float>(height), strength, mode};

    std::optional<std::vector<std::uint8_t>> result;
    // The job may capture locals by reference because run returns only after the job is done or
    // refused.
    context->run([&](QOpenGLFunctions_4_5_Core& gl) {
        const FilterPipeline& pipeline = filterPipeline(gl);
        if (pipeline.isComplete())
            result = runFilterPass(gl, pipeline, packed, width, height, params);
    });
    // Still empty when the job was refused, the pipeline is incomplete or the pass failed, so the
    // return value of run need not be looked at.
    if (!result)
        return image;
    return core::GrayImage(width, height, std::move(*result));
}

} // namespace quor::desktop
