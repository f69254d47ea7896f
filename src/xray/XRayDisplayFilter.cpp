// SPDX-License-Identifier: LicenseRef-Quor
#include "xray/XRayDisplayFilter.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "xray/XRayRgbImage.h"

namespace quor::xray {

namespace {

struct FilterName {
    XRayDisplayFilter filter;
    std::string_view raw;
    std::string_view title;
};

constexpr std::array<FilterName, 6> filterNames{{
    {XRayDisplayFilter::contrast, "contrast", "Усиление контраста"},
    {XRayDisplayFilter::denoise, "denoise", "Шумоподавление"},
    {XRayDisplayFilter::smooth, "smooth", "Сглаживание"},
    {XRayDisplayFilter::relief, "relief", "Рельеф"},
    {XRayDisplayFilter::falseColor, "falseColor", "Псевдоцвет"},
    {XRayDisplayFilter::legacyDetail, "detail", "Без фильтра"},
}};

const FilterName& nameOf(XRayDisplayFilter filter)
{
    return *std::ranges::find(filterNames, filter, &FilterName::filter);
}

constexpr float contrastBoost = 1.4F;
constexpr float noiseLevel = 0.025F;
constexpr float noiseSharpness = 0.35F;
constexpr double smoothingSigma = 1.2;
/// Relief weights, top row first: light on the lower right of an edge, dark on the upper left.
constexpr std::array<float, 9> reliefWeights{-2.0F, -1.0F, 0.0F, -1.0F, 0.0F, 1.0F, 0.0F, 1.0F, 2.0F};
constexpr float reliefBias = 0.5F;
constexpr XRayRgb falseColorDark{0.07F, 0.11F, 0.35F};
constexpr XRayRgb falseColorLight{1.0F, 0.94F, 0.55F};

/// A new picture of the input's size whose pixel (x, y) is `pixel(x, y)`.
template <typename PixelOf> XRayRgbImage mapped(const XRayRgbImage& image, PixelOf pixel)
{
    return mapPixels(image.width(), image.height(), pixel);
}

/// Contrast about mid-grey, each channel: (v - 0.5) * 1.4 + 0.5.
XRayRgbImage boostContrast(const XRayRgbImage& image)
{
    const auto stretch = [](float v) { return (v - 0.5F) * contrastBoost + 0.5F; };
    return mapped(image, [&](int x, int y) {
        const XRayRgb& p = image.clampedPixel(x, y);
        return XRayRgb{stretch(p.r), stretch(p.g), stretch(p.b)};
    });
}

/// Noise reduction with a threshold: luminance changes up to the noise level around
/// a pixel count as noise and are averaged away (the mean of the 3 x 3 neighbours
/// within the level); where a larger change marks an edge, the averaged pixel is
/// sharpened by 0.35 of the pixel's difference from its plain 3 x 3 mean.
XRayRgbImage reduceNoise(const XRayRgbImage& image)
{
    return mapped(image, [&](int x, int y) {
        const XRayRgb& centre = image.clampedPixel(x, y);
        const float level = luminance(centre);
        XRayRgb similar{};
        XRayRgb all{};
        int similarCount = 0;
        bool edge = false;
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                const XRayRgb& q = image.clampedPixel(x + dx, y + dy);
                all = all + q;
                if (std::abs(luminance(q) - level) <= noiseLevel) {
                    similar = similar + q;
                    ++similarCount;
                } else {
                    edge = true;
                }
            }
        }
        const XRayRgb smoothed = similar * (1.0F / static_cast<float>(similarCount));
        if (!edge)
            return smoothed;
        return smoothed + (centre - all * (1.0F / 9.0F)) * noiseSharpness;
    });
}

/// Gaussian blur of sigma 1.2 over the edge-clamped picture.
XRayRgbImage smooth(const XRayRgbImage& image)
{
    return gaussianBlurred(image, smoothingSigma);
}

/// 3 x 3 convolution with the relief weights and a bias of 0.5 over the edge-clamped
/// picture. Rows are read through pointers, columns clamped only at the two ends.
XRayRgbImage relief(const XRayRgbImage& image)
{
    const int w = image.width();
    const int h = image.height();
    const auto width = static_cast<std::size_t>(w);
    const XRayRgb* pixels = image.pixels().data();
    return XRayRgbImage::generated(w, h, [&](std::size_t first, std::size_t last, XRayRgb* out) {
        for (std::size_t y = first; y < last; ++y) {
            const int row = static_cast<int>(y);
            const std::array<const XRayRgb*, 3> rows{
                pixels + static_cast<std::size_t>(std::max(row - 1, 0)) * width, pixels + y * width,
                pixels + static_cast<std::size_t>(std::min(row + 1, h - 1)) * width};
            const auto at = [&](int x) {
                XRayRgb sum{reliefBias, reliefBias, reliefBias};
                for (std::size_t dy = 0; dy < 3; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        const float weight = reliefWeights[dy * 3 + static_cast<std::size_t>(dx + 1)];
                        if (weight != 0.0F)
                            sum = sum + rows[dy][std::clamp(x + dx, 0, w - 1)] * weight;
                    }
                }
                return sum;
            };
            XRayRgb* target = out + y * width;
            target[0] = at(0);
            for (int x = 1; x < w - 1; ++x) {
                const XRayRgb* up = rows[0] + x;
                const XRayRgb* here = rows[1] + x;
                const XRayRgb* down = rows[2] + x;
                // -2 -1 0 / -1 0 1 / 0 1 2
                const XRayRgb sum = (down[1] - up[-1]) * 2.0F + (down[0] - up[0]) + (here[1] - here[-1]);
                target[x] = XRayRgb{reliefBias, reliefBias, reliefBias} + sum;
            }
            if (w > 1)
                target[w - 1] = at(w - 1);
        }
    });
}

/// Luminance 0 gives the dark colour, 1 the light one, linearly between.
XRayRgbImage falseColor(const XRayRgbImage& image)
{
    return mapped(image, [&](int x, int y) {
        const float l = luminance(image.clampedPixel(x, y));
        return falseColorDark + (falseColorLight - falseColorDark) * l;
    });
}

} // namespace

XRayRgbImage applyDisplayFilter(XRayDisplayFilter filter, const XRayRgbImage& image)
{
    if (image.isEmpty())
        return image;
    switch (filter) {
    case XRayDisplayFilter::contrast:
        return boostContrast(image);
    case XRayDisplayFilter::denoise:
        return reduceNoise(image);
    case XRayDisplayFilter::smooth:
        return smooth(image);
    case XRayDisplayFilter::relief:
        return relief(image);
    case XRayDisplayFilter::falseColor:
        return falseColor(image);
    case XRayDisplayFilter::legacyDetail:
        return image;
    }
    return image;
}

std::string_view rawValue(XRayDisplayFilter filter)
{
    return nameOf(filter).raw;
}

std::string_view displayFilterTitle(XRayDisplayFilter filter)
{
    return nameOf(filter).title;
}

std::optional<XRayDisplayFilter> displayFilterFromRawValue(std::string_view raw)
{
    const auto found = std::ranges::find(filterNames, raw, &FilterName::raw);
    if (found == filterNames.end())
        return std::nullopt;
    return found->filter;
}

} // namespace quor::xray
