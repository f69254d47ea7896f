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
/// A plain triple (`XRayRgb{}` is black) so that large pictures are allocated without
/// first being cleared.
struct XRayRgb {
    float r;
    float g;
    float b;
    bool operator==(const XRayRgb&) const = default;
};

/// An immutable picture, top row first, tightly packed. Copies share the pixels,
/// so "the very same picture" can be told by `sharesPixelsWith`.
class XRayRgbImage {
public:
    XRayRgbImage() = default;
    /// Takes exactly `width * height` pixels; any other count gives an empty picture.
    XRayRgbImage(int width, int height, const std::vector<XRayRgb>& pixels);
    static XRayRgbImage fromGray(const core::GrayImage& gray);
    /// A new `width` x `height` picture whose pixels `fill(firstRow, lastRow, pixels)`
    /// writes, rows [firstRow, lastRow) of the tightly packed `pixels`, in parallel
    /// chunks of about `grain` rows. Every pixel must be written. Empty for a size
    /// that is not positive.
    template <typename Fill> static XRayRgbImage generated(int width, int height, Fill fill, std::size_t grain = 4);
    /// The same with one call `fill(pixels)` that writes every pixel in its own way.
    template <typename Fill> static XRayRgbImage filled(int width, int height, Fill fill);

    int width() const { return m_width; }
    int height() const { return m_height; }
    bool isEmpty() const { return m_width <= 0 || m_height <= 0; }
    std::span<const XRayRgb> pixels() const;
    /// The pixel at (x, y) with coordinates clamped to the picture (edge pixels repeat outward).
    const XRayRgb& clampedPixel(int x, int y) const;
    bool sharesPixelsWith(const XRayRgbImage& other) const { return m_pixels && m_pixels == other.m_pixels; }

    /// Interleaved 8-bit RGB, each value clamped to 0...1 and rounded.
    std::vector<std::uint8_t> rgb8() const;
    /// The same into rows of `bytesPerRow` bytes each (at least 3 x width), rows in parallel.
    void writeRgb8(std::uint8_t* rows, std::size_t bytesPerRow) const;

private:
    XRayRgbImage(int width, int height, std::shared_ptr<XRayRgb[]> pixels);
    /// Storage for `width` x `height` pixels, left unwritten; none for a size that is not positive.
    static std::shared_ptr<XRayRgb[]> allocate(int width, int height);

    int m_width = 0;
    int m_height = 0;
    std::shared_ptr<const XRayRgb[]> m_pixels;
};

template <typename Fill> XRayRgbImage XRayRgbImage::filled(int width, int height, Fill fill)
{
    std::shared_ptr<XRayRgb[]> pixels = allocate(width, height);
    if (!pixels)
        return {};
    fill(pixels.get());
    return {width, height, std::move(pixels)};
}

template <typename Fill> XRayRgbImage XRayRgbImage::generated(int width, int height, Fill fill, std::size_t grain)
{
    return filled(width, height, [&](XRayRgb* data) {
        core::parallelForRange(
            0, static_cast<std::size_t>(height), [&](std::size_t first, std::size_t last) { fill(first, last, data); },
            grain);
    });
}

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
    return XRayRgbImage::generated(width, height, [&](std::size_t first, std::size_t last, XRayRgb* out) {
        for (std::size_t row = first; row < last; ++row) {
            const int y = static_cast<int>(row);
            for (int x = 0; x < width; ++x)
                out[row * rowLength + static_cast<std::size_t>(x)] = pixel(x, y);
        }
    });
}

/// The normalised Gaussian of `sigma` sampled at -radius...radius, radius ceil(3 sigma).
std::vector<float> gaussianKernel(double sigma);

} // namespace quor::xray
