// SPDX-License-Identifier: LicenseRef-Quor
#include "render/TransferFunctionTexture.h"

#include "desktop/GpuContext.h"

#include <QtOpenGL/QOpenGLFunctions_4_5_Core>

namespace quor::render {

namespace {
// Uploads a baked table into an immutable GL texture and ties the texture's lifetime to a shared
// object. Creation runs through the shared GPU context and hands out the object only once a
// texture name is stored; destruction submits the deletion to the same context. The byte count is
// 256 texels of four channels.
constexpr std::size_t kTableBytes = 256 * 4;
}

std::shared_ptr<const TransferFunctionTexture> TransferFunctionTexture::make(const std::string& name,
                                                                             std::span<const std::uint8_t> table,
                                                                             float huMin, float huMax)
{
    desktop::GpuContext* context = desktop::GpuContext::shared();
    if (!context || table.size() < kTableBytes)
        return nullptr;
    // The constructor is private, so std::make_shared could not reach it.
    std::shared_ptr<TransferFunctionTexture> made(new TransferFunctionTexture);
    made->m_huMin = huMin;
    made->m_huMax = huMax;
    made->m_name = name;
    // The job captures locals by reference and its result is read right after, so it has to finish
    // before run returns.
    context->run([&](QOpenGLFunctions_4_5_Core& gl) {
        GLuint texture = 0;
        gl.glCreateTextures(GL_TEXTURE_1D, 1, &texture);
        if (!texture)
            return;
        gl.glTextureStorage1D(texture, 1, GL_RGBA8, 256);
        const std::string label = "TF LUT " + name;
        gl.glObjectLabel(GL_TEXTURE, texture, static_cast<GLsizei>(label.size()), label.data());
        gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        gl.glTextureSubImage1D(texture, 0, 0, 256, GL_RGBA, GL_UNSIGNED_BYTE, table.data());
        gl.glTextureParameteri(texture, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl.glTextureParameteri(texture, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl.glTextureParameteri(texture, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        if (gl.glGetError() != GL_NO_ERROR) {
            // Leaves m_texture at 0, which makes the function return null and the destructor do
            // nothing.
            gl.glDeleteTextures(1, &texture);
            return;
        }
        made->m_texture = texture;
    });
    if (!made->m_texture)
        return nullptr;
    return made;
}

TransferFunctionTexture::~TransferFunctionTexture()
{
    if (!m_texture)
        return;
    if (desktop::GpuContext* context = desktop::GpuContext::shared()) {
        // Copied by value, because the job may run after this object is gone.
        const GLuint texture = m_texture;
        context->submit([texture](QOpenGLFunctions_4_5_Core& gl) { gl.glDeleteTextures(1, &texture); });
    }
}

} // namespace quor::render
