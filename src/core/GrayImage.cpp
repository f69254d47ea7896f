// SPDX-License-Identifier: LicenseRef-Quor
#include "core/GrayImage.h"

#include <algorithm>

namespace quor::core {

// Accepts pixels only when the sizes agree; otherwise the members keep their defaults, leaving an
// empty image with no buffer. An accepted buffer becomes const and shared, so the spans from
// bytes() and row() own nothing and last only while some image holds it.
GrayImage::GrayImage(int width, int height, int bytesPerRow, std::vector<std::uint8_t> pixels)
{
    if (width <= 0 || height <= 0 || bytesPerRow < width)
        return;
    const auto needed = static_cast<std::size_t>(bytesPerRow) * static_cast<std::size_t>(height);
    // Surplus bytes are accepted, but bytes() leaves them out.
    if (pixels.size() < needed)
        return;
    m_width = width;
    m_height = height;
    m_bytesPerRow = bytesPerRow;
    m_pixels = std::make_shared<const std::vector<std::uint8_t>>(std::move(pixels));
}

GrayImage::GrayImage(int width, int height, std::vector<std::uint8_t> pixels)
    : GrayImage(width, height, width, std::move(pixels))
{
}

std::span<const std::uint8_t> GrayImage::bytes() const
{
    if (!m_pixels)
        return {};
    return {m_pixels->data(), static_cast<std::size_t>(m_bytesPerRow) * static_cast<std::size_t>(m_height)};
}

std::span<const std::uint8_t> GrayImage::row(int y) const
{
    // Needs y in 0..height-1, as subspan checks no bounds. With bytesPerRow 4 and width 3, row 1
    // is bytes 4 to 6.
    return bytes().subspan(static_cast<std::size_t>(y) * static_cast<std::size_t>(m_bytesPerRow),
                           static_cast<std::size_t>(m_width));
}

std::vector<std::uint8_t> GrayImage::packedPixels() const
{
    std::vector<std::uint8_t> packed;
    packed.reserve(static_cast<std::size_t>(m_width) * static_cast<std::size_t>(std::max(m_height, 0)));
    for (int y = 0; y < m_height; ++y) {
        const auto r = row(y);
        packed.insert(packed.end(), r.begin(), r.end());
    }
    return packed;
}

} // namespace quor::core
