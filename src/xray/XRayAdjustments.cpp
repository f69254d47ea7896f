// SPDX-License-Identifier: LicenseRef-Quor
// The display chain of an X-ray image: colour controls, gamma, sharpening, the
// display filter, inversion, quarter turns and the mirror.
#include <cmath>

#include "xray/XRayRecords.h"
#include "xray/XRayRgbImage.h"

namespace quor::xray {

namespace {

/// Radius of the luminance sharpening's blur.
constexpr double sharpenSigma = 1.69;

template <typename Channel> XRayRgbImage eachChannel(const XRayRgbImage& image, Channel channel)
{
    return mapPixels(image.width(), image.height(), [&](int x, int y) {
        const XRayRgb& p = image.clampedPixel(x, y);
        return XRayRgb{channel(p.r), channel(p.g), channel(p.b)};
    });
}

/// Brightness adds, contrast scales about mid-grey.
XRayRgbImage colourControls(const XRayRgbImage& image, double brightness, double contrast)
{
    const auto b = static_cast<float>(brightness);
    const auto c = static_cast<float>(contrast);
    return eachChannel(image, [&](float v) { return (v + b - 0.5F) * c + 0.5F; });
}

/// v to the power, sign kept so values below black stay below.
XRayRgbImage gammaAdjusted(const XRayRgbImage& image, double power)
{
    const auto p = static_cast<float>(power);
    return eachChannel(image, [&](float v) { return std::copysign(std::pow(std::abs(v), p), v); });
}

/// Unsharp masking of the luminance: each pixel moves by sharpness times its
/// luminance's difference from the blurred luminance, equally in every channel.
XRayRgbImage sharpenedLuminance(const XRayRgbImage& image, double sharpness)
{
    const XRayRgbImage blurred = gaussianBlurred(image, sharpenSigma);
    const auto s = static_cast<float>(sharpness);
    return mapPixels(image.width(), image.height(), [&](int x, int y) {
        const XRayRgb& p = image.clampedPixel(x, y);
        const float delta = s * (luminance(p) - luminance(blurred.clampedPixel(x, y)));
        return p + XRayRgb{delta, delta, delta};
    });
}

XRayRgbImage turned(const XRayRgbImage& image, int quarterTurns)
{
    const int w = image.width();
    const int h = image.height();
    switch (quarterTurns) {
    case 1: // clockwise: the top-left corner comes from the bottom-left
        return mapPixels(h, w, [&](int x, int y) { return image.clampedPixel(y, h - 1 - x); });
    case 2:
        return mapPixels(w, h, [&](int x, int y) { return image.clampedPixel(w - 1 - x, h - 1 - y); });
    case 3: // counter-clockwise: the top-left corner comes from the top-right
        return mapPixels(h, w, [&](int x, int y) { return image.clampedPixel(w - 1 - y, x); });
    default:
        return image;
    }
}

} // namespace

XRayRgbImage XRayAdjustments::apply(const XRayRgbImage& image) const
{
    if (*this == XRayAdjustments{} || image.isEmpty())
        return image;
    XRayRgbImage result = image;
    if (brightness != 0.0 || contrast != 1.0)
        result = colourControls(result, brightness, contrast);
    if (gamma != 1.0)
        result = gammaAdjusted(result, gamma);
    if (sharpness > 0.0)
        result = sharpenedLuminance(result, sharpness);
    if (filter)
        result = applyDisplayFilter(*filter, result);
    if (inverted)
        result = eachChannel(result, [](float v) { return 1.0F - v; });
    result = turned(result, quarterTurns);
    if (mirrored) {
        const XRayRgbImage source = result;
        result = mapPixels(source.width(), source.height(),
                           [&](int x, int y) { return source.clampedPixel(source.width() - 1 - x, y); });
    }
    return result;
}

} // namespace quor::xray
