// SPDX-License-Identifier: LicenseRef-Quor
#include "core/GrayImageFilter.h"

#include "core/Parallel.h"

#include <algorithm>
#include <cmath>

namespace quor::core {

namespace {

// Filters an image by reading neighbourhoods through tap, which scales bytes to 0..1 and clamps
// coordinates, so the blur needs no special case at the border. filterGrayImage mixes each pixel
// with its blur and writes the result to a new, tightly packed buffer, leaving the source
// unchanged.
float tap(const GrayImage& image, int x, int y)
{
    x = std::clamp(x, 0, image.width() - 1);
    y = std::clamp(y, 0, image.height() - 1);
    return static_cast<float>(image.pixel(x, y)) / 255.0f;
}

float binomialBlur(const GrayImage& image, int x, int y, int radius)
{
    static constexpr float weights3[3] = {1, 2, 1};
    static constexpr float weights5[5] = {1, 4, 6, 4, 1};
    const float* weights = radius == 1 ? weights3 : weights5;
    float sum = 0.0f;
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx)
            sum += weights[dx + radius] * weights[dy + radius] * tap(image, x + dx, y + dy);
    // The weights add up to 4 or 16 per axis, so dividing by the square keeps flat areas at their
    // value.
    return sum / (radius == 1 ? 16.0f : 256.0f);
}

} // namespace

GrayImage filterGrayImage(const GrayImage& image, std::int32_t mode, float strength)
{
    const auto filterMode = static_cast<GrayFilterMode>(mode);
    if (image.isEmpty() || (filterMode != GrayFilterMode::sharpen && filterMode != GrayFilterMode::noiseReduction))
        return image;
    // NaN would pass through clamp, so any non-finite strength, infinity included, counts as 0.
    const float s = std::clamp(std::isfinite(strength) ? strength : 0.0f, 0.0f, 1.0f);
    const int width = image.width();
    const int height = image.height();
    std::vector<std::uint8_t> out(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    // Rows can run in parallel because each writes only its own part of `out` and reads only the
    // source.
    parallelFor(0, static_cast<std::size_t>(height), [&](std::size_t row) {
        const int y = static_cast<int>(row);
        for (int x = 0; x < width; ++x) {
            const float centre = tap(image, x, y);
            float value = centre;
            if (filterMode == GrayFilterMode::sharpen)
                value = centre + 1.5f * s * (centre - binomialBlur(image, x, y, 1));
            else
                value = centre + (binomialBlur(image, x, y, 2) - centre) * s;
            // Sharpening can overshoot: centre 1.0, blur 0.8 and s 1 give 1.3, which would not fit
            // a byte.
            value = std::clamp(value, 0.0f, 1.0f);
            out[row * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] =
                static_cast<std::uint8_t>(std::lround(value * 255.0f));
        }
    });
    return GrayImage(width, height, std::move(out));
}

} // namespace quor::core
