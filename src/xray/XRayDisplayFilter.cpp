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

/// 3 x 3 convolution with the relief weights and a bias of 0.5 over the edge-clamped picture.
XRayRgbImage relief(const XRayRgbImage& image)
{
    return mapped(image, [&](int x, int y) {
        XRayRgb sum{reliefBias, reliefBias, reliefBias};
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                const float weight = reliefWeights[static_cast<std::size_t>((dy + 1) * 3 + dx + 1)];
                if (weight != 0.0F)
                    sum = sum + image.clampedPixel(x + dx, y + dy) * weight;
            }
        }
        return sum;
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
