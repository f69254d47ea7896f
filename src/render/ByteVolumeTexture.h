// SPDX-License-Identifier: LicenseRef-Quor
// Label and mask volumes of the anatomy engine resident on the GPU as 3-D textures
// of one byte per cell.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

namespace quor::anatomy {
struct AnatomyTeethMap;
struct ToothShareGrid;
struct ToothSegMask;
namespace InteriorAir {
struct Mask;
}
} // namespace quor::anatomy

namespace quor::render {

/// A 3-D texture of width x height x depth cells of one byte (two for
/// `normalizedPair`), cell (x, y, z) from the bytes at x + width (y + height z)
/// (times two), on the program's shared GPU context. Label volumes (the teeth map's
/// labels, the explode view's jaw and tooth mask) are unsigned integers (GL_R8UI,
/// read with usampler3D, nearest filtering); a tooth's share and the interior-air mask are normalised
/// (GL_R8, 255 reads as 1.0, linear filtering); the airway glow carries two
/// normalised channels per cell (GL_RG8, linear). Immutable once made; the texture
/// is deleted on the GPU thread when the last owner lets go.
class ByteVolumeTexture {
public:
    enum class Format { unsignedInteger, normalized, normalizedPair };

    /// Bytes per cell of a format.
    static constexpr int bytesPerCell(Format format) { return format == Format::normalizedPair ? 2 : 1; }

    /// Largest side uploaded; the GL implementation's 3-D limit may be lower.
    static constexpr int maximumSide = 2048;

    /// Uploads `values` in one region. Nothing when a side is outside 1 ... min(2048,
    /// GL 3-D limit), when `values` does not hold exactly width x height x depth cells
    /// of the format, when there is no GPU context or when GL refuses the texture.
    static std::shared_ptr<const ByteVolumeTexture> make(int width, int height, int depth,
                                                         std::span<const std::uint8_t> values, Format format);

    /// The teeth map's cell labels (unsigned integers).
    static std::shared_ptr<const ByteVolumeTexture> makeLabels(const anatomy::AnatomyTeethMap& map);
    /// The explode view's jaw sides and tooth labels (unsigned integers), field mask
    /// width x height x slices.
    static std::shared_ptr<const ByteVolumeTexture> makeLabels(const anatomy::ToothSegMask& mask);
    /// One tooth's smoothed share of the teeth map's cells (normalised).
    static std::shared_ptr<const ByteVolumeTexture> makeShare(const anatomy::ToothShareGrid& grid);
    /// The interior-air mask (normalised).
    static std::shared_ptr<const ByteVolumeTexture> makeMask(const anatomy::InteriorAir::Mask& mask);
    /// The airway glow grid: two bytes per cell (airway flag, lumen width).
    static std::shared_ptr<const ByteVolumeTexture> makeGlow(int width, int height, int depth,
                                                             std::span<const std::uint8_t> bytes);

    ~ByteVolumeTexture();
    ByteVolumeTexture(const ByteVolumeTexture&) = delete;
    ByteVolumeTexture& operator=(const ByteVolumeTexture&) = delete;

    unsigned int texture() const { return m_texture; } ///< GL 3-D texture name
    Format format() const { return m_format; }
    std::array<int, 3> size() const { return m_size; } ///< width, height, depth

private:
    ByteVolumeTexture() = default;

    unsigned int m_texture = 0;
    Format m_format = Format::unsignedInteger;
    std::array<int, 3> m_size{};
};

} // namespace quor::render
