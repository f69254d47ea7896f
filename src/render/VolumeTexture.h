// SPDX-License-Identifier: LicenseRef-Quor
// A CT volume resident on the GPU as a mipmapped half-float 3-D texture.
#pragma once

#include "core/Uuid.h"
#include "volume/DensityCalibration.h"
#include "volume/SliceRenderer.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

class QOpenGLFunctions_4_5_Core;

namespace quor::volume {
struct Volume;
}

namespace quor::render {

/// A `Volume` uploaded once to the GPU with the facts every GPU renderer needs.
/// Level 0 texel (x, y, z) of the GL_R16F texture holds the voxel's common value
/// (the volume's stored-value domain) as a half float clamped to +-65504; HU =
/// texel x `rescaleSlope` + `rescaleIntercept`. Beside it, a GL_R16F 1-D texture
/// holds the smoothed metal weight (0 ... 1) of every axial slice.
///
/// The lower mip levels (what the 3-D view's smoothing reads) are the texture's own
/// levels 1 ... on a GPU. On a software renderer, where every texture lives in the
/// program's memory, they are a texture of their own (`levels()`) when the volume's
/// values span no more than `narrowLevelSpanHU`: GL_R8 over the volume's range of
/// common values, its level 0 being the volume's level 1; a texel r reads as
/// `levels().offset` + r x `levels().range`.
///
/// Immutable once made and shared by the renderers (`std::shared_ptr`); the GL
/// textures live in the program's share group and are deleted on the GPU thread
/// when the last owner lets go.
class VolumeTexture {
public:
    /// Largest side the program uploads; the GL implementation's 3-D limit may be lower.
    static constexpr int maximumSide = 2048;
    /// Slices converted and uploaded per step: bounds the staging memory.
    static constexpr int slicesPerChunk = 16;

    /// How the lower levels are stored: as the renderer decides (`automatic`), or always in
    /// the texture itself (`inTexture`, for comparisons).
    enum class LevelStore { automatic, inTexture };

    /// Uploads `volume`. Blocks until the GPU has the texture. Nothing when
    /// `isCancelled` (polled from several threads at once) turns true, when there
    /// is no GPU context, when a side is outside 1 ... min(2048, GL 3-D limit) (then
    /// the "volume" log says so), when the volume is inconsistent or its spacing
    /// is not finite and positive, or when a GL object cannot be made.
    static std::shared_ptr<const VolumeTexture> make(const volume::Volume& volume,
                                                     const std::function<bool()>& isCancelled,
                                                     LevelStore store = LevelStore::automatic);

    /// A GL_R16F 1-D texture of the weights ([0] for an empty list), made on the
    /// current context; 0 when it cannot be made.
    static unsigned int makeSliceWeightTexture(QOpenGLFunctions_4_5_Core& gl, std::span<const float> weights);

    ~VolumeTexture();
    VolumeTexture(const VolumeTexture&) = delete;
    VolumeTexture& operator=(const VolumeTexture&) = delete;

    unsigned int texture() const { return m_texture; }         ///< GL 3-D texture name
    unsigned int metalSlices() const { return m_metalSlices; } ///< GL 1-D texture name
    /// Levels of the volume: level 0 and the lower ones, wherever they are stored.
    int mipLevels() const { return m_mipLevels; }

    /// Where the lower mip levels are stored (see the class comment).
    struct Levels {
        unsigned int texture = 0; ///< `texture()` itself, or the narrow texture of its own
        bool apart = false;       ///< the narrow texture: its level 0 is the volume's level 1
        float offset = 0.0F;      ///< common value of texel 0 (apart only)
        float range = 1.0F;       ///< common values from texel 0 to texel 1 (apart only)
    };
    const Levels& levels() const { return m_levels; }


    core::Uuid cacheID;
    std::array<float, 3> voxelSpacingMM{};
    std::array<float, 3> physicalSizeMM{};
    std::array<std::int32_t, 3> dimsVox{};
    float rescaleSlope = 1.0F;
    float rescaleIntercept = 0.0F;
    volume::SliceRenderer::Window suggestedWindow;
    bool isMonochrome1 = false;
    /// The calibration the renderers apply; none when its dense level is 1320 HU or more.
    std::optional<volume::DensityCalibration> densityCalibration;
    /// The calibration as measured (or estimated) before that decision.
    std::optional<volume::DensityCalibration> measuredDensity;
    std::vector<float> metalSliceWeights;

