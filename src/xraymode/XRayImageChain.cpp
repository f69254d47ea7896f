// SPDX-License-Identifier: LicenseRef-Quor
// The display chain at the Qt boundary. The chain's parallel loops come from oneTBB,
// whose headers clash with Qt's "emit" keyword, so this file keeps Qt's keywords out.
#undef emit
#include "xray/XRayRgbImage.h"
#include "xraymode/XRayImage.h"
#include "xraymode/XRayWorkspace.h"

#include <cstring>

namespace quor::xraymode {

xray::XRayRgbImage toRgbImage(const QImage& image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    const int w = rgb.width();
    const int h = rgb.height();
    std::vector<xray::XRayRgb> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y) {
        const uchar* row = rgb.constScanLine(y);
        for (int x = 0; x < w; ++x) {
            auto& p = pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)];
            p = {static_cast<float>(row[3 * x]) / 255.0F, static_cast<float>(row[3 * x + 1]) / 255.0F,
                 static_cast<float>(row[3 * x + 2]) / 255.0F};
        }
    }
    return {w, h, std::move(pixels)};
}

QImage toQImage(const xray::XRayRgbImage& image)
{
    QImage out(image.width(), image.height(), QImage::Format_RGB888);
    const std::vector<std::uint8_t> bytes = image.rgb8();
    const auto rowBytes = static_cast<std::size_t>(image.width()) * 3;
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(out.scanLine(y), bytes.data() + static_cast<std::size_t>(y) * rowBytes, rowBytes);
    return out;
}

QImage toQImage(const core::GrayImage& image)
{
    QImage out(image.width(), image.height(), QImage::Format_Grayscale8);
    for (int y = 0; y < image.height(); ++y) {
        const auto row = image.row(y);
        std::memcpy(out.scanLine(y), row.data(), static_cast<std::size_t>(image.width()));
    }
    return out;
}

std::expected<QImage, xray::XRayImageFailure> renderAdjusted(const QImage& source,
                                                            const xray::XRayAdjustments& adjustments)
{
    if (adjustments == xray::XRayAdjustments{})
        return source;
    if (source.isNull())
        return std::unexpected(xray::XRayImageFailure::rendering);
    const xray::XRayRgbImage result = adjustments.apply(toRgbImage(source));
    if (result.isEmpty())
        return std::unexpected(xray::XRayImageFailure::rendering);
    return toQImage(result);
}

std::vector<std::expected<XRayImage, std::string>>
imagesOfStored(const std::vector<xray::XRayLibrary::StoredImage>& stored)
{
    std::vector<std::expected<XRayImage, std::string>> images(stored.size(), std::unexpected(std::string()));
    core::parallelFor(0, stored.size(), [&](std::size_t i) { images[i] = XRayWorkspace::imageOfStored(stored[i]); });
    return images;
}

} // namespace quor::xraymode
