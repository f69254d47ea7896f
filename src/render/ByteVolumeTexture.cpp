// SPDX-License-Identifier: LicenseRef-Quor
#include "render/ByteVolumeTexture.h"

#include "anatomy/AnatomyTeethMap.h"
#include "anatomy/ExplodeSplit.h"
#include "anatomy/InteriorAir.h"
#include "anatomy/ToothShareGrid.h"
#include "desktop/GpuContext.h"

#include <QtOpenGL/QOpenGLFunctions_4_5_Core>

#include <algorithm>
#include <array>

namespace quor::render {

// Checks a block of cell bytes, uploads it as a 3-D texture on the shared GPU context and ties the
// texture's lifetime to a shared object. The named factories just pick sizes and a format, then go
// through make(), which returns null for any refusal. The upload runs as a GPU job that reports
// back through m_texture: zero afterwards means failure. The destructor queues the matching delete
// on the same context.
std::shared_ptr<const ByteVolumeTexture> ByteVolumeTexture::make(int width, int height, int depth,
                                                                 std::span<const std::uint8_t> values, Format format)
{
    // The side limits are tested first, so no negative side reaches the casts. The product is
    // formed in std::size_t because 2048 x 2048 x 2048 cells no longer fit a 32-bit int. A 4 x 3 x
    // 2 normalizedPair volume must bring exactly 48 bytes.
    if (std::min({width, height, depth}) < 1 || std::max({width, height, depth}) > maximumSide ||
        values.size() != static_cast<std::size_t>(bytesPerCell(format)) * static_cast<std::size_t>(width) *
                             static_cast<std::size_t>(height) * static_cast<std::size_t>(depth))
        return nullptr;
    desktop::GpuContext* context = desktop::GpuContext::shared();
    if (!context)
        return nullptr;
    std::shared_ptr<ByteVolumeTexture> made(new ByteVolumeTexture);
    made->m_format = format;
    made->m_size = {width, height, depth};
    const bool integer = format == Format::unsignedInteger;
    context->run([&](QOpenGLFunctions_4_5_Core& gl) {
        // Drains errors left by earlier jobs, so that the check after the upload sees just this
        // texture's errors.
        while (gl.glGetError() != GL_NO_ERROR) {
        }
        GLint limit = 0;
        gl.glGetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &limit);
        if (std::max({width, height, depth}) > limit)
            return;
        GLuint texture = 0;
        gl.glCreateTextures(GL_TEXTURE_3D, 1, &texture);
        if (!texture)
            return;
        made->m_texture = texture; // from here on the destructor deletes it
        const bool pair = format == Format::normalizedPair;
        gl.glTextureStorage3D(texture, 1, integer ? GL_R8UI : pair ? GL_RG8 : GL_R8, width, height, depth);
        // Rows are tightly packed. With GL's default alignment of 4, a row 5 bytes wide would be
        // read as 8 and the upload would run past the end of the values.
        gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        gl.glTextureSubImage3D(texture, 0, 0, 0, 0, width, height, depth,
                               integer ? GL_RED_INTEGER : pair ? GL_RG : GL_RED, GL_UNSIGNED_BYTE, values.data());
        // Integer textures are incomplete with linear filtering.
        const GLint filter = integer ? GL_NEAREST : GL_LINEAR;
        gl.glTextureParameteri(texture, GL_TEXTURE_MIN_FILTER, filter);
        gl.glTextureParameteri(texture, GL_TEXTURE_MAG_FILTER, filter);
        for (const GLenum wrap : std::array<GLenum, 3>{GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R})
            gl.glTextureParameteri(texture, wrap, GL_CLAMP_TO_EDGE);
        gl.glFinish();
        if (gl.glGetError() != GL_NO_ERROR) {
            // Cleared before the delete, so the destructor does not delete the same name again and
            // make() returns null.
            made->m_texture = 0;
            gl.glDeleteTextures(1, &texture);
        }
    });
    if (!made->m_texture)
        return nullptr;
    return made;
}

std::shared_ptr<const ByteVolumeTexture> ByteVolumeTexture::makeLabels(const anatomy::AnatomyTeethMap& map)
{
    return make(map.width, map.height, map.depth, map.labels, Format::unsignedInteger);
}

std::shared_ptr<const ByteVolumeTexture> ByteVolumeTexture::makeLabels(const anatomy::ToothSegMask& mask)
{
    return make(mask.size, mask.height, mask.depth, mask.labels, Format::unsignedInteger);
}

std::shared_ptr<const ByteVolumeTexture> ByteVolumeTexture::makeShare(const anatomy::ToothShareGrid& grid)
{
    return make(grid.width, grid.height, grid.depth, grid.values, Format::normalized);
}

std::shared_ptr<const ByteVolumeTexture> ByteVolumeTexture::makeMask(const anatomy::InteriorAir::Mask& mask)
{
    return make(mask.width, mask.height, mask.depth, mask.values, Format::normalized);
}

std::shared_ptr<const ByteVolumeTexture> ByteVolumeTexture::makeGlow(int width, int height, int depth,
                                                                     std::span<const std::uint8_t> bytes)
{
    return make(width, height, depth, bytes, Format::normalizedPair);
}

ByteVolumeTexture::~ByteVolumeTexture()
{
    desktop::GpuContext* context = desktop::GpuContext::shared();
    if (!context || !m_texture)
        return;
    // The name is captured by value because the job may run after this object is gone.
    context->submit([texture = m_texture](QOpenGLFunctions_4_5_Core& gl) { gl.glDeleteTextures(1, &texture); });
}

} // namespace quor::render
