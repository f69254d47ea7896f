// SPDX-License-Identifier: LicenseRef-Quor
#include "render/GrayQImage.h"

#include <algorithm>

namespace quor::render {

// Copies a grey image into a newly allocated QImage, one row at a time.
QImage toQImage(const core::GrayImage& image)
{
    if (image.isEmpty())
        return {};
    QImage out(image.width(), image.height(), QImage::Format_Grayscale8);
    for (int y = 0; y < image.height(); ++y) {
        const std::span<const std::uint8_t> row = image.row(y);
        // QImage pads scan lines to four bytes, so a 5-pixel row occupies 8.
        std::copy(row.begin(), row.end(), out.scanLine(y));
    }
    return out;
}

} // namespace quor::render
