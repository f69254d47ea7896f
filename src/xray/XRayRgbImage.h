// SPDX-License-Identifier: LicenseRef-Quor
// A colour picture in the display chain of an X-ray image.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "core/GrayImage.h"
#include "core/Parallel.h"

namespace quor::xray {

/// Red, green and blue of one pixel as floats, nominally 0 to 1; values outside
/// that range are kept through the chain and clamped only when 8-bit pixels are made.
struct XRayRgb {
    float r = 0.0F;
    float g = 0.0F;
    float b = 0.0F;
    bool operator==(const XRayRgb&) const = default;
};

/// An immutable picture, top row first, tightly packed. Copies share the pixels,
/// so "the very same picture" can be told by `sharesPixelsWith`.
class XRayRgbImage {
public:
    XRayRgbImage() = default;
    /// Takes exactly `width * height` pixels; any other count gives an empty picture.
    XRayRgbImage(int width, int height, std::vector<XRayRgb> pixels);
    static XRayRgbImage fromGray(const core::GrayImage& gray);

    int width() const { return m_width; }
    int height() const { return m_height; }
    bool isEmpty() const { return m_width <= 0 || m_height <= 0; }
    std::span<const XRayRgb> pixels() const;
    /// The pixel at (x, y) with coordinates clamped to the picture (edge pixels repeat outward).
    const XRayRgb& clampedPixel(int x, int y) const;
    bool sharesPixelsWith(const XRayRgbImage& other) const { return m_pixels && m_pixels == other.m_pixels; }

    /// Interleaved 8-bit RGB, each value clamped to 0...1 and rounded.
    std::vector<std::uint8_t> rgb8() const;

private:
    int m_width = 0;
    int m_height = 0;
    std::shared_ptr<const std::vector<XRayRgb>> m_pixels;
};

inline XRayRgb operator+(XRayRgb a, XRayRgb b)
{
    return {a.r + b.r, a.g + b.g, a.b + b.b};
}
inline XRayRgb operator-(XRayRgb a, XRayRgb b)
{
    return {a.r - b.r, a.g - b.g, a.b - b.b};
}
inline XRayRgb operator*(XRayRgb a, float s)
{
    return {a.r * s, a.g * s, a.b * s};
}

/// Rec. 709 luma, the weights of the display chain.
inline float luminance(XRayRgb p)
{
    return 0.2125F * p.r + 0.7154F * p.g + 0.0721F * p.b;
}

/// A new picture of `width` x `height` whose pixel (x, y) is `pixel(x, y)`, rows in parallel.
template <typename PixelOf> XRayRgbImage mapPixels(int width, int height, PixelOf pixel)
{
    const auto rowLength = static_cast<std::size_t>(width);
    std::vector<XRayRgb> out(rowLength * static_cast<std::size_t>(height));
    core::parallelFor(0, static_cast<std::size_t>(height), [&](std::size_t row) {
        const int y = static_cast<int>(row);
        for (int x = 0; x < width; ++x)
            out[row * rowLength + static_cast<std::size_t>(x)] = pixel(x, y);
    });
    return {width, height, std::move(out)};
}

/// A Gaussian blur (separable, kernel radius ceil(3 sigma)) over the edge-clamped picture.
XRayRgbImage gaussianBlurred(const XRayRgbImage& image, double sigma);

} // namespace quor::xray