    // The rules of the upload, pure and public so that they can be checked alone.

    /// 1 when the smallest side is below 2, else min(floor(log2(smallest)) + 1, 3).
    static int mipLevelCount(int cols, int rows, int slices);
    /// The common value above which a voxel counts as metal (3000 HU); +infinity for
    /// MONOCHROME1, a slope <= 0 or a non-finite quotient.
    static double metalThreshold(bool isMonochrome1, double rescaleSlope, double rescaleIntercept);
    /// Per-slice weights from the metal voxel counts: a smooth step from 2 to 25 mm2
    /// of metal, then the maximum and the mean over +-round(2 mm / slice spacing) slices.
    static std::vector<float> metalWeights(std::span<const std::int64_t> metalVoxelCounts, double pixelAreaMM2,
                                           double sliceSpacingMM);
    /// `measured` unless its dense level is so high ((dense - 300) / 1700 >= 0.6)
    /// that the calibration would flatten the image.
    static std::optional<volume::DensityCalibration>
    appliedCalibration(const std::optional<volume::DensityCalibration>& measured);
    /// Converts slice `z` of `volume` into half floats in `out` (cols x rows) and
    /// returns its metal voxel count; nothing when cancelled (polled every 8192 voxels).
    static std::optional<std::int64_t> convertSlice(const volume::Volume& volume, int z, double metalThreshold,
                                                    std::span<std::uint16_t> out,
                                                    const std::function<bool()>& isCancelled);

    /// Whether the upload makes the mip levels itself (on the CPU, as the volume is converted)
    /// instead of asking the GL for them: on a software renderer, where the GL draws each layer
    /// of each level as a pass of its own and keeps the command memory of those passes for the
    /// rest of the run, when every level but the last has even sides (each texel of the next is
    /// then the plain mean of a 2 x 2 x 2 block, as the GL's filter makes it) and a chunk holds
    /// whole blocks of every level.
    static bool makesMipLevelsItself(bool softwareRenderer, int cols, int rows, int slices, int mipLevels);
    /// One slice of the next mip level from two neighbouring slices `near` and `far` of a
    /// half-float level of `cols` x `rows` texels (both even): each texel the mean of its 2 x 2 x 2
    /// block, taken in single precision as the GL's linear filter takes it between texel centres,
    /// rounded toward zero as the software GL writes it. `out` holds cols / 2 x rows / 2 texels.
    /// The GL's own levels differ from these by one step of a half in some texels (a few in a
    /// hundred): its filter weights come from interpolated coordinates, a hair off one half.
    /// Nothing is written when a span is too small.
    static void halveSlicePair(std::span<const std::uint16_t> near, std::span<const std::uint16_t> far, int cols,
                               int rows, std::span<std::uint16_t> out);

    /// The widest span of HU that the narrow store of the lower levels takes: one step of 256
    /// is then at most 32 HU, which moves a smoothed frame's pixels by a tenth of a level on
    /// the mean. A wider volume (metal far above bone) keeps its levels in the texture.
    static constexpr double narrowLevelSpanHU = 8192.0;
    /// Whether common values from `lowest` to `highest` fit the narrow store.
    static bool fitsNarrowLevels(float lowest, float highest, double rescaleSlope);
    /// The smallest and largest common value `convertSlice` writes for `volume` (half floats
    /// clamped as it clamps them); {0, 0} for an empty volume.
    static std::pair<float, float> commonValueRange(const volume::Volume& volume);
    /// Half-float texels as GL_R8 texels over [`offset`, `offset` + `range`]: the nearest of
    /// the 256 steps, clamped. Nothing is written when `out` is too small.
    static void narrowTexels(std::span<const std::uint16_t> halves, float offset, float range,
                             std::span<std::uint8_t> out);

private:
    VolumeTexture() = default;

    unsigned int m_texture = 0;
    Levels m_levels;
    unsigned int m_metalSlices = 0;
    int m_mipLevels = 1;
};

} // namespace quor::render
