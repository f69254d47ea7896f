// SPDX-License-Identifier: LicenseRef-Quor
#include "xray/XRayRgbImage.h"

#include <algorithm>
#include <cmath>

namespace quor::xray {

XRayRgbImage::XRayRgbImage(int width, int height, std::vector<XRayRgb> pixels)
{
    if (width <= 0 || height <= 0 ||
        pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
        return;
    m_width = width;
    m_height = height;
    m_pixels = std::make_shared<const std::vector<XRayRgb>>(std::move(pixels));
}

XRayRgbImage XRayRgbImage::fromGray(const core::GrayImage& gray)
{
    if (gray.isEmpty())
        return {};
    std::vector<XRayRgb> pixels;
    pixels.reserve(static_cast<std::size_t>(gray.width()) * static_cast<std::size_t>(gray.height()));
    for (int y = 0; y < gray.height(); ++y) {
        for (const std::uint8_t value : gray.row(y).first(static_cast<std::size_t>(gray.width()))) {
            const float v = static_cast<float>(value) / 255.0F;
            pixels.push_back({v, v, v});
        }
    }
    return {gray.width(), gray.height(), std::move(pixels)};
}

std::span<const XRayRgb> XRayRgbImage::pixels() const
{
    return m_pixels ? std::span<const XRayRgb>(*m_pixels) : std::span<const XRayRgb>();
}

const XRayRgb& XRayRgbImage::clampedPixel(int x, int y) const
{
    const auto cx = static_cast<std::size_t>(std::clamp(x, 0, m_width - 1));
    const auto cy = static_cast<std::size_t>(std::clamp(y, 0, m_height - 1));
    return (*m_pixels)[cy * static_cast<std::size_t>(m_width) + cx];
}

std::vector<std::uint8_t> XRayRgbImage::rgb8() const
{
    const auto byte = [](float v) {
        return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0F, 1.0F) * 255.0F));
    };
    std::vector<std::uint8_t> bytes;
    bytes.reserve(pixels().size() * 3);
    for (const XRayRgb& p : pixels()) {
        bytes.push_back(byte(p.r));
        bytes.push_back(byte(p.g));
        bytes.push_back(byte(p.b));
    }
    return bytes;
}

XRayRgbImage gaussianBlurred(const XRayRgbImage& image, double sigma)
{
    const int radius = static_cast<int>(std::ceil(3.0 * sigma));
    std::vector<float> kernel;
    double sum = 0.0;
    for (int i = -radius; i <= radius; ++i)
        sum += std::exp(-(i * i) / (2.0 * sigma * sigma));
    for (int i = -radius; i <= radius; ++i)
        kernel.push_back(static_cast<float>(std::exp(-(i * i) / (2.0 * sigma * sigma)) / sum));
    const auto pass = [&](const XRayRgbImage& source, int stepX, int stepY) {
        return mapPixels(source.width(), source.height(), [&](int x, int y) {
            XRayRgb total{};
            for (int i = -radius; i <= radius; ++i)
                total = total + source.clampedPixel(x + i * stepX, y + i * stepY) *
                                    kernel[static_cast<std::size_t>(i + radius)];
            return total;
        });
    };
    return pass(pass(image, 1, 0), 0, 1);
}

} // namespace quor::xray
