// SPDX-License-Identifier: LicenseRef-Quor
// The display chain at the Qt boundary. The chain's parallel loops come from oneTBB,
// whose headers clash with Qt's "emit" keyword, so this file keeps Qt's keywords out (and gives
// the macro back at its end, for the files compiled after it in the same batch).
#pragma push_macro("emit")
#undef emit
#include "xray/XRayRgbImage.h"
#include "xraymode/XRayImage.h"
#include "xraymode/XRayWorkspace.h"

#include <cstring>

namespace quor::xraymode {

xray::XRayRgbImage toRgbImage(const QImage& image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    const auto width = static_cast<std::size_t>(rgb.width());
    return xray::XRayRgbImage::generated(
        rgb.width(), rgb.height(), [&](std::size_t first, std::size_t last, xray::XRayRgb* out) {
            for (std::size_t y = first; y < last; ++y) {
                const uchar* row = rgb.constScanLine(static_cast<int>(y));
                for (std::size_t x = 0; x < width; ++x)
                    out[y * width + x] = {static_cast<float>(row[3 * x]) / 255.0F,
                                          static_cast<float>(row[3 * x + 1]) / 255.0F,
                                          static_cast<float>(row[3 * x + 2]) / 255.0F};
            }
        });
}

QImage toQImage(const xray::XRayRgbImage& image)
{
    QImage out(image.width(), image.height(), QImage::Format_RGB888);
    image.writeRgb8(out.bits(), static_cast<std::size_t>(out.bytesPerLine()));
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

namespace {

/// Gives `adjusted` the transparency of `source`, turned and mirrored as the adjustments
/// turn the picture. The chain works on colour alone: without this a film saved with
/// an alpha channel showed see-through as it is, then solid at the least change of
/// contrast or a turn, a different picture of the same film.
void keepTransparency(QImage& adjusted, const QImage& source, const xray::XRayAdjustments& adjustments)
{
    const int turns = adjustments.quarterTurns >= 0 && adjustments.quarterTurns <= 3 ? adjustments.quarterTurns : 0;
    QImage alpha = source.convertToFormat(QImage::Format_Alpha8);
    if (turns != 0)
        alpha = alpha.transformed(QTransform().rotate(90.0 * turns));
    if (adjustments.mirrored)
        alpha = alpha.mirrored(true, false);
    if (alpha.size() != adjusted.size())
        return;
    adjusted = adjusted.convertToFormat(QImage::Format_ARGB32);
    adjusted.setAlphaChannel(alpha);
}

} // namespace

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
    QImage adjusted = toQImage(result);
    if (source.hasAlphaChannel())
        keepTransparency(adjusted, source, adjustments);
    return adjusted;
}

std::vector<std::expected<XRayImage, std::string>>
imagesOfStored(const std::vector<xray::XRayLibrary::StoredImage>& stored)
{
    std::vector<std::expected<XRayImage, std::string>> images(stored.size(), std::unexpected(std::string()));
    core::parallelFor(0, stored.size(), [&](std::size_t i) { images[i] = XRayWorkspace::imageOfStored(stored[i]); });
    return images;
}

} // namespace quor::xraymode

#pragma pop_macro("emit")
