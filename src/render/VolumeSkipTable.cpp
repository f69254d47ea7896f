// SPDX-License-Identifier: LicenseRef-Quor
#include "render/VolumeSkipTable.h"

#include "desktop/ShaderLibrary.h"
#include "render/GpuBuffer.h"
#include "render/TransferFunctionTexture.h"
#include "render/VolumeTexture.h"

#include <QtOpenGL/QOpenGLFunctions_4_5_Core>

#include <cstdint>
#include <vector>

namespace quor::render {

void VolumeSkipTable::initialise(QOpenGLFunctions_4_5_Core& gl)
{
    m_program = desktop::ShaderLibrary::makeComputeProgram(gl, QStringLiteral("cs_volumeBlockMax"));
}

void VolumeSkipTable::update(QOpenGLFunctions_4_5_Core& gl, const std::shared_ptr<const VolumeTexture>& volume,
                             const std::shared_ptr<const TransferFunctionTexture>& transfer)
{
    if (m_transferID != transfer.get() || m_transfer.lock() != transfer) {
        m_transferID = transfer.get();
        m_transfer = transfer;
        m_visibleHU.reset();
        // The texture interpolates between entries: the entry before the first visible one counts.
        std::vector<std::uint8_t> table(1024, 0);
        gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
        gl.glGetTextureImage(transfer->texture(), 0, GL_RGBA, GL_UNSIGNED_BYTE, 1024, table.data());
        for (int i = 0; i < 256; ++i)
            if (table[static_cast<std::size_t>(i) * 4 + 3] > 0) {
                if (i > 0)
                    m_visibleHU = transfer->huMin() + (transfer->huMax() - transfer->huMin()) * static_cast<float>(i - 1) / 256.0f;
                break;
            }
    }
    if (m_volumeID == volume.get() && m_volume.lock() == volume)
        return;
    m_volumeID = volume.get();
    m_volume = volume;
    GpuBuffer::deleteTexture(gl, m_texture);
    ++m_revision;
    if (!m_program)
        return;
    const auto blocks = [](std::int32_t side) { return (side + 7) / 8; };
    const GLsizei bx = blocks(volume->dimsVox[0]);
    const GLsizei by = blocks(volume->dimsVox[1]);
    const GLsizei bz = blocks(volume->dimsVox[2]);
    gl.glCreateTextures(GL_TEXTURE_3D, 1, &m_texture);
    // Half floats hold every maximum exactly: the volume texture holds half floats.
    gl.glTextureStorage3D(m_texture, 1, GL_R16F, bx, by, bz);
    gl.glProgramUniform1i(m_program, 0, m_border);
    gl.glUseProgram(m_program);
    gl.glBindTextureUnit(0, volume->texture());
    gl.glBindSampler(0, 0);
    gl.glBindImageTexture(0, m_texture, 0, GL_TRUE, 0, GL_WRITE_ONLY, GL_R16F);
    gl.glDispatchCompute(static_cast<GLuint>((bx + 3) / 4), static_cast<GLuint>((by + 3) / 4),
                         static_cast<GLuint>((bz + 3) / 4));
    gl.glMemoryBarrier(GL_TEXTURE_FETCH_BARRIER_BIT);
    gl.glBindImageTexture(0, 0, 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_R16F);
    gl.glUseProgram(0);
    if (gl.glGetError() != GL_NO_ERROR)
        GpuBuffer::deleteTexture(gl, m_texture);
}

void VolumeSkipTable::releaseTexture(QOpenGLFunctions_4_5_Core& gl)
{
    GpuBuffer::deleteTexture(gl, m_texture);
    m_volumeID = nullptr;
    m_volume.reset();
    m_transferID = nullptr;
    m_transfer.reset();
    m_visibleHU.reset();
}

void VolumeSkipTable::release(QOpenGLFunctions_4_5_Core& gl)
{
    releaseTexture(gl);
    if (m_program)
        gl.glDeleteProgram(m_program);
    m_program = 0;
}

} // namespace quor::render
