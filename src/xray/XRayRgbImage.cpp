// SPDX-License-Identifier: LicenseRef-Quor
#include "xray/XRayRgbImage.h"

#include <algorithm>
#include <cmath>

namespace quor::xray {

// Builds float pictures, gives access to their pixels, converts them to 8-bit RGB and computes
// Gaussian weights. Pixels are written into fresh storage and then handed to a picture that holds
// them as const, which is what lets copies share them. A size that is not positive or a mismatched
// pixel count leaves the default empty picture, which the whole-picture readers treat as zero
// pixels.
XRayRgbImage::XRayRgbImage(int width, int height, const std::vector<XRayRgb>& pixels)
{
    if (width <= 0 || height <= 0 ||
        pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
        return;
    std::shared_ptr<XRayRgb[]> copy = allocate(width, height);
    std::ranges::copy(pixels, copy.get());
    *this = XRayRgbImage(width, height, std::move(copy));
}

XRayRgbImage::XRayRgbImage(int width, int height, std::shared_ptr<XRayRgb[]> pixels)
    : m_width(width), m_height(height), m_pixels(std::move(pixels))
{
}

// The floats start out indeterminate, so a caller must write every pixel before any is read. Both
// factors are widened before multiplying, so the product is not computed in int.
std::shared_ptr<XRayRgb[]> XRayRgbImage::allocate(int width, int height)
{
    if (width <= 0 || height <= 0)
        return nullptr;
    return std::make_shared_for_overwrite<XRayRgb[]>(static_cast<std::size_t>(width) *
                                                     static_cast<std::size_t>(height));
}

XRayRgbImage XRayRgbImage::fromGray(const core::GrayImage& gray)
{
    if (gray.isEmpty())
        return {};
    const auto width = static_cast<std::size_t>(gray.width());
    return generated(gray.width(), gray.height(), [&](std::size_t first, std::size_t last, XRayRgb* out) {
        for (std::size_t y = first; y < last; ++y) {
            const auto row = gray.row(static_cast<int>(y)).first(width);
            for (std::size_t x = 0; x < width; ++x) {
                // Maps 0 to 255 onto 0 to 1, so a sample of 51 becomes 0.2 in all three channels.
                const float v = static_cast<float>(row[x]) / 255.0F;
                out[y * width + x] = {v, v, v};
            }
        }
    });
}

std::span<const XRayRgb> XRayRgbImage::pixels() const
{
    if (!m_pixels)
        return {};
    return {m_pixels.get(), static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height)};
}

// The picture must not be empty, because clamp needs an upper bound not below 0. In a picture 4
// pixels wide, x = -2 reads column 0 and x = 9 reads column 3.
const XRayRgb& XRayRgbImage::clampedPixel(int x, int y) const
{
    const auto cx = static_cast<std::size_t>(std::clamp(x, 0, m_width - 1));
    const auto cy = static_cast<std::size_t>(std::clamp(y, 0, m_height - 1));
    return m_pixels.get()[cy * static_cast<std::size_t>(m_width) + cx];
}

std::vector<std::uint8_t> XRayRgbImage::rgb8() const
{
    std::vector<std::uint8_t> bytes(pixels().size() * 3);
    writeRgb8(bytes.data(), static_cast<std::size_t>(m_width) * 3);
    return bytes;
}

void XRayRgbImage::writeRgb8(std::uint8_t* rows, std::size_t bytesPerRow) const
{
    // Clamping before the conversion keeps 1.2 at 255 instead of wrapping; 0.5 gives 127.5, which
    // lround takes to 128.
    const auto byte = [](float v) {
        return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0F, 1.0F) * 255.0F));
    };
    const std::span<const XRayRgb> all = pixels();
    const auto width = static_cast<std::size_t>(m_width);
    core::parallelFor(0, static_cast<std::size_t>(m_height), [&](std::size_t y) {
        // Each task writes only its own row, so no lock is needed; bytes beyond 3 x width in a row
        // stay untouched.
        std::uint8_t* row = rows + y * bytesPerRow;
        for (std::size_t x = 0; x < width; ++x) {
            const XRayRgb& p = all[y * width + x];
            row[3 * x] = byte(p.r);
            row[3 * x + 1] = byte(p.g);
            row[3 * x + 2] = byte(p.b);
        }
    });
}

// sigma must be above 0, as the exponent divides by its square. A sigma of 1 gives radius 3 and so
// 7 weights.
std::vector<float> gaussianKernel(double sigma)
{
    const int radius = static_cast<int>(std::ceil(3.0 * sigma));
    // The sum is needed before any weight can be scaled; dividing by it makes the weights add up
    // to 1 within rounding, so smoothing keeps the level of flat areas.
    double sum = 0.0;
    for (int i = -radius; i <= radius; ++i)
        sum += std::exp(-(i * i) / (2.0 * sigma * sigma));
    std::vector<float> kernel;
    for (int i = -radius; i <= radius; ++i)
        kernel.push_back(static_cast<float>(std::exp(-(i * i) / (2.0 * sigma * sigma)) / sum));
    return kernel;
}

} // namespace quor::xray
