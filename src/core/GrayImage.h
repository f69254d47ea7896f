// SPDX-License-Identifier: LicenseRef-Quor
// 8-bit grayscale image shared by the engine's renderers and filters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace quor::core {

/// An immutable 8-bit grayscale image, top row first, rows `bytesPerRow` apart
/// (`bytesPerRow >= width`). Copies share the pixel buffer, so passing an image
/// on is cheap and "the same image" can be told by `sharesPixelsWith`. The UI
/// turns it into a QImage at its boundary.
class GrayImage {
public:
    GrayImage() = default;
    /// Takes `pixels` of at least `bytesPerRow * height` bytes; an inconsistent
    /// size gives an empty image.
    GrayImage(int width, int height, int bytesPerRow, std::vector<std::uint8_t> pixels);
    /// A tightly packed image (bytesPerRow == width).
    GrayImage(int width, int height, std::vector<std::uint8_t> pixels);

    int width() const { return m_width; }
    int height() const { return m_height; }
    int bytesPerRow() const { return m_bytesPerRow; }
    bool isEmpty() const { return m_width <= 0 || m_height <= 0; }

    std::span<const std::uint8_t> bytes() const;
    std::span<const std::uint8_t> row(int y) const;
    std::uint8_t pixel(int x, int y) const { return row(y)[static_cast<std::size_t>(x)]; }

    /// The pixels without row padding, `width * height` bytes.
    std::vector<std::uint8_t> packedPixels() const;
    bool sharesPixelsWith(const GrayImage& other) const { return m_pixels && m_pixels == other.m_pixels; }

private:
    int m_width = 0;
    int m_height = 0;
    int m_bytesPerRow = 0;
    std::shared_ptr<const std::vector<std::uint8_t>> m_pixels;
};

} // namespace quor::core
