// SPDX-License-Identifier: LicenseRef-Quor
// What a ray-marching pass needs to skip empty space: the largest value of every 8-voxel
// block of its volume and the lowest HU its transfer function shows.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

class QOpenGLFunctions_4_5_Core;

namespace quor::render {

class TransferFunctionTexture;
class VolumeTexture;

/// The block maxima (an R16F 3-D texture made by "cs_volumeBlockMax", `border` voxels around
/// each block included) and the visible-HU threshold, remade only when the volume or the
/// transfer function object changes. Every member runs on the GPU thread.
class VolumeSkipTable {
public:
    /// `border`: one voxel for level-0 trilinear samples, more for passes that read the
    /// smoothed levels.
    explicit VolumeSkipTable(int border) : m_border(border) {}

    /// Builds the compute program on the current context.
    void initialise(QOpenGLFunctions_4_5_Core& gl);
    /// Brings the table up to date; leaves no program bound.
    void update(QOpenGLFunctions_4_5_Core& gl, const std::shared_ptr<const VolumeTexture>& volume,
                const std::shared_ptr<const TransferFunctionTexture>& transfer);
    /// Drops the texture and forgets both objects (the next update remakes it).
    void releaseTexture(QOpenGLFunctions_4_5_Core& gl);
    /// `releaseTexture` and the program.
    void release(QOpenGLFunctions_4_5_Core& gl);

    unsigned int texture() const { return m_texture; }
    const std::optional<float>& visibleHU() const { return m_visibleHU; }
    bool usable() const { return m_texture && m_visibleHU; }
    /// Counts the textures made so far: a table derived from this one is stale when it differs.
    std::uint64_t revision() const { return m_revision; }

private:
    int m_border;
    unsigned int m_program = 0;
    unsigned int m_texture = 0;
    const VolumeTexture* m_volumeID = nullptr;
    std::weak_ptr<const VolumeTexture> m_volume;
    const TransferFunctionTexture* m_transferID = nullptr;
    std::weak_ptr<const TransferFunctionTexture> m_transfer;
    std::optional<float> m_visibleHU;
    std::uint64_t m_revision = 0;
};

} // namespace quor::render
